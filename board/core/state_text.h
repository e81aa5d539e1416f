// Text state files: one record a line, LF or CRLF line ends, '#' comments
// and blank lines skipped. A saved file ends with a line end, so one that
// ends inside a line was cut short and is refused; so is a record that is
// missing, repeated or not parsed whole - a damaged file never loads as a
// changed value.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace board {

struct StateRecord {
  int line = 0;                    // in the file, from 1
  std::string text;                // without its line end
  std::vector<std::string> words;  // split at spaces and tabs
};

// The records of a text state file; false with the reason when it ends
// inside a line or holds a control byte (other than a tab).
bool ReadStateRecords(const std::string& file, std::vector<StateRecord>& records, std::string& error);

// The records by their first word: each of `names` exactly once and no
// other; false with the reason (the first unknown, repeated or missing name).
bool KeyStateRecords(const std::vector<StateRecord>& records, const std::vector<std::string>& names,
                     std::map<std::string, const StateRecord*>& out, std::string& error);

// A line for a message, in double quotes: at most 60 characters, bytes
// other than printable ASCII as \xNN.
std::string QuoteStateLine(const std::string& text);

// All of `s` as a number of at most `max`: base 16 hex digits, base 10
// decimal digits, base 0 either (hex after 0x or 0X).
bool ParseStateNumber(const std::string& s, int base, uint64_t max, uint64_t& value);

}  // namespace board

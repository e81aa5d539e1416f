/*
 * Reads text state files in two steps: the file is split into records of words, then the records
 * are indexed by their first word against a list of expected names. The helpers quote damaged text
 * for messages and parse numbers strictly. Failures return false with a reason that carries the
 * line number where there is one.
 */
#include "state_text.h"

#include <cstdio>

namespace board {

namespace {
constexpr size_t kQuoted = 60;

bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }
}  // namespace

bool ReadStateRecords(const std::string& file, std::vector<StateRecord>& records, std::string& error) {
  records.clear();
  int number = 0;
  for (size_t at = 0; at < file.size();) {
    number++;
    const size_t end = file.find('\n', at);
    if (end == std::string::npos) {
      error = "line " + std::to_string(number) + " has no line end: the file is cut short";
      return false;
    }
    std::string text = file.substr(at, end - at);
    at = end + 1;
    // Dropped before the control check, so a CR is accepted at the line's end and refused
    // elsewhere in it.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    for (unsigned char c : text)
      if (IsControl(c)) {
        error = "line " + std::to_string(number) + " holds a control byte: " + QuoteStateLine(text);
        return false;
      }
    StateRecord r{number, text, {}};
    size_t w = 0;
    while ((w = text.find_first_not_of(" \t", w)) != std::string::npos) {
      const size_t e = text.find_first_of(" \t", w);
      r.words.push_back(text.substr(w, e == std::string::npos ? std::string::npos : e - w));
      w = e;
    }
    if (r.words.empty() || r.words[0][0] == '#') continue;
    records.push_back(std::move(r));
  }
  return true;
}

// The map points into `records`, which must outlive it and not be changed while it is in use.
bool KeyStateRecords(const std::vector<StateRecord>& records, const std::vector<std::string>& names,
                     std::map<std::string, const StateRecord*>& out, std::string& error) {
  out.clear();
  for (const StateRecord& r : records) {
    const std::string& key = r.words[0];
    bool known = false;
    for (const std::string& n : names) known = known || n == key;
    if (!known) {
      error = "line " + std::to_string(r.line) + ": unknown name " + QuoteStateLine(key);
      return false;
    }
    if (const auto [it, added] = out.emplace(key, &r); !added) {
      error = "line " + std::to_string(r.line) + ": " + key + " again (first on line " +
              std::to_string(it->second->line) + ")";
      return false;
    }
  }
  for (const std::string& n : names)
    if (!out.count(n)) {
      error = n + " is missing (a saved file has every one of " + names.front() + " to " + names.back() + ")";
      return false;
    }
  return true;
}

std::string QuoteStateLine(const std::string& text) {
  std::string q = "\"";
  for (size_t i = 0; i < text.size(); i++) {
    // Counts input bytes, so escapes can make the quoted text longer than 60 characters.
    if (i == kQuoted) {
      q += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      q += b;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

// Signs, spaces and an empty string fail, and `value` is written on success alone.
bool ParseStateNumber(const std::string& s, int base, uint64_t max, uint64_t& value) {
  std::string digits = s;
  if (base == 0) {
    base = 10;
    // A bare "0x" is too short for this test; it stays decimal and fails at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      digits = s.substr(2);
    }
  }
  // The largest 64-bit value has 20 decimal digits; leading zeros count towards the limit.
  if (digits.empty() || digits.size() > 20) return false;
  uint64_t v = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    // Tests v * base + d <= max without overflowing. For max 255 and "256", v is 25 and d is 6:
    // (255 - 6) / 10 is 24, so it is refused; for "255" the bound is 25 and it passes. The digit
    // is compared with max first, or max - d would wrap.
    if (d < 0 || static_cast<uint64_t>(d) > max || v > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  value = v;
  return true;
}

}  // namespace board

// Bad input quoted in a message: one line, bounded, and always valid UTF-8,
// however long or broken the input was (a 10 MB scenario line, raw bytes from
// a web page).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace board {

// The bytes in the scenario file's own escapes: \r \n \t \" \\, other control
// bytes and bytes that are not part of a valid UTF-8 character as \xNN.
std::string EscapeBytes(std::string_view bytes);

// "TEXT" escaped as above, at most `max_chars` characters of the input (cut at
// a character boundary, then ... after the closing quote).
inline constexpr size_t kQuotedChars = 80;
std::string Quote(std::string_view bytes, size_t max_chars = kQuotedChars);

// The bytes as they are when they are short and plain (an option's name),
// else Quote()d.
std::string Shown(std::string_view bytes);

// A message made one line: control bytes escaped, invalid UTF-8 as \xNN.
std::string OneLine(std::string_view message);
// OneLine, and cut (at a character, then ...) past `max_bytes`: whatever a
// message quotes, an error line stays readable.
inline constexpr size_t kLineBytes = 1024;
std::string BoundedLine(std::string_view message, size_t max_bytes = kLineBytes);

}  // namespace board

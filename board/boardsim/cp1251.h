// Windows-1251, the character set of the LCD's texts, to and from UTF-8.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace board {

// nullopt and a message naming the character when the text is not UTF-8 or
// holds a character Windows-1251 does not have.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8, std::string& error);
// Bytes without a character (0x98) become U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace board

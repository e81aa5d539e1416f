// What the web server lets through to the run as a page's text: UTF-8 as
// RFC 3629 has it, and where a message stops being that.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "boardsim/web_server.h"

namespace {

// error_at is a byte offset, not a count of characters; nullopt means the whole text is valid.
struct Utf8Case {
  const char* what;
  std::string text;
  std::optional<size_t> error_at;
};

class Utf8ErrorAt : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ErrorAt, FirstByteThatIsNotUtf8) {
  EXPECT_EQ(board::Utf8ErrorAt(GetParam().text), GetParam().error_at) << GetParam().what;
}

// The offset is that of the character's first byte, not of the byte that broke it: in "a\xE2\x82x"
// the x at 3 cuts the sequence short, but the answer is 1, where E2 stands. A character cut off by
// the end counts the same way: 79 letters and a lone C3 give 79. Overlong forms and surrogates are
// refused although their bytes have the right lead and continuation pattern.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ErrorAt,
    ::testing::Values(Utf8Case{"ASCII", R"({"t":"tap","name":"UP"})", std::nullopt},
                      Utf8Case{"two, three and four bytes", "\xC3\xA9 \xD0\xAF \xE2\x82\xAC \xF0\x9F\x98\x80",
                               std::nullopt},
                      Utf8Case{"the last code point", "\xF4\x8F\xBF\xBF", std::nullopt},
                      Utf8Case{"0xFF in a JSON string", "{\"t\":\"\xFF\"}", 6},
                      Utf8Case{"a character cut at the end", std::string(79, 'x') + "\xC3", 79},
                      Utf8Case{"a lone continuation byte", "ab\x80", 2},
                      Utf8Case{"overlong slash", "\xC0\xAF", 0},
                      Utf8Case{"overlong three bytes", "\xE0\x80\xAF", 0},
                      Utf8Case{"overlong four bytes", "\xF0\x80\x80\xAF", 0},
                      Utf8Case{"a surrogate", "\xED\xA0\x80", 0},
                      Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80", 0},
                      Utf8Case{"a lead byte without its second", "a\xE2\x82x", 1},
                      Utf8Case{"0xF5 and up lead nothing", "\xF5\x80\x80\x80", 0}));

}  // namespace

// The catalogue of actions: one malformed value gives one message whichever
// front-end it came through; bad input is quoted bounded and escaped; the
// README's tables are the catalogue's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "boardsim/catalogue/quote.h"
#include "boardsim/catalogue/web_messages.h"
#include "boardsim/options.h"
#include "boardsim/scenario.h"
#include "boardsim/session.h"
#include "boardsim/web_front.h"

namespace {

// Failure to create a session is a non-fatal check here, so a null pointer can come back. Each
// caller follows with ASSERT_TRUE, which ends the test before the pointer is dereferenced.
std::unique_ptr<board::Session> MakeSession() {
  board::SessionOptions o;
  o.program_dir = BOARD_BIN_DIR;
  std::string error;
  auto s = board::Session::Create(o, error);
  EXPECT_TRUE(s) << error;
  return s;
}

// One bad value written in up to three notations. The message is kept without its place, because
// each front-end puts a different one before it: "t.scn:1: " for a scenario, the web kind and a
// colon for a web message, the flag and a colon for an option.
struct SameMessage {
  const char* kind;      // the argument kind the case shows
  const char* line;      // scenario line
  const char* web;       // web message
  const char* web_kind;  // the message's kind, as its reason names it
  // The flag has to come first: it is also the prefix expected in the error, as in "--fault:
  // unknown fault ...".
  std::vector<std::string> option;  // boardsim's words (empty: no option gives it)
  const char* message;   // what each says after its own place
};

TEST(Catalogue, AMalformedValueGivesTheSameMessageFromEveryFrontEnd) {
  const SameMessage cases[] = {
      {"enum", "fault gremlin", R"({"t":"fault","name":"gremlin"})", "fault", {"--fault", "gremlin"},
       "unknown fault \"gremlin\"; accepted: hse, pll, lse"},
      {"enum", "press MIDDLE", R"({"t":"tap","name":"MIDDLE"})", "tap", {},
       "unknown button \"MIDDLE\"; accepted: SELECT, UP, DOWN, LEFT, RIGHT"},
      {"part", "ps2 joystick", R"({"t":"ps2","plug":"joystick"})", "ps2", {"--ps2", "joystick"},
       "unknown PS/2 device \"joystick\"; accepted: keyboard, mouse, none"},
      {"enum", "loopback eth on", R"({"t":"loopback","name":"eth","on":true})", "loopback", {"--loopback", "eth"},
       "unknown line \"eth\"; accepted: rs485, can, arinc3, arinc4, analog"},
      {"integer", "mouse 300 0", R"({"t":"mouse","dx":300,"dy":0})", "mouse", {},
       "movement \"300\" is not a whole number from -256 to 255"},
      {"integer", "turn 0", R"({"t":"turn","n":0})", "turn", {}, "detents \"0\": expected +N or -N, N from 1 to 1000"},
      {"integer", "uart-line 4000001x", R"({"t":"uart-line","baud":"4000001x"})", "uart-line", {},
       "bad baud rate \"4000001x\"; expected a number from 50 to 10000000"},
      {"integer", "uart-line 20000000", R"({"t":"uart-line","baud":20000000})", "uart-line", {},
       "bad baud rate \"20000000\"; expected a number from 50 to 10000000"},
      {"number", "analog-in 6000", R"({"t":"analog-in","mv":"6000"})", "analog-in", {"--analog-in", "6000"},
       "analog level \"6000\" is not a number of millivolts from 0 to 5000 (e.g. 1500 or 2891.07)"},
      {"number", "sensor pressure 200000", R"({"t":"sensor","name":"pressure","value":"200000"})", "sensor",
       {"--sensor", "pressure=200000"}, "sensor value \"200000\" is not a pressure from 30000 to 110000 Pa"},
      {"duration", "press UP soon", R"({"t":"tap","name":"UP","time":"soon"})", "tap", {},
       "malformed time \"soon\"; expected a number followed by us, ms, s, min, h or d"},
      {"text", "type \"a\\x01\"", "{\"t\":\"type\",\"text\":\"a\\u0001\"}", "type", {},
       "no key types \"\\x01\"; accepted: printable ASCII"},
      {"on/off", "loopback can maybe", R"({"t":"loopback","name":"can","on":"maybe"})", "loopback", {},
       "expected on or off, not \"maybe\""},
      {"enum", "link sideways", R"({"t":"link","up":"sideways"})", "link", {}, "expected up or down, not \"sideways\""},
  };
  auto session = MakeSession();
  ASSERT_TRUE(session);
  for (const SameMessage& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.line);
    board::ScenarioRunner runner(*session);
    std::string scenario;
    EXPECT_FALSE(runner.Parse(c.line, "t.scn", scenario));
    // With a start position of 0, rfind can match only at index 0, so this is a starts-with test.
    // The front-end may add a tail, such as examples in brackets, without failing the case.
    EXPECT_EQ(scenario.rfind(std::string("t.scn:1: ") + c.message, 0), 0u) << scenario;
    std::string web;
    EXPECT_FALSE(board::ParseWebMessage(c.web, web));
    EXPECT_EQ(web.rfind(std::string(c.web_kind) + ": " + c.message, 0), 0u) << web;
    // This has to stay ahead of the option checks, which read c.option[0] and would index an empty
    // vector.
    if (c.option.empty()) continue;
    board::Options options;
    std::string option;
    EXPECT_FALSE(board::ParseOptions(c.option, options, option));
    EXPECT_EQ(option.rfind(c.option[0] + ": " + c.message, 0), 0u) << option;
  }
}

TEST(Catalogue, AWebMessageGivesItsActionAsTheScenarioLineDoes) {
  auto session = MakeSession();
  ASSERT_TRUE(session);
  board::Board& b = session->GetBoard();
  // Taken back from the page too, through the board: parts hear of it.
  std::string why;
  // With no "on" member the message means on and gives just the name. An explicit false adds the
  // word "off", as in the second message, so both forms end up as the words a scenario line would
  // have.
  const auto on = board::ParseWebMessage(R"({"t":"fault","name":"lse"})", why);
  ASSERT_TRUE(on) << why;
  EXPECT_EQ(on->args, (board::Words{"lse"}));
  const auto off = board::ParseWebMessage(R"({"t":"fault","name":"lse","on":false})", why);
  ASSERT_TRUE(off) << why;
  EXPECT_EQ(off->args, (board::Words{"lse", "off"}));
  // Parsing has changed nothing yet; the action takes effect when it is given the session and its
  // words. The fault is set first so that the later check proves a removal, and not merely that it
  // was never there.
  on->action->give(*session, on->args);
  EXPECT_TRUE(b.Faults().Has(board::Fault::kLse));
  off->action->give(*session, off->args);
  EXPECT_FALSE(b.Faults().Has(board::Fault::kLse));
  // Both ends of the range, -256 and 255, are accepted. The separate flags for the pressed buttons
  // are folded into the single word "LM".
  const auto mouse = board::ParseWebMessage(R"({"t":"mouse","dx":-256,"dy":255,"l":true,"m":true})", why);
  ASSERT_TRUE(mouse) << why;
  EXPECT_EQ(mouse->args, (board::Words{"-256", "255", "LM"}));
  // The smallest 64-bit number is out of range, not undefined.
  EXPECT_FALSE(board::ParseWebMessage(R"({"t":"mouse","dx":-9223372036854775808,"dy":0})", why));
  // The digits must come back exactly as sent. This value has no positive counterpart in 64 bits
  // (the maximum ends in 807), so code that negated it to print or compare it would overflow.
  EXPECT_NE(why.find("movement \"-9223372036854775808\" is not a whole number"), std::string::npos) << why;
}

TEST(Quote, BoundedEscapedAndCutAtACharacterBoundary) {
  EXPECT_EQ(board::Quote("1s\x01"), "\"1s\\x01\"");
  EXPECT_EQ(board::Quote("a\nb\t\"c\\"), "\"a\\nb\\t\\\"c\\\\\"");
  // 0xFF can never begin a UTF-8 character, and 0xC3 announces a second byte that does not follow.
  // Each is therefore escaped on its own, in upper-case hex.
  EXPECT_EQ(board::Quote("\xff\xc3"), "\"\\xFF\\xC3\"") << "bytes that are no character";
  EXPECT_EQ(board::Quote("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\"") << "characters stay";
  const std::string prefix(79, 'x');
  // The cut falls after 80 bytes of input, but a character already begun is finished: 79 x's and a
  // two-byte character give 81 bytes between the quotes, and "tail" is replaced by the dots
  // outside them.
  EXPECT_EQ(board::Quote(prefix + "\xc3\xa9" + "tail"), "\"" + prefix + "\xc3\xa9\"...");
  // Here the input is exactly 80 bytes, so there are no dots. The escape makes the quoted text 83
  // characters long, which shows that the bound counts bytes taken in and not characters written.
  EXPECT_EQ(board::Quote(prefix + "\xc3"), "\"" + prefix + "\\xC3\"");
  // 80 bytes kept, plus two quote marks and three dots, make the 85.
  EXPECT_EQ(board::Quote(std::string(10 << 20, 'y')).size(), 80u + 5u) << "a 10 MB value gives an 85-byte quote";
}

TEST(Catalogue, AHugeScenarioLineGivesOneShortErrorLine) {
  auto session = MakeSession();
  ASSERT_TRUE(session);
  const std::string huge(10 << 20, 'z');
  // The huge word stands in turn as the command, a name, quoted data, an argument before another
  // one, and text to type, so that every one of these error paths has to shorten it. The last
  // entry is small and tests a control character instead.
  const std::string lines[] = {huge, "press " + huge, "memory fram 1 \"" + huge + "\"", "expect-ds1339 " + huge + " \"00\"",
                               "type \"" + huge + "\"", "wait 1s\x01"};
  for (const std::string& line : lines) {
    board::ScenarioRunner runner(*session);
    std::string error;
    EXPECT_FALSE(runner.Parse(line, "t.scn", error));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The limit covers the whole message with its place, so it leaves room for more than one
    // shortened quote and a list of accepted words.
    EXPECT_LT(error.size(), 1100u) << error.substr(0, 200);
  }
  board::ScenarioRunner runner(*session);
  std::string error;
  // The same bad time inside quotes. The full text is compared this time, so the examples at the
  // end of the message are pinned too.
  EXPECT_FALSE(runner.Parse("wait \"1s\x01\"", "t.scn", error));
  EXPECT_EQ(error, "t.scn:1: malformed time \"1s\\x01\"; expected a number followed by us, ms, s, min, h or d (e.g. 250ms, "
                   "2s, 1.5h)");
}

TEST(WebMessages, AnyBytesAreDroppedWithAOneLineReasonAndNothingThrows) {
  auto session = MakeSession();
  ASSERT_TRUE(session);
  std::ostringstream log;
  std::string error;
  // Port 0 lets the system pick a free port, so parallel test runs do not collide. The front-end
  // is declared after the session and the log it refers to, and so is destroyed before them.
  auto front = board::WebFront::Start(board::WebAddress{"127.0.0.1", 0}, *session, log, error);
  ASSERT_TRUE(front) << error;
  // In order: a byte that is not UTF-8 inside JSON, plain text with a two-byte character lying
  // across the 80-byte cut, two texts that are too long, and raw control bytes. The last one
  // passes its length, since the string would otherwise end at the leading zero byte.
  const std::string cases[] = {
      "{\"t\":\"\xff\"}",
      std::string(79, 'x') + "\xc3\xa9",
      "{\"t\":\"type\",\"text\":\"" + std::string(10 << 20, 'a') + "\"}",
      "{\"t\":\"uart\",\"text\":\"" + std::string(5000, 'a') + "\"}",
      std::string("\x00\x01\x02", 3),
  };
  for (const std::string& m : cases) {
    std::string why;
    // The two macros are nested so that a single call checks both things: the message is refused,
    // and an exception is reported as a failure instead of ending the test.
    EXPECT_NO_THROW(EXPECT_FALSE(front->Apply(m, why)));
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_LT(why.size(), 200u) << why.substr(0, 200);
  }
  std::string why;
  // The loop has already shown that this input is refused, so only the reason is looked at. The
  // size is that of the text alone: 10 << 20 is 10485760.
  front->Apply("{\"t\":\"type\",\"text\":\"" + std::string(10 << 20, 'a') + "\"}", why);
  EXPECT_NE(why.find("has 10485760 bytes; at most 1024 are taken"), std::string::npos) << why;
  // Simulated time must still advance after all the refused messages.
  EXPECT_TRUE(session->RunFor(board::Millis(50))) << "the run goes on";
}

// Returns what stands between a bare code fence and the next fence, for the first block whose text
// starts with first_line. If the README cannot be read or has no such block, a placeholder comes
// back, and the caller's comparison then fails with a readable reason.
std::string ReadmeBlock(const std::string& first_line) {
  std::ifstream in(std::string(BOARD_SOURCE_DIR) + "/README.md");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const size_t at = text.find("```\n" + first_line);
  if (at == std::string::npos) return "(no block starting with " + first_line + ")";
  const size_t end = text.find("```", at + 4);
  // The 4 skips three backticks and the newline. The newline before the closing fence stays in the
  // result, so the tables compared with it must end in one as well.
  return text.substr(at + 4, end - at - 4);
}

TEST(Catalogue, TheReadmeTablesAreTheCatalogues) {
  auto session = MakeSession();
  ASSERT_TRUE(session);
  // The runner parses nothing here; it is needed only to list its commands.
  board::ScenarioRunner runner(*session);
  EXPECT_EQ(ReadmeBlock("wait TIME"), board::CommandTable(runner.Commands()))
      << "README.md's scenario commands: paste the catalogue's table (boardsim --help)";
  const std::string usage = board::Usage();
  // The first line of the usage text is dropped and the README's own heading is put in its place
  // below, so that line is not compared. Everything after it must match byte for byte.
  const std::string options = usage.substr(usage.find('\n') + 1);
  EXPECT_EQ(ReadmeBlock("boardsim [options] [PROGRAM]"), "boardsim [options] [PROGRAM]\n" + options)
      << "README.md's options: paste boardsim --help's";
}

}  // namespace

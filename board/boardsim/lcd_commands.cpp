/*
 * Registers the scenario lines that check, wait for and save what the LCD shows. Each line pairs
 * argument checks with a run lambda; the lambdas parse the same words again and dereference the
 * result untested, so a checker must not accept what its parser refuses. A run returns an empty
 * string for success, else the message. The text lines share one FontCache and compare in
 * Windows-1251, whose codes index the font. The waiting lines run the session in short steps and
 * look again until a deadline on the session's clock.
 */
#include "lcd_commands.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "catalogue/quote.h"
#include "cp1251.h"
#include "lcd_text.h"
#include "lcd_view.h"

namespace board {

namespace {
constexpr SimTime kDefaultWait = Seconds(5);
// The step between two looks while waiting; a picture that comes and goes within one step can be
// missed.
constexpr SimTime kWaitPoll = Millis(1);

std::optional<int> ParseRow(const std::string& s) {
  // Exactly one digit is taken, so "07" and "+1" are refused; 8 and 9 fall to the comparison with
  // kRows.
  if (s.size() != 1 || s[0] < '0' || s[0] > '9') return std::nullopt;
  const int row = s[0] - '0';
  return row < LcdText::kRows ? std::optional<int>(row) : std::nullopt;
}

Arg RowArg() {
  return CustomArg(ArgKind::kInt, "ROW", [](std::string_view v) {
    return ParseRow(std::string(v)) ? std::string() : "row " + Quote(v) + " is outside 0-7";
  });
}

// The text in Windows-1251, or why it cannot be shown.
std::string CheckText(std::string_view utf8, bool may_be_empty) {
  std::string error;
  const auto text = Utf8ToCp1251(std::string(utf8), error);
  if (!text) return error;
  if (!may_be_empty && text->empty()) return "TEXT is empty";
  // Windows-1251 has one byte per character, so size() counts cells even where the UTF-8 is
  // longer: a word of six Cyrillic letters is 12 bytes in the scenario and 6 here.
  if (text->size() > static_cast<size_t>(LcdText::kColumns))
    return "TEXT has " + std::to_string(text->size()) + " characters; a row holds " + std::to_string(LcdText::kColumns);
  return {};
}

// For text that CheckText has accepted: the error is dropped, and text that cannot be converted
// would come out empty, which RowIs takes to mean a blank row.
std::string Cp1251(const std::string& utf8) {
  std::string error;
  return Utf8ToCp1251(utf8, error).value_or(std::string());
}

// The program's font, read once, at the first line that needs it.
class FontCache {
 public:
  const LcdText* Get(Session& session, std::string& error) {
    // Only a success is kept: after a failed read text_ stays empty and the next call tries again.
    // The pointer returned points into this cache and must not outlive it.
    if (!text_) text_ = LcdText::FromProgram(session.GetEngine(), error_);
    error = error_;
    return text_ ? &*text_ : nullptr;
  }

 private:
  std::optional<LcdText> text_;
  std::string error_;
};

std::string Shows(const LcdText& text, const Mt12864j& lcd, int row) {
  return "row " + std::to_string(row) + " shows \"" + text.Decode(lcd, row) + "\"";
}

std::string CheckScreenshotPath(std::string_view text) {
  namespace fs = std::filesystem;
  const std::string path(text);
  // A bare name such as "shot.png" has an empty parent path, so the current folder is checked
  // instead.
  fs::path dir = fs::path(path).parent_path();
  if (dir.empty()) dir = ".";
  // With an error_code, is_directory answers false on a file system error instead of throwing.
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    return "cannot write screenshot " + path + ": folder " + dir.string() + " does not exist";
  if (::access(dir.c_str(), W_OK) != 0)
    return "cannot write screenshot " + path + ": folder " + dir.string() + " is not writable";
  // An existing folder passes the two tests above, which look at its parent, yet it cannot be
  // opened for writing.
  if (fs::is_directory(path, ec)) return "cannot write screenshot " + path + ": it is a folder";
  return {};
}

using RowMatch = bool (LcdText::*)(const Mt12864j&, int, std::string_view) const;

Arg RowTextArg(bool may_be_empty) {
  return TextArg("\"TEXT\"", 256, [may_be_empty](std::string_view v) { return CheckText(v, may_be_empty); });
}

// A line that checks row ROW for TEXT once, with `match`.
Action RowCommand(const char* name, const char* help, bool may_be_empty, RowMatch match,
                  std::shared_ptr<FontCache> fonts) {
  return {.name = name,
          .args = {RowArg(), RowTextArg(may_be_empty)},
          .help = help,
          .run = [match, fonts](ScenarioRunner& r, const Words& a) {
            std::string error;
            const LcdText* text = fonts->Get(r.GetSession(), error);
            if (!text) return error;
            const Mt12864j& lcd = r.GetSession().GetBoard().GetLcd();
            const int row = *ParseRow(a[0]);
            // `match` is the one difference between the commands built here. On a mismatch the
            // message carries the decoded row, so the reader sees what was there instead.
            return (text->*match)(lcd, row, Cp1251(a[1])) ? std::string() : Shows(*text, lcd, row);
          }};
}

std::optional<uint8_t> ParseByte(const std::string& s) {
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  // "0x" alone is refused for want of a digit. Four characters at most keep the value within 0xFF,
  // so the cast at the end loses nothing.
  if (!hex || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  for (size_t i = 2; i < s.size(); i++) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // After tolower the letters sort above '9', so one comparison tells them from digits: "0xA5"
    // gives 10 * 16 + 5 = 165.
    v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return static_cast<uint8_t>(v);
}

std::string HexByte(unsigned v) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", v & 0xFFu);
  return s;
}

// Every pixel of the screen against a fill of `byte` (bit 0 the top pixel of a page's column).
std::string FillDiffers(const Mt12864j& lcd, uint8_t byte) {
  int differ = 0, first_page = -1, first_x = -1;
  for (int page = 0; page < Mt12864j::kPages; page++)
    for (int x = 0; x < Mt12864j::kWidth; x++)
      if (lcd.ShownColumn(page, x) != byte) {
        // The test sees the count before it is raised, so the position is kept for the first
        // mismatch only while the count covers them all.
        if (differ++ == 0) first_page = page, first_x = x;
      }
  if (differ == 0) return {};
  return "pixel column " + std::to_string(first_x) + " of page " + std::to_string(first_page) + " shows " +
         HexByte(lcd.ShownColumn(first_page, first_x)) + ", not " + HexByte(byte) + " (" + std::to_string(differ) +
         " of 1024 columns differ)";
}
}  // namespace

void AddLcdCommands(ScenarioRunner& runner) {
  // The lambdas below hold copies of this pointer, so the font is shared between the three text
  // commands and lives on after this function returns.
  auto fonts = std::make_shared<FontCache>();

  runner.Add(RowCommand("expect-lcd", "row ROW (0-7), from column 0, shows TEXT; the rest of the row blank", true,
                        &LcdText::RowIs, fonts));
  runner.Add(RowCommand("expect-lcd-has", "TEXT appears somewhere in row ROW", false, &LcdText::RowHas, fonts));

  runner.Add(Action{.name = "wait-lcd",
                    .args = {RowArg(), RowTextArg(true), DurationArg("TIMEOUT").Opt()},
                    .help = "until row ROW shows TEXT (default timeout 5s)",
                    .run = [fonts](ScenarioRunner& r, const Words& a) {
                            std::string error;
                            Session& s = r.GetSession();
                            const LcdText* text = fonts->Get(s, error);
                            if (!text) return error;
                            const int row = *ParseRow(a[0]);
                            const std::string want = Cp1251(a[1]);
                            const SimTime timeout = a.size() == 3 ? *ParseDuration(a[2]) : kDefaultWait;
                            const SimTime deadline = s.Now() + timeout;
                            // All ones stands for "not looked yet", so the first pass compares the
                            // row even if the screen never changes.
                            uint64_t looked_at = ~uint64_t{0};
                            for (;;) {
                              const Mt12864j& lcd = s.GetBoard().GetLcd();
                              // Only a change of the screen can change the answer.
                              if (lcd.Changes() != looked_at) {
                                looked_at = lcd.Changes();
                                if (text->RowIs(lcd, row, want)) return std::string();
                              }
                              // Tested after the look: a timeout of 0 still looks once, and a text
                              // that is there exactly at the deadline counts.
                              if (s.Now() >= deadline)
                                return "after " + FormatTime(timeout) + " " + Shows(*text, lcd, row);
                              // The last step is cut to the time left: with 0.4 ms to go it asks
                              // for 0.4 ms, not 1 ms. When RunFor returns false the wait ends with
                              // the session's stop reason.
                              if (!s.RunFor(std::min(kWaitPoll, deadline - s.Now()))) return s.StopReason();
                            }
                          }});

  runner.Add(Action{.name = "screenshot",
                    .args = {CustomArg(ArgKind::kText, "FILE", CheckScreenshotPath)},
                    .help = "the screen as PNG now",
                    .run = [](ScenarioRunner& r, const Words& a) {
                              std::string error;
                              // The result can be ignored: `error` starts empty and is filled only
                              // on failure, which is just what a run returns.
                              WriteLcdPng(r.GetSession().GetBoard().GetLcd(), a[0], error);
                              return error;
                            }});

  runner.Add(Action{.name = "expect-backlight",
                    .args = {OnOffArg()},
                    .run = [](ScenarioRunner& r, const Words& a) {
                                    const bool on = r.GetSession().GetBoard().GetLcd().Backlight();
                                    if (on == (a[0] == "on")) return std::string();
                                    return std::string("the backlight is ") + (on ? "on" : "off");
                                  }});

  runner.Add(Action{
      .name = "expect-lcd-fill",
      .args = {CustomArg(ArgKind::kHex, "BYTE",
                         [](std::string_view v) {
                           if (ParseByte(std::string(v))) return std::string();
                           return "fill byte " + Quote(v) + " is not 0x and two hex digits (0x00 to 0xFF)";
                         }),
               DurationArg("TIMEOUT").Opt()},
      .help = "every 8-pixel column of every page shows BYTE (bit 0 on top, 1 dark: 0xFF all\n"
              "dark, 0x00 all light), every pixel compared; waits up to TIMEOUT (default: now)",
      .run = [](ScenarioRunner& r, const Words& a) {
                                   Session& s = r.GetSession();
                                   const uint8_t byte = *ParseByte(a[0]);
                                   // Without TIMEOUT the deadline is now, so the screen is
                                   // compared once and the session does not advance.
                                   const SimTime timeout = a.size() == 2 ? *ParseDuration(a[1]) : 0;
                                   const SimTime deadline = s.Now() + timeout;
                                   for (;;) {
                                     std::string differs = FillDiffers(s.GetBoard().GetLcd(), byte);
                                     if (differs.empty()) return differs;
                                     if (s.Now() >= deadline) return differs;
                                     if (!s.RunFor(std::min(kWaitPoll, deadline - s.Now()))) return s.StopReason();
                                   }
                                 }});

  // The LCD's data count at the last expect-lcd-data line. It is held outside the lambda so that
  // it carries over from one such line to the next; 0 makes the first one count from the start.
  auto data_mark = std::make_shared<uint64_t>(0);
  runner.Add(Action{
      .name = "expect-lcd-data",
      .args = {CustomArg(ArgKind::kInt, "N",
                         [](std::string_view v) {
                           // Nine digits at most, up to 999999999, so std::stoull in the run below
                           // can neither overflow nor throw.
                           if (!v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos)
                             return std::string();
                           return "byte count " + Quote(v) + " is not a whole number of 0 or more";
                         })},
      .help = "the LCD took N display-data bytes since the last expect-lcd-data line (or the\n"
              "start); a full-screen fill is 1024",
      .run = [data_mark](ScenarioRunner& r, const Words& a) {
                                   // The mark moves before the comparison, so a line that fails
                                   // starts a new count too. With totals of 1024 and then 1030,
                                   // the second line sees 6.
                                   const uint64_t now = r.GetSession().GetBoard().GetLcd().GetCounts().data;
                                   const uint64_t took = now - *data_mark;
                                   *data_mark = now;
                                   if (took == std::stoull(a[0])) return std::string();
                                   return "the LCD took " + std::to_string(took) + " display bytes since the last expect-lcd-data, not " + a[0];
                                 }});
}

}  // namespace board

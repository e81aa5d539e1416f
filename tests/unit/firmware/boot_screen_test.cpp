// boardcheck after reset, on the host engine: logo 0 on pixel columns 8-111,
// then logo 1 on 22-97, each shown for more than 1500 ms of simulated time,
// then a blank screen with the backlight on (what the console draws next is
// its own business).
#include <gtest/gtest.h>

#include <vector>

#include "boardsim/session.h"
#include "intro.h"
#include "screen_text.h"

namespace {

using board::Millis;
using board::Mt12864j;
using board::SimTime;

enum class Screen { kBlank, kLogo0, kLogo1, kOther };

const char* Name(Screen s) {
  switch (s) {
    case Screen::kBlank:
      return "blank";
    case Screen::kLogo0:
      return "logo 0";
    case Screen::kLogo1:
      return "logo 1";
    default:
      return "other";
  }
}

Screen Classify(const Mt12864j& lcd) {
  bool blank = true;
  for (int x = 0; x < Mt12864j::kWidth && blank; x++)
    for (int y = 0; y < Mt12864j::kHeight && blank; y++) blank = !lcd.Pixel(x, y);
  if (blank) return Screen::kBlank;
  if (test::ShowsLogo(lcd, test::Logo::kKvr)) return Screen::kLogo0;
  if (test::ShowsLogo(lcd, test::Logo::kChipmaker)) return Screen::kLogo1;
  return Screen::kOther;
}

// Columns and rows with a dark pixel, as {first column, last column, first row, last row}.
std::array<int, 4> DarkBox(const uint8_t* image, int width, int left) {
  std::array<int, 4> box = {999, -1, 999, -1};
  for (int x = 0; x < width; x++)
    for (int y = 0; y < 64; y++)
      if (!(image[x * 8 + y / 8] & (0x80 >> (y % 8)))) {
        box = {std::min(box[0], left + x), std::max(box[1], left + x), std::min(box[2], y), std::max(box[3], y)};
      }
  return box;
}

TEST(BootScreen, LogosTheirPlacesAndTimesThenBlankWithBacklight) {
  // The logos cover their whole areas: their dark pixels reach every edge.
  EXPECT_EQ(DarkBox(KVR_IMAGE.bytes, KVR_WIDTH, 8), (std::array<int, 4>{8, 111, 0, 63}));
  EXPECT_EQ(DarkBox(CHIPMAKER_IMAGE.bytes, CHIPMAKER_WIDTH, 22), (std::array<int, 4>{22, 97, 0, 63}));

  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  options.strict = true;
  std::string error;
  auto session = board::Session::Create(options, error);
  ASSERT_TRUE(session) << error;
  const Mt12864j& lcd = session->GetBoard().GetLcd();

  // What the screen shows after each change, and from when.
  struct Phase {
    Screen screen;
    SimTime from, to;
    bool backlight;
  };
  std::vector<Phase> phases;
  const board::Clock& clock = session->GetBoard().GetClock();
  session->GetBoard().GetLcd().OnChange([&] {
    const Screen s = Classify(lcd);
    if (!phases.empty() && phases.back().screen == s) return;
    if (!phases.empty()) phases.back().to = clock.Now();
    phases.push_back({s, clock.Now(), 0, lcd.Backlight()});
  });
  ASSERT_TRUE(session->RunFor(Millis(6000))) << session->StopReason();
  phases.back().to = clock.Now();
  // Screens between two states are being drawn or cleared.
  std::erase_if(phases, [](const Phase& p) { return p.screen == Screen::kOther; });
  std::string seen;
  for (const Phase& p : phases) seen += std::string(Name(p.screen)) + " ";
  // Each logo is drawn on a cleared screen.
  std::string when;
  for (const Phase& p : phases)
    when += std::string(Name(p.screen)) + " " + board::FormatTime(p.from) + ".." + board::FormatTime(p.to) + "; ";
  const std::string start = "blank logo 0 blank logo 1 blank ";
  ASSERT_EQ(seen.substr(0, start.size()), start) << when;
  for (int i : {1, 3}) {
    const SimTime shown = phases[i].to - phases[i].from;
    EXPECT_GT(shown, Millis(1500)) << Name(phases[i].screen) << " shown " << board::FormatTime(shown);
    EXPECT_LT(shown, Millis(1502)) << Name(phases[i].screen) << " shown " << board::FormatTime(shown);
  }
  EXPECT_TRUE(phases[4].backlight) << "the blank screen after the logos";
  // The intro is over: no logo comes again.
  EXPECT_EQ(seen.find("logo", start.size()), std::string::npos) << when;
  EXPECT_TRUE(session->GetBoard().Resets().empty());
}

}  // namespace

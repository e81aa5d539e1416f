// The NAND flash driver against the external bus and chip models: the cycles
// the chip sees for each sequence (command, address, data in, data out, the
// ones it ignores), its answers (ID, status, contents, busy time), the test
// window's random number, and the chip's state across a boardsim restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "boardsim/input_commands.h"
#include "boardsim/lcd_text.h"
#include "boardsim/session.h"
#include "chip_lib.h"
#include "clk.h"
#include "console.h"
#include "disp.h"
#include "itmr.h"
#include "models/nand_flash.h"
#include "module_harness.h"
#include "nand_flash.h"
#include "rtc.h"
#include "screen_text.h"
#include "wnds.h"

namespace {

using board::Millis;
using board::SimTime;

struct Cycle {
  SimTime at;
  std::string what;
};

std::string Join(const std::vector<Cycle>& v) {
  std::string s;
  for (const Cycle& c : v) s += (s.empty() ? "" : ", ") + c.what;
  return s;
}

struct SequenceCase {
  const char* what;
  std::function<void()> call;  // after nand_flash_Init
  const char* cycles;          // what the chip sees
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.what; }

unsigned char g_buf[8];
unsigned g_result;

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

// Each driver sequence on the board's chip (type 0), cycle by cycle.
TEST_P(Sequences, TheChipSeesTheseCycles) {
  const SequenceCase& c = GetParam();
  std::vector<Cycle> cycles;
  bool recording = false;
  test::ModuleHarness h([&] {
    clk_CoreConfig();
    itmr_Init();
    nand_flash_Init();
    for (unsigned i = 0; i < sizeof g_buf; i++) g_buf[i] = static_cast<unsigned char>(0xA0 + i);
    recording = true;
    c.call();
    recording = false;
  });
  board::Board& b = h.Board();
  b.Get<board::NandFlash>().OnCycle([&](const std::string& what) {
    if (recording) cycles.push_back({b.GetClock().Now(), what});
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(Join(cycles), c.cycles);
  EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, Sequences,
    ::testing::Values(
        SequenceCase{"read ID: the opening data write is ignored, the maker code read but left out",
                     [] { g_result = nand_flash_ReadID(); },
                     "W 00 ignored, C 90, A 00, R EC, R F1, R 00, R 95, R 40"},
        SequenceCase{"status: ready, not protected, no failure", [] { g_result = nand_flash_ReadStatus(); },
                     "W 00 ignored, C 70, R C0"},
        SequenceCase{"erase, type 0: two row cycles from the column argument, 0xD0 after them; the closing data "
                     "byte and 0xD0 after the busy poll reach an idle chip",
                     [] { nand_flash_BlockErase(0x123, 7, 0); },
                     "W 00 ignored, C 60, A 23, A 00, C D0, W 00 ignored, C D0 ignored"},
        SequenceCase{"program: no opening write, four address cycles, 0x10 after the last byte, then a status read",
                     [] { nand_flash_WritePage(1, 2, g_buf, 4, 0); },
                     "C 80, A 01, A 00, A 02, A 00, W A0, W A1, W A2, W A3, C 10, W 00 ignored, C 70, R C0"},
        SequenceCase{"read, type 0: 0x30 after the address and again after the last byte, where the chip ignores it",
                     [] { nand_flash_ReadPage(1, 2, g_buf, 3, 0); },
                     "W 00 ignored, C 00, A 01, A 00, A 02, A 00, C 30, R FF, R FF, R FF, C 30 ignored"}));

// The chip's answers: the ID packed without the maker code, the busy times,
// programming that only clears bits, erase back to 0xFF, the failure bit.
TEST(NandDriver, IdBusyTimesProgramAndEraseAsTheChipDoes) {
  static unsigned char page[NF_data_size], back[NF_data_size];
  unsigned id = 0, type = 9, status_after_fail = 9;
  SimTime erase_time = 0, program_time = 0;
  test::ModuleHarness h([&](board::Board& board) {
    clk_CoreConfig();
    itmr_Init();
    nand_flash_Init();
    id = nand_flash_ReadID();
    type = (id >> 24) == 0xF1 ? 0 : 1;
    for (unsigned i = 0; i < NF_data_size; i++) page[i] = static_cast<unsigned char>(i * 7);
    SimTime t0 = board.GetClock().Now();
    nand_flash_BlockErase(1, 1, 0);
    erase_time = board.GetClock().Now() - t0;
    // The window's call: column 1 of row 1, 2112 bytes, one past the end of page + spare.
    t0 = board.GetClock().Now();
    nand_flash_WritePage(1, 1, page, NF_data_size, 0);
    program_time = board.GetClock().Now() - t0;
    // Bits only cleared: 0x0F over what is there.
    static unsigned char ones[1] = {0x0F};
    nand_flash_WritePage(2, 1, ones, 1, 0);
    nand_flash_ReadPage(1, 1, back, NF_data_size, 0);
    board.Faults().Add("nand-program-fail");
    nand_flash_WritePage(5, 1, ones, 1, 0);
    status_after_fail = nand_flash_ReadStatus();
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(id, 0xF1009540u);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(status_after_fail, 1u);
  // Busy: 2 ms erase, 250 us program (the driver's polling adds a little).
  EXPECT_GE(erase_time, board::NandFlash::kEraseTime);
  EXPECT_LT(erase_time, board::NandFlash::kEraseTime + Millis(1));
  EXPECT_GE(program_time, board::NandFlash::kProgramTime);
  const std::vector<uint8_t> stored = h.Board().Get<board::NandFlash>().Page(1);
  ASSERT_EQ(stored.size(), 2112u);
  EXPECT_EQ(stored[0], 0xFF) << "column 0 was never written";
  EXPECT_EQ(stored[2], static_cast<uint8_t>(7 & 0x0F)) << "0x07 programmed with 0x0F stays 0x07";
  EXPECT_EQ(stored[3], static_cast<uint8_t>(14)) << "byte 2 of the page";
  EXPECT_EQ(stored[2111], static_cast<uint8_t>(2110 * 7)) << "the last byte the page holds";
  EXPECT_EQ(stored[5], static_cast<uint8_t>(4 * 7)) << "a failed program changes nothing";
  // Read from column 1: the page, then past its end the chip gives 0xFF.
  for (unsigned i = 0; i + 1 < NF_data_size; i++) ASSERT_EQ(back[i], stored[i + 1]) << i;
  EXPECT_EQ(back[NF_data_size - 1], 0xFF);
}

// The random number: seeded with the calendar's millisecond field (seconds x
// 1000) at the key press, so presses within one second give one number.
TEST(NandWindow, TheRandomNumberIsSeededWithTheMillisecondField) {
  struct Press {
    unsigned sec;
    std::string shown;
  };
  std::vector<Press> presses;
  test::ModuleHarness h([&](board::Board& board) {
    clk_CoreConfig();
    itmr_Init();
    disp_Init();
    rtc_Init();
    console_Init();
    wnd_NAND();
    const uint32_t t0 = itmr_GetTick();
    for (uint32_t at : {100u, 400u, 1700u}) {
      while (itmr_GetTick() - t0 < at) {
      }
      const unsigned sec = rtc_GetTime().sec;
      console_ActivateElem(4);
      presses.push_back({sec, test::Font().Decode(board.GetLcd(), 4)});
    }
  });
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(presses.size(), 3u);
  for (const Press& p : presses) {
    srand(p.sec * 1000);
    const int n = rand() & 0xFF;
    EXPECT_EQ(p.shown, "5>Ген. сл. число " + std::to_string(n)) << "at second " << p.sec;
  }
  EXPECT_EQ(presses[0].sec, presses[1].sec);
  EXPECT_EQ(presses[0].shown, presses[1].shown) << "two presses in one second";
  EXPECT_NE(presses[1].sec, presses[2].sec);
}

// What the chip holds survives a restart of boardsim with the same state
// folder, in a file that holds only the pages written.
TEST(NandState, AWrittenPageIsReadBackAfterARestart) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nand_state_test." + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto start = [&] {
    board::SessionOptions options;
    options.program_dir = BOARD_BIN_DIR;
    options.strict = true;
    options.state_dir = dir.string();
    std::string error;
    auto s = board::Session::Create(options, error);
    EXPECT_TRUE(s) << error;
    return s;
  };
  auto open_nand = [](board::Session& s) {
    ASSERT_TRUE(s.RunFor(Millis(6000)));
    for (int i = 0; i < 9; i++) {
      board::TapButton(s.GetBoard(), board::Button::kDown);
      ASSERT_TRUE(s.RunFor(Millis(300)));
    }
    board::TapButton(s.GetBoard(), board::Button::kSelect);
    ASSERT_TRUE(s.RunFor(Millis(300)));
  };
  auto tap = [](board::Session& s, board::Button b, SimTime after) {
    board::TapButton(s.GetBoard(), b);
    ASSERT_TRUE(s.RunFor(after));
  };
  const board::LcdText font = test::Font();
  {
    auto s = start();
    ASSERT_TRUE(s);
    open_nand(*s);
    ASSERT_EQ(font.Decode(s->GetBoard().GetLcd(), 0), "1>NAND ID:");
    tap(*s, board::Button::kDown, Millis(300));
    tap(*s, board::Button::kDown, Millis(300));
    tap(*s, board::Button::kDown, Millis(300));
    tap(*s, board::Button::kSelect, Millis(300));  // write
    std::string error;
    ASSERT_TRUE(s->SaveState(error)) << error;
  }
  const std::filesystem::path file = dir / "nand-flash.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto size = std::filesystem::file_size(file);
  EXPECT_LT(size, 5000u) << "one page, not the chip";
  std::cout << "NAND state after one written page: " << size << " bytes\n";
  {
    auto s = start();
    ASSERT_TRUE(s);
    open_nand(*s);
    tap(*s, board::Button::kDown, Millis(300));
    tap(*s, board::Button::kSelect, Millis(1500));  // read: the random number first, then the date
    EXPECT_EQ(font.Decode(s->GetBoard().GetLcd(), 6).rfind("NF ", 0), 0u);
    ASSERT_TRUE(s->RunFor(Millis(1000)));
    EXPECT_EQ(font.Decode(s->GetBoard().GetLcd(), 6), "NF Дата: 10.06.16");
    EXPECT_EQ(font.Decode(s->GetBoard().GetLcd(), 7), "NF Время: 21 : 1");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

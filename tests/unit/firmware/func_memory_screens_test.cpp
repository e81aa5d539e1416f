// The function board's byte-test windows with the whole boardcheck-func
// program: "Ген. сл. число" shows its number at column 17 of its row,
// "Запись в память" stores that number at address 100 of the chip, and
// "Чтение из памяти" shows it again. Scenarios cannot carry a number they
// have not seen, so this reads it off the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boardsim/scenario.h"
#include "boardsim/session.h"
#include "models/fram.h"
#include "models/m95m02.h"
#include "models/mram.h"
#include "screen_text.h"

namespace {

struct ByteWindow {
  const char* name;
  int downs;       // from the first entry of the board-functions menu
  int random_row;  // element and row of "Ген. сл. число"; "Адрес" follows it
  int data_row;
  std::function<board::SpiMemory&(board::Board&)> chip;
};
void PrintTo(const ByteWindow& w, std::ostream* os) { *os << w.name; }

std::string Repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += line;
  return s;
}

class FuncMemoryScreens : public ::testing::TestWithParam<ByteWindow> {
 protected:
  void SetUp() override {
    board::SessionOptions o;
    o.program = "boardcheck-func";
    o.program_dir = BOARD_BIN_DIR;
    o.strict = true;
    std::string error;
    session_ = board::Session::Create(o, error);
    ASSERT_TRUE(session_) << error;
  }
  void Run(const std::string& script) {
    board::ScenarioRunner runner(*session_);
    std::string error;
    ASSERT_TRUE(runner.Parse(script, "t.scn", error)) << error;
    ASSERT_TRUE(runner.Run(error)) << error;
  }
  std::string Row(int row) { return font_.Decode(session_->GetBoard().GetLcd(), row); }
  bool RowIs(int row, const std::string& utf8) { return font_.RowIs(session_->GetBoard().GetLcd(), row, test::Cp1251(utf8)); }

  std::unique_ptr<board::Session> session_;
  board::LcdText font_ = test::Font();
};

TEST_P(FuncMemoryScreens, GeneratedNumberIsShownStoredAtAddress100AndReadBack) {
  const ByteWindow& w = GetParam();
  // The sampler's first series (~90 ms passes) is over before the keys.
  Run("wait-lcd 0 \"1>KVR-BRAVIK-FUNC\" 10s\nwait 11s\nwait 300ms\npress SELECT 300ms\n" + Repeat("key DOWN\n", w.downs) +
      "wait 3s\nkey ENTER\nwait-lcd " + std::to_string(w.random_row + 1) + " \"" + std::to_string(w.random_row + 2) +
      " Адрес  0\" 3s\n" + Repeat("key DOWN\n", w.random_row) + "key ENTER\nwait 100ms\n");
  // The label, a blank in column 16 and the number from column 17.
  const std::string label = std::to_string(w.random_row + 1) + ">Ген. сл. число ";
  std::vector<int> shown;
  for (int c = 0; c <= 255; c++)
    if (RowIs(w.random_row, label + std::to_string(c))) shown.push_back(c);
  ASSERT_EQ(shown.size(), 1u) << "row " << w.random_row << ": " << Row(w.random_row);
  const int n = shown[0];

  board::SpiMemory& chip = w.chip(session_->GetBoard());
  chip.Contents()[99] = 0x11;
  chip.Contents()[100] = static_cast<uint8_t>(n ^ 0xFF);  // anything but the number
  chip.Contents()[101] = 0x22;
  Run("key UP\nkey ENTER\nwait 50ms\nkey UP\nkey UP\nkey ENTER\nwait 100ms\n");
  EXPECT_EQ(chip.Contents()[100], n);
  EXPECT_EQ(chip.Contents()[99], 0x11);
  EXPECT_EQ(chip.Contents()[101], 0x22);
  EXPECT_TRUE(RowIs(w.data_row, "  Данные: " + std::to_string(n))) << Row(w.data_row);
  const std::string unmarked = std::to_string(w.random_row + 1) + " Ген. сл. число " + std::to_string(n);
  EXPECT_TRUE(RowIs(w.random_row, unmarked)) << "the number stays until a new one is generated: " << Row(w.random_row);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FuncMemoryScreens,
    ::testing::Values(
        ByteWindow{"MRAM", 6, 3, 5, [](board::Board& b) -> board::SpiMemory& { return b.Get<board::Mram>(); }},
        ByteWindow{"FRAM", 7, 4, 6, [](board::Board& b) -> board::SpiMemory& { return b.Get<board::Fram>(); }},
        ByteWindow{"EEPROM", 8, 4, 6,
                   [](board::Board& b) -> board::SpiMemory& { return b.Get<board::M95m02>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The Ethernet address windows against the controller: a cancelled edit
// still sends the (unchanged) settings, which sets the controller up again
// and drops the frames waiting in its receive ring.
#include <gtest/gtest.h>

#include <vector>

#include "boardsim/cp1251.h"
#include "boardsim/eth_frames.h"
#include "boardsim/lcd_text.h"
#include "button.h"
#include "chip_lib.h"
#include "clk.h"
#include "console.h"
#include "disp.h"
#include "eth_drv.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"
#include "models/eth_mac.h"
#include "screen_text.h"
#include "wnds.h"

extern "C" void ETHERNET_Handler(void);

namespace {

// The firmware's start-up for the Ethernet windows: clock, tick, buttons,
// display, PS/2 keyboard, MAC, console and the main window.
void StartWithMainWindow() {
  clk_CoreConfig();
  itmr_Init();
  button_Init();
  disp_Init();
  test::ChoosePs2(WND_CHOOSE_KEYBOARD);
  keyboard_Init();
  ethernet_MACConfig();
  console_Init();
  wnd_Main();
}

TEST(EthWindows, CancelledAddressEditDropsFramesWaitingInTheRing) {
  unsigned waiting_before = 0, waiting_after = 0;
  unsigned read_after = 1;
  auto v = test::InputVectors();
  v[16 + 18] = ETHERNET_Handler;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartWithMainWindow();
        wnd_EthIP();
        // Three frames for the board wait in the receive ring: nothing here takes them.
        for (int i = 0; i < 3; i++) {
          board::Bytes f = board::BuildArp(1, board::kBroadcastMac, {2, 0, 0, 0, 0, 1}, {169, 254, 254, 2},
                                           board::MacAddr{}, {169, 254, 254, 172});
          board::PadFrame(f);
          b.Get<board::EthPhy>().FromWire(f);
        }
        const uint32_t t0 = itmr_GetTick();
        const char* keys[] = {"ENTER", "7", "ESC"};
        for (int i = 0; i < 3; i++) {
          while (itmr_GetTick() - t0 < 200u * (i + 1)) console_Work();
          if (i == 0) waiting_before = (MDR_ETHERNET1->ETH_STAT >> 5) & 7;
          b.GetKeyboard().Stroke(*board::Ps2Keyboard::Find(keys[i]));
        }
        while (itmr_GetTick() - t0 < 1000) console_Work();
        waiting_after = (MDR_ETHERNET1->ETH_STAT >> 5) & 7;
        static uint32_t buf[ETH_FRAME_BUF_SIZE / 4];
        read_after = ethernet_ReadRAM(buf);
      },
      {}, v);
  board::Board& b = h.Board();
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(waiting_before, 3u);
  EXPECT_EQ(waiting_after, 0u);
  EXPECT_EQ(read_after, 0u);
  const board::LcdText font = test::Font();
  EXPECT_TRUE(test::RowShows(b.GetLcd(), 0, "1>IP1: 169")) << font.Decode(b.GetLcd(), 0);
}

// The speed selector's codes reach the PHY's mode field: 100 Mbit/s sends
// 3, then 10 Mbit/s sends 1 and the line is at 10 Mbit/s again.
TEST(EthWindows, SpeedChoicesReachThePhy) {
  std::vector<unsigned> modes;
  std::vector<uint64_t> rates;
  auto v = test::InputVectors();
  v[16 + 18] = ETHERNET_Handler;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartWithMainWindow();
        wnd_Ethernet();
        const board::EthPhy& phy = b.Get<board::EthPhy>();
        modes.push_back(phy.Mode());
        rates.push_back(phy.LineRate());
        // Edit, next value, accept: 100 Mbit/s; then edit, previous, accept: 10.
        const char* keys[] = {"ENTER", "DOWN", "ENTER", "ENTER", "UP", "ENTER"};
        uint32_t t = itmr_GetTick();
        for (int i = 0; i < 6; i++) {
          b.GetKeyboard().Stroke(*board::Ps2Keyboard::Find(keys[i]));
          while (itmr_GetTick() - t < 200u) console_Work();
          t = itmr_GetTick();
          if (i == 2 || i == 5) {
            modes.push_back(phy.Mode());
            rates.push_back(phy.LineRate());
          }
        }
      },
      {}, v);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(modes, (std::vector<unsigned>{0, 3, 1}));
  EXPECT_EQ(rates, (std::vector<uint64_t>{10'000'000, 100'000'000, 10'000'000}));
  EXPECT_TRUE(test::RowShows(h.Board().GetLcd(), 0, "1>Скорость: 10МБит/с")) << test::Font().Decode(h.Board().GetLcd(), 0);
}

}  // namespace

// The Ethernet address windows against the controller: a cancelled edit
// still sends the (unchanged) settings, which sets the controller up again
// and drops the frames waiting in its receive ring.
#include <gtest/gtest.h>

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

TEST(EthWindows, CancelledAddressEditDropsFramesWaitingInTheRing) {
  unsigned waiting_before = 0, waiting_after = 0;
  unsigned read_after = 1;
  auto v = test::InputVectors();
  v[16 + 18] = ETHERNET_Handler;
  test::ModuleHarness h(
      [&](board::Board& b) {
        clk_CoreConfig();
        itmr_Init();
        button_Init();
        disp_Init();
        test::ChoosePs2(WND_CHOOSE_KEYBOARD);
        keyboard_Init();
        ethernet_MACConfig();
        console_Init();
        wnd_Main();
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

}  // namespace

// UART1 re-initialised from the settings window while the line is busy: a
// confirmed edit (even one that keeps the value) runs uart_Init with a byte
// in the transmit holding register, and the output that follows still flows.
#include <gtest/gtest.h>

#include <string>

#include "chip_lib.h"
#include "clk.h"
#include "console.h"
#include "disp.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"
#include "screen_text.h"
#include "serial_harness.h"
#include "uart.h"
#include "wnds.h"

extern "C" void UART1_Handler(void);

namespace {

using board::Millis;

// Printable pseudo-random bytes: a run of eight tells its place in the stream.
char StreamByte(unsigned k) { return static_cast<char>('!' + ((k * 2654435761u) >> 13) % 94); }

TEST(UartWindow, OutputFlowsOnAfterAReinitWithAByteInTheHoldingRegister) {
  unsigned sent = 0;
  std::string editing;
  board::FunctionProgram::Vectors v = test::InputVectors();
  v[16 + 6] = UART1_Handler;
  test::ModuleHarness h(
      [&](board::Board& board) {
        clk_CoreConfig();
        itmr_Init();
        uart_Init(115200, UART_WordLength8b, UART_StopBits1, UART_Parity_No);
        disp_Init();
        test::ChoosePs2(WND_CHOOSE_KEYBOARD);
        keyboard_Init();
        console_Init();
        wnd_Uart();
        // The line never idles: the next byte of the stream whenever there is room.
        // Enter starts editing the speed, Enter again confirms it unchanged: uart_Init.
        const uint32_t t0 = itmr_GetTick();
        int strokes = 0;
        while (itmr_GetTick() - t0 < 400) {
          const uint32_t t = itmr_GetTick() - t0;
          if ((strokes == 0 && t >= 50) || (strokes == 1 && t >= 150)) {
            if (strokes == 1) editing = test::Font().Decode(board.GetLcd(), 0);
            board.GetKeyboard().Stroke(*board::Ps2Keyboard::Find("ENTER"));
            strokes++;
          }
          console_Work();
          while (uart_SendByte(StreamByte(sent))) sent++;
        }
        // Then time for the queue to drain (512 bytes take 44 ms).
        const uint32_t t1 = itmr_GetTick();
        while (itmr_GetTick() - t1 < 100) {
        }
      },
      {}, v);
  test::PeerLog peer(h.Board());
  board::Board& b = h.Board();
  ASSERT_TRUE(h.RunToEnd(board::Seconds(5)));
  EXPECT_EQ(editing, "1*Скорость: 115200") << "Enter started the edit";

  // The edit is over and the window shows the speed kept.
  const board::LcdText font = test::Font();
  EXPECT_TRUE(test::RowShows(b.GetLcd(), 0, "1>Скорость: 115200")) << font.Decode(b.GetLcd(), 0);
  const std::string seen = peer.Take();
  ASSERT_GT(seen.size(), 1000u);
  // The stream, cut once where the re-init dropped the queued bytes.
  unsigned k = 0;
  size_t i = 0, gaps = 0;
  while (i < seen.size()) {
    if (seen[i] == StreamByte(k)) {
      i++;
      k++;
      continue;
    }
    // Skip forward to where the stream picks up again: the longest gap is the buffer.
    unsigned skip = 1;
    auto picks_up = [&](unsigned at) {
      for (size_t j = 0; j < 8 && i + j < seen.size(); j++)
        if (seen[i + j] != StreamByte(at + static_cast<unsigned>(j))) return false;
      return true;
    };
    while (skip <= 520 && !picks_up(k + skip)) skip++;
    ASSERT_LE(skip, 520u) << "byte " << i << " of the output is no byte of the stream";
    // One gap only: the queue the re-init dropped (the stream keeps it non-empty).
    k += skip;
    gaps++;
  }
  EXPECT_EQ(gaps, 1u) << "the confirmed edit re-initialised the UART once, dropping what was queued";
  EXPECT_EQ(k, sent) << "every byte accepted after the re-init reached the line";
  EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 0u) << "no byte written into a full holding register";
}

}  // namespace

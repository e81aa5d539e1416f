// Bad input on the PS/2 lines: random bytes from the device and random
// edges on both lines must neither hang nor crash the drivers; what they
// deliver stays within what they can deliver, and the main loop keeps going.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "clk.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"
#include "led.h"
#include "mouse.h"

namespace {

using board::Micros;
using board::Millis;
using board::SimTime;

// Schedules `count` random level changes of PE5 and PE8 from `from` on, 1-150 us
// apart, with nothing in the socket; then the socket's pull-ups again.
SimTime ScheduleEdges(board::Board& b, std::mt19937& rng, SimTime from, int count) {
  std::uniform_int_distribution<int> gap(1, 150), pin(0, 2);
  SimTime t = from;
  b.GetClock().At(t, [&b] { b.PlugPs2(board::Ps2Plug::kNone); });
  for (int i = 0; i < count; i++) {
    t += Micros(static_cast<uint64_t>(gap(rng)));
    const int p = pin(rng) == 0 ? board::Ps2Device::kDataPin : board::Ps2Device::kClockPin;
    const bool level = (rng() & 1) != 0;
    b.GetClock().At(t, [&b, p, level] { b.GetPort('E').Drive(p, level); });
  }
  t += Millis(1);
  b.GetClock().At(t, [&b] {
    b.GetPort('E').Drive(board::Ps2Device::kClockPin, true);
    b.GetPort('E').Drive(board::Ps2Device::kDataPin, true);
  });
  return t;
}

bool IsKeyCode(uint8_t k) {
  static const std::set<uint8_t> kControls = {0x08, 0x0A, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x1B};
  return (k >= 0x20 && k <= 0x7E) || kControls.count(k);
}

TEST(Ps2Noise, KeyboardDriverSurvivesRandomBytesAndEdges) {
  std::mt19937 rng(20240601);
  std::vector<uint8_t> bytes(400);
  for (auto& v : bytes) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> keys;
  SimTime noise_start = 0, noise_end = 0;
  test::ModuleHarness h(
      [&](board::Board& b) {
        clk_CoreConfig();
        itmr_Init();
        led_Init();
        test::ChoosePs2(WND_CHOOSE_KEYBOARD);
        keyboard_Init();
        b.GetKeyboard().Send(bytes, false);
        b.GetKeyboard().Send({0x1C, 0x32}, true);
        noise_start = b.GetClock().Now() + Millis(600);
        noise_end = ScheduleEdges(b, rng, noise_start, 8000);
        while (b.GetClock().Now() < noise_end + Millis(200)) {
          led_Work();
          if (const uint8_t k = keyboard_GetKey()) keys.push_back(k);
        }
      },
      {}, test::InputVectors());
  ASSERT_TRUE(h.RunToEnd(board::Seconds(10))) << "the program came to its end";
  for (uint8_t k : keys) EXPECT_TRUE(IsKeyCode(k)) << "key code " << int(k);
  EXPECT_FALSE(keys.empty()) << "some of the random scan codes are keys";
  // The first running light kept stepping through the noise: two LEDs change every 101 ms.
  size_t changes = 0;
  for (int n = 0; n < 4; n++)
    for (const auto& c : h.Board().GetLeds().History(n)) changes += c.at >= noise_start && c.at <= noise_end;
  const auto steps = static_cast<size_t>(test::Ms(noise_end - noise_start) / 101);
  EXPECT_GE(changes, 2 * (steps - 1)) << "over " << test::Ms(noise_end - noise_start) << " ms of noise";
}

TEST(Ps2Noise, MouseDriverSurvivesRandomEdgesAndKeepsThePointerOnTheScreen) {
  std::mt19937 rng(7);
  std::vector<TMousePos> seen;
  uint8_t answered = 0;
  test::ModuleHarness h(
      [&](board::Board& b) {
        clk_CoreConfig();
        itmr_Init();
        keyboard_Init();
        test::ChoosePs2(WND_CHOOSE_MOUSE);
        answered = mouse_Initialize();
        // Random packets from the mouse, then random edges with the mouse unplugged.
        for (int i = 0; i < 60; i++)
          b.GetMouse().Move(static_cast<int>(rng() % 512) - 256, static_cast<int>(rng() % 512) - 256, rng() & 1,
                             rng() & 1, rng() & 1);
        const SimTime end = ScheduleEdges(b, rng, b.GetClock().Now() + Millis(300), 3000);
        const uint32_t until = itmr_GetTick() + static_cast<uint32_t>((end - b.GetClock().Now()) / Millis(1)) + 100;
        while (itmr_GetTick() < until)
          if (mouse_GetState(nullptr)) seen.push_back(mouse_GetPos());
      },
      {}, test::InputVectors());
  h.Board().PlugPs2(board::Ps2Plug::kMouse);
  ASSERT_TRUE(h.RunToEnd(board::Seconds(10)));
  EXPECT_EQ(answered, 1);
  EXPECT_FALSE(seen.empty());
  for (const TMousePos& p : seen) {
    EXPECT_LE(p.x, 20u);
    EXPECT_LE(p.y, 7u);
  }
}

}  // namespace

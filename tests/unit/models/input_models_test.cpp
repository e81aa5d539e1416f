// The input and indicator models on their own, at the pins: what a logic
// analyser on the board would show.
#include <gtest/gtest.h>

#include "board.h"

namespace {

using board::Board;
using board::Micros;
using board::Millis;
using board::SimTime;

constexpr uint32_t kRstClk = 0x40020000, kTimer1 = 0x40070000, kPortE = 0x400C8000;

// Edges of one pin, as a logic analyser records them.
struct Trace {
  // The callback keeps a pointer to this object, so a Trace must stay where it was built for as
  // long as the pin can change. The level at the start is not recorded, just changes.
  Trace(board::Port& port, int pin, board::Clock& clock) {
    port.OnChange(pin, [this, &clock](bool level) { edges.push_back({clock.Now(), level}); });
  }
  struct Edge {
    SimTime at;
    bool level;
  };
  std::vector<Edge> edges;
  std::vector<SimTime> Falls() const {
    std::vector<SimTime> v;
    for (const Edge& e : edges)
      if (!e.level) v.push_back(e.at);
    return v;
  }
};

// Bytes as a host reads them from the lines: data sampled at each falling clock edge.
struct FrameReader {
  // PE5 is the PS/2 clock and PE8 the data. Frames are appended without a separator, so readers of
  // the bits split them by elevens. A clock edge made by the host is recorded as well.
  FrameReader(Board& b) : port(b.GetPort('E')) {
    port.OnChange(5, [this](bool level) {
      if (!level) bits.push_back(port.Level(8));
    });
  }
  board::Port& port;
  std::vector<bool> bits;
};

TEST(Ps2KeyboardModel, SendsOddParityFramesAtAKeyboardsClockRate) {
  Board b;
  Trace clock(b.GetPort('E'), 5, b.GetClock());
  FrameReader reader(b);
  b.GetKeyboard().Send({0x1C, 0xF0, 0x1C, 0x00, 0xFF});
  b.GetClock().AdvanceTo(Millis(20));
  ASSERT_EQ(reader.bits.size(), 55u) << "eleven clocks a byte";
  const uint8_t sent[] = {0x1C, 0xF0, 0x1C, 0x00, 0xFF};
  for (int f = 0; f < 5; f++) {
    // Eleven bits per frame: start at 0, data at 1 to 8 with the lowest bit first, parity at 9 and
    // stop at 10.
    const std::vector<bool> frame(reader.bits.begin() + 11 * f, reader.bits.begin() + 11 * f + 11);
    EXPECT_FALSE(frame[0]) << "start bit, frame " << f;
    uint8_t value = 0;
    int ones = 0;
    for (int i = 0; i < 8; i++) {
      value |= static_cast<uint8_t>(frame[1 + i] << i);
      ones += frame[1 + i];
    }
    // The parity bit is counted with the data, and the sum must be odd: 0x1C has three ones and
    // needs parity 0, 0xFF has eight and needs 1.
    ones += frame[9];
    EXPECT_EQ(value, sent[f]) << "frame " << f;
    EXPECT_EQ(ones % 2, 1) << "odd parity, frame " << f;
    EXPECT_TRUE(frame[10]) << "stop bit, frame " << f;
  }
  // Clock period within a frame: 10 to 16.7 kHz.
  const auto falls = clock.Falls();
  // Eleven falls give the ten periods of the first frame. Going further would measure the pause
  // between frames as a clock period.
  for (size_t i = 1; i < 11; i++) {
    const double khz = 1e3 / (static_cast<double>(falls[i] - falls[i - 1]) / board::kTicksPerUs);
    EXPECT_GE(khz, 10.0);
    EXPECT_LE(khz, 16.7);
  }
  EXPECT_TRUE(b.GetPort('E').Level(5)) << "lines released between frames";
  EXPECT_TRUE(b.GetPort('E').Level(8));
}

// A shifted character wraps the key in left shift (0x12), released in the reverse order of
// pressing. For extended keys the 0xE0 prefix comes before the 0xF0 of a break code.
TEST(Ps2KeyboardModel, KeyNamesGiveMakeAndBreakSequences) {
  struct Case {
    const char* name;
    std::vector<uint8_t> make, brk;
  } cases[] = {
      {"a", {0x1C}, {0xF0, 0x1C}},
      {"A", {0x12, 0x1C}, {0xF0, 0x1C, 0xF0, 0x12}},
      {"!", {0x12, 0x16}, {0xF0, 0x16, 0xF0, 0x12}},
      {"ENTER", {0x5A}, {0xF0, 0x5A}},
      {"UP", {0xE0, 0x75}, {0xE0, 0xF0, 0x75}},
      {"KP5", {0x73}, {0xF0, 0x73}},
      {"KPENTER", {0xE0, 0x5A}, {0xE0, 0xF0, 0x5A}},
  };
  for (const Case& c : cases) {
    const board::Ps2Key* k = board::Ps2Keyboard::Find(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(board::Ps2Keyboard::MakeCodes(*k), c.make) << c.name;
    EXPECT_EQ(board::Ps2Keyboard::BreakCodes(*k), c.brk) << c.name;
  }
  EXPECT_EQ(board::Ps2Keyboard::Find("enter"), nullptr) << "key names are in capitals";
  EXPECT_EQ(board::Ps2Keyboard::ForChar('\x01'), nullptr);
}

TEST(Ps2KeyboardModel, WaitsWhileTheHostInhibitsAndResendsAnAbortedFrame) {
  Board b;
  FrameReader reader(b);
  // The host holds the clock low as an output: nothing may be sent.
  b.GetBus().Write(kRstClk + 0x1C, 0xFFFFFFFF, 4);
  b.GetBus().Write(kPortE + 0x0C, (1u << 5) | (1u << 8), 4);  // digital
  b.GetBus().Write(kPortE + 0x18, 3u << 10, 4);               // PE5 output driver on
  b.GetBus().Write(kPortE + 0x04, 1u << 5, 4);                // PE5 output, latch 0
  b.GetKeyboard().Send({0x1C});
  b.GetClock().AdvanceTo(Millis(5));
  // The reader samples on falling clock edges whoever makes them, so the host pulling PE5 low
  // leaves one bit.
  EXPECT_EQ(reader.bits.size(), 1u) << "only the host's own edge";
  reader.bits.clear();
  b.GetBus().Write(kPortE + 0x04, 0, 4);  // let go
  // At 10 to 16.7 kHz, 300 us has room for about five clocks at most, so the frame of eleven
  // cannot be complete when the host pulls the line low again.
  b.GetClock().AdvanceTo(b.GetClock().Now() + Micros(300));
  // Inhibit again half-way through the frame.
  b.GetBus().Write(kPortE + 0x04, 1u << 5, 4);
  b.GetClock().AdvanceTo(b.GetClock().Now() + Millis(1));
  EXPECT_EQ(b.GetKeyboard().FramesAborted(), 1u);
  // Drops the bits of the broken frame, so that the eleven counted below belong to the repeat
  // alone.
  reader.bits.clear();
  b.GetBus().Write(kPortE + 0x04, 0, 4);
  b.GetClock().AdvanceTo(b.GetClock().Now() + Millis(5));
  EXPECT_EQ(b.GetKeyboard().FramesSent(), 1u) << "the whole frame again";
  ASSERT_EQ(reader.bits.size(), 11u);
  uint8_t value = 0;
  for (int i = 0; i < 8; i++) value |= static_cast<uint8_t>(reader.bits[1 + i] << i);
  EXPECT_EQ(value, 0x1C);
}

TEST(Ps2Socket, OnlyThePluggedDeviceIsOnTheLines) {
  Board b;
  EXPECT_EQ(b.Ps2Plugged(), board::Ps2Plug::kKeyboard) << "a keyboard unless told otherwise";
  b.PlugPs2(board::Ps2Plug::kMouse);
  FrameReader reader(b);
  b.GetKeyboard().Send({0x1C});
  b.GetClock().AdvanceTo(Millis(5));
  EXPECT_TRUE(reader.bits.empty());
  // Being plugged in is not enough: Move returns false until the host has enabled reporting.
  EXPECT_FALSE(b.GetMouse().Move(1, 1)) << "a mouse reports only once enabled";
  b.PlugPs2(board::Ps2Plug::kNone);
  EXPECT_TRUE(b.GetPort('E').Level(5)) << "the socket's pull-ups hold an empty socket high";
  EXPECT_TRUE(b.GetPort('E').Level(8));
}

TEST(ButtonsModel, PressPullsThePinLowAndBounces) {
  Board b;
  board::Port& pd = b.GetPort('D');
  Trace select(pd, 2, b.GetClock());
  EXPECT_TRUE(pd.Level(2)) << "released buttons read high";
  // Two bounces spread over 4 ms. Each bounce adds two edges to the settling one, so a press makes
  // five edges and a release five more.
  b.GetButtons().SetBounce(2, Millis(4));
  b.GetButtons().Tap(board::Button::kSelect, Millis(50));
  b.GetClock().AdvanceTo(Millis(100));
  // Down, up, down, up, down (settled at 4 ms); then the release bounces the same way.
  ASSERT_EQ(select.edges.size(), 10u);
  EXPECT_FALSE(select.edges[4].level);
  EXPECT_EQ(select.edges[4].at, Millis(4));
  EXPECT_TRUE(select.edges[9].level);
  // The release begins at 50 ms and settles 4 ms later, like the press.
  EXPECT_EQ(select.edges[9].at, Millis(54));
  EXPECT_EQ(board::Buttons::Find("select"), board::Button::kSelect);
  // Button names are in lower case, unlike the keyboard's key names.
  EXPECT_FALSE(board::Buttons::Find("ENTER"));
}

TEST(EncoderModel, OneFallingEdgeOfAPerDetentWithBGivingTheDirection) {
  Board b;
  board::Port& pa = b.GetPort('A');
  std::vector<bool> b_at_a_fall;
  // Samples B (PA12) at the moment A (PA10) falls, as firmware would on an edge interrupt: high
  // for a positive turn, low for a negative one.
  pa.OnChange(10, [&](bool level) {
    if (!level) b_at_a_fall.push_back(pa.Level(12));
  });
  b.GetEncoder().Turn(3, Millis(20));
  // The second turn is queued behind the first, so the three positive detents come out before the
  // two negative ones and the position ends at 3 - 2 = 1.
  b.GetEncoder().Turn(-2, Millis(20));
  b.GetClock().AdvanceTo(Millis(200));
  EXPECT_EQ(b_at_a_fall, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(b.GetEncoder().Position(), 1);
  EXPECT_FALSE(b.GetEncoder().Busy());
}

TEST(BuzzerModel, TellsClicksFromTones) {
  Board b;
  b.GetBus().Write(kRstClk + 0x1C, 0xFFFFFFFF, 4);
  // PB2 an output: a 250 ms click, then 50 periods of a 1 kHz tone.
  b.GetBus().Write(0x400B0000 + 0x0C, 1u << 2, 4);
  b.GetBus().Write(0x400B0000 + 0x18, 3u << 4, 4);
  b.GetBus().Write(0x400B0000 + 0x04, 1u << 2, 4);
  // Separate set and clear registers change PB2 alone, with no read of the port first.
  auto set = [&](bool high) { b.GetBus().Write(0x400B0000 + (high ? 0x20 : 0x24), 1u << 2, 4); };
  SimTime t = Millis(10);
  b.GetClock().AdvanceTo(t);
  set(true);
  b.GetClock().AdvanceTo(t += Millis(250));
  set(false);
  // The silence that separates the click from the tone; without a gap the pulses could be taken
  // for one sound.
  t += Millis(100);
  for (int i = 0; i < 50; i++) {
    b.GetClock().AdvanceTo(t);
    set(true);
    b.GetClock().AdvanceTo(t += Micros(500));
    set(false);
    t += Micros(500);
  }
  // Silence after the last pulse lets the model close the tone, which the finished flag below
  // depends on.
  b.GetClock().AdvanceTo(t + Millis(100));
  const auto sounds = b.GetBuzzer().Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].pulses, 1u);
  EXPECT_EQ(sounds[0].Length(), Millis(250));
  // One pulse has no period to measure, so a click reports a frequency of 0.
  EXPECT_EQ(sounds[0].frequency_hz, 0.0);
  EXPECT_EQ(sounds[1].pulses, 50u);
  EXPECT_NEAR(sounds[1].frequency_hz, 1000.0, 0.01);
  EXPECT_TRUE(sounds[1].finished);
}

// A timer whose reload interrupt is off (a capture timer with a short
// period) schedules nothing, yet its reload flag reads as the hardware's would.
TEST(TimerModel, ReloadFlagWithoutItsInterruptIsWorkedOutWhenRead) {
  Board b;
  auto W = [&](uint32_t a, uint32_t v) { b.GetBus().Write(a, v, 4); };
  auto R = [&](uint32_t a) { return b.GetBus().Read(a, 4); };
  W(kRstClk + 0x1C, 0xFFFFFFFF);
  W(kRstClk + 0x24, 1u << 24);  // TIMER1 on HCLK (8 MHz)
  W(kTimer1 + 0x08, 7999);      // 1 ms
  W(kTimer1 + 0x0C, 1);
  // UINT64_MAX stands for an empty event queue. The period is 7999 + 1 counts at 8 MHz, 1 ms, and
  // the flag has to be worked out from the elapsed time.
  EXPECT_EQ(b.GetClock().NextEventTime(), UINT64_MAX) << "no reload event queued";
  b.GetClock().AdvanceTo(Millis(1) - Micros(1));
  EXPECT_EQ(R(kTimer1 + 0x54) & 2u, 0u);
  b.GetClock().AdvanceTo(Millis(1));
  EXPECT_EQ(R(kTimer1 + 0x54) & 2u, 2u);
  // Writing zero clears a flag and writing one leaves it, so this clears the reload flag alone.
  W(kTimer1 + 0x54, ~2u);
  b.GetClock().AdvanceTo(Millis(2) - Micros(1));
  EXPECT_EQ(R(kTimer1 + 0x54) & 2u, 0u) << "cleared, and the next reload not yet reached";
  // Jumps over several reloads in one step, with no read of the status between them. The flag is
  // raised, but IRQ 14 stays quiet while its enable bit is off.
  b.GetClock().AdvanceTo(Millis(5));
  EXPECT_FALSE(b.GetNvic().PendingIrqs() & (1u << 14));
  W(kTimer1 + 0x58, 2u);  // the reload interrupt on: the flag passed meanwhile pends it
  EXPECT_TRUE(b.GetNvic().PendingIrqs() & (1u << 14));
}

}  // namespace

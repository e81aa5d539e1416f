// LEDs, the key click and the melodies, as the LED and buzzer models see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "buzzer.h"
#include "buzzer_melody.h"
#include "clk.h"
#include "input_harness.h"
#include "itmr.h"
#include "led.h"
#include "wdt.h"

namespace {

using board::Millis;
using board::SimTime;

// Runs `body` after the clock and tick are set up; the board stays for the checks.
std::unique_ptr<test::ModuleHarness> RunProgram(const std::function<void(board::Board&)>& body,
                                                board::SimTime limit = board::Seconds(60)) {
  auto h = std::make_unique<test::ModuleHarness>(
      [body](board::Board& b) {
        clk_CoreConfig();
        itmr_Init();
        body(b);
      },
      board::FaultSet{}, test::InputVectors());
  EXPECT_TRUE(h->RunToEnd(limit));
  EXPECT_EQ(h->Board().Log().Count(board::AccessIssue::FirmwareError), 0u);
  return h;
}

// The lit LEDs among first..last as a string of their numbers, e.g. "02".
std::string Lit(board::Board& b, int first, int last, SimTime t) {
  std::string s;
  for (int n = first; n <= last; n++)
    if (test::LedAt(b, n, t)) s += static_cast<char>('0' + n);
  return s;
}

TEST(Leds, TwoRunningLights) {
  SimTime start = 0;
  const auto h = RunProgram([&](board::Board& b) {
    led_Init();
    start = b.GetClock().Now();
    while (itmr_GetTick() < 4600) led_Work();
  });
  board::Board& b = h->Board();
  // LEDs 0-3 toggle every 101 ms from all off: the pattern repeats every four steps.
  const char* first[] = {"", "01", "02", "03", "", "01", "02", "03", ""};
  for (int step = 0; step < 9; step++) {
    const SimTime t = start + Millis(50 + 101 * static_cast<uint64_t>(step));
    EXPECT_EQ(Lit(b, 0, 3, t), first[step]) << "first light, step " << step;
  }
  // LEDs 4-7 every 1001 ms: the current one goes high, the next low; after all
  // four are visited exactly one is dark.
  const char* second[] = {"", "4", "45", "456", "567"};
  for (int step = 0; step < 5; step++) {
    const SimTime t = start + Millis(500 + 1001 * static_cast<uint64_t>(step));
    EXPECT_EQ(Lit(b, 4, 7, t), second[step]) << "second light, step " << step;
  }
  // Step times as a person would clock them.
  const auto& h1 = b.GetLeds().History(1);
  ASSERT_GE(h1.size(), 2u);
  EXPECT_NEAR(test::Ms(h1[1].at - h1[0].at), 101, 1.5) << "LED 1 on for one step";
  const auto& h4 = b.GetLeds().History(4);
  ASSERT_GE(h4.size(), 2u);
  EXPECT_NEAR(test::Ms(h4[0].at - start), 1001, 1.5);
}

TEST(Leds, NumbersAbove7ChangeNothing) {
  std::vector<size_t> changes_before, changes_after;
  const auto h = RunProgram([&](board::Board& b) {
    led_Init();
    for (int n = 0; n < 8; n++) changes_before.push_back(b.GetLeds().History(n).size());
    led_Write(8, 1);
    led_Toggle(9);
    led_Write(255, 1);
    for (int n = 0; n < 8; n++) changes_after.push_back(b.GetLeds().History(n).size());
    led_Write(7, 1);
  });
  EXPECT_EQ(changes_before, changes_after);
  EXPECT_TRUE(h->Board().GetLeds().On(7)) << "LED 7 (PB0) answers to its own number";
}

// Drives buzzer_Work for `ms`, calling the scheduled buzzer_On requests on the way.
struct Request {
  uint32_t at_ms;
  uint32_t length;
};
std::vector<board::Buzzer::Sound> Clicks(const std::vector<Request>& requests, uint32_t ms) {
  std::vector<board::Buzzer::Sound> sounds;
  RunProgram([&](board::Board& b) {
    buzzer_Init();
    const uint32_t t0 = itmr_GetTick();
    size_t next = 0;
    while (itmr_GetTick() - t0 < ms) {
      if (next < requests.size() && itmr_GetTick() - t0 >= requests[next].at_ms) buzzer_On(requests[next++].length);
      buzzer_Work();
    }
    sounds = b.GetBuzzer().Sounds();
    EXPECT_EQ(next, requests.size()) << "requests timed after the run's " << ms << " ms never ran";
  });
  return sounds;
}

TEST(Buzzer, AClickLastsALittleOver200ms) {
  const auto sounds = Clicks({{10, 200}}, 600);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].pulses, 1u) << "one steady sound, no tone from the pin";
  EXPECT_GT(test::Ms(sounds[0].Length()), 200.0);
  EXPECT_LT(test::Ms(sounds[0].Length()), 203.0);
}

TEST(Buzzer, TwoRequests50msApartGiveOneSound) {
  const auto sounds = Clicks({{10, 200}, {60, 200}}, 800);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_LT(test::Ms(sounds[0].Length()), 203.0);
}

TEST(Buzzer, ARequestDuringASoundChangesItsLength) {
  const auto sounds = Clicks({{10, 500}, {100, 50}}, 800);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(test::Ms(sounds[0].Length()), 91, 3) << "ends once more than 50 ms have passed since it began";
}

TEST(Buzzer, ANoteOf440HzFor83msIs36Periods) {
  std::vector<board::Buzzer::Sound> sounds;
  RunProgram([&](board::Board& b) {
    buzzer_Init();
    buzz(3, 440, 83);
    itmr_Delay(100);
    sounds = b.GetBuzzer().Sounds();
  });
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].pulses, 36u);
}

// A melody as heard: one sound per note that is not a rest, in order, each
// the score's number of periods; all notes at one pitch ratio to the score
// (in tune with each other); each note followed by silence of 1.3 times its
// length, a rest adding its own pause.
void ExpectPlays(int which, const int32_t* notes, const int32_t* values, int count) {
  std::vector<board::Buzzer::Sound> sounds;
  RunProgram(
      [&](board::Board& b) {
        buzzer_Init();
        wdt_Init();
        sing(which);
        itmr_Delay(100);
        sounds = b.GetBuzzer().Sounds();
        EXPECT_TRUE(b.Resets().empty()) << "the watchdog is fed during the melody";
      },
      board::Seconds(120));
  std::vector<int> played;  // indices of the sounding notes
  for (int i = 0; i < count; i++)
    if (notes[i] > 0) played.push_back(i);
  ASSERT_EQ(sounds.size(), played.size());
  const double ratio0 = sounds[0].frequency_hz / notes[played[0]];
  EXPECT_GT(ratio0, 0.8) << "pitch of the first note against the score";
  EXPECT_LT(ratio0, 1.25);
  for (size_t k = 0; k < played.size(); k++) {
    const int i = played[k];
    const int32_t length = 1000 / values[i];
    EXPECT_EQ(sounds[k].pulses, static_cast<uint32_t>(notes[i] * length / 1000)) << "note " << i;
    EXPECT_NEAR(sounds[k].frequency_hz / notes[i], ratio0, ratio0 * 0.005) << "note " << i << " out of tune";
    if (k + 1 == played.size()) break;
    double pause_ms = 0;
    for (int j = i; j < played[k + 1]; j++) pause_ms += (1000 / values[j]) * 1.3;
    // The silence begins with the tone's last low half-wave.
    const double silent = test::Ms(sounds[k + 1].start - sounds[k].end) - 500.0 / sounds[k].frequency_hz;
    EXPECT_GE(silent, pause_ms - 1) << "after note " << i;
    EXPECT_LE(silent, pause_ms + 2.0 * (played[k + 1] - i) + 1) << "after note " << i;
  }
}

TEST(Melody, Melody1IsPlayedAsWritten) { ExpectPlays(1, melody, tempo, MELODY1_NOTES); }
TEST(Melody, Melody2IsPlayedAsWritten) { ExpectPlays(2, underworld_melody, underworld_tempo, MELODY2_NOTES); }

// The score itself: the note counts, note values and ranges the tunes are written for.
struct Score {
  const char* what;
  const int32_t* notes;
  const int32_t* values;
  int count;
  std::vector<int32_t> allowed_values;
  int32_t lowest, highest;  // Hz
};

TEST(Melody, ScoresKeepTheirRangesAndNoteValues) {
  const Score scores[] = {
      {"melody 1", melody, tempo, MELODY1_NOTES, {9, 12}, 330, 880},
      {"melody 2", underworld_melody, underworld_tempo, MELODY2_NOTES, {3, 6, 10, 12, 18}, 73, 262},
  };
  for (const Score& s : scores) {
    int32_t lo = 1 << 30, hi = 0;
    for (int i = 0; i < s.count; i++) {
      EXPECT_NE(std::find(s.allowed_values.begin(), s.allowed_values.end(), s.values[i]), s.allowed_values.end())
          << s.what << " note " << i;
      if (s.notes[i] == 0) continue;
      lo = std::min(lo, s.notes[i]);
      hi = std::max(hi, s.notes[i]);
      // An equal-tempered note (A4 = 440 Hz) rounded to whole hertz; F#2 is 93.
      const double semitones = std::round(12 * std::log2(s.notes[i] / 440.0));
      const long tempered = std::lround(440.0 * std::exp2(semitones / 12));
      EXPECT_EQ(s.notes[i], semitones == -27 ? 93 : tempered) << s.what << " note " << i;
    }
    EXPECT_EQ(lo, s.lowest) << s.what;
    EXPECT_EQ(hi, s.highest) << s.what;
  }
}

}  // namespace

/*
 * Adds the expect-buzzer command, which counts the sounds begun since its previous use and can
 * check how long each lasted. It first runs the session until the last sound has finished, because
 * only then are the count and lengths settled. A shared time mark carries the start of the
 * interval from one call to the next.
 */
#include "buzzer_commands.h"

#include <charconv>
#include <memory>

#include "catalogue/quote.h"

namespace board {

namespace {
constexpr SimTime kQuietLimit = Seconds(5);
constexpr SimTime kPoll = Millis(1);
constexpr const char* kBuzzerUsage = "expect-buzzer N [MIN MAX]";

std::optional<int> ParseCount(const std::string& s) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be used up: for "3x" parsing stops at the x and the count is refused.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

std::string CheckMinMax(Session*, const Words& a) {
  // Two arguments mean a MIN without its MAX, which the optional arguments alone would let
  // through.
  if (a.size() == 2) return std::string("expected: ") + kBuzzerUsage;
  if (a.size() == 3 && *ParseDuration(a[1]) > *ParseDuration(a[2])) return "MIN " + a[1] + " is longer than MAX " + a[2];
  return {};
}

bool Quiet(Board& b) {
  const auto sounds = b.GetBuzzer().Sounds();
  // Looks at the latest sound only; an empty list also counts as quiet.
  return sounds.empty() || sounds.back().finished;
}

// Sounds that began at or after `from`, once the buzzer has gone quiet.
std::string ExpectSounds(ScenarioRunner& r, const std::vector<std::string>& a, SimTime from) {
  Session& s = r.GetSession();
  const SimTime end = s.Now() + kQuietLimit;
  while (!Quiet(s.GetBoard())) {
    // The limit counts from the start of this wait, not from the start of the sound.
    if (s.Now() >= end) return "the buzzer is still sounding after " + FormatTime(kQuietLimit);
    if (!s.RunFor(kPoll)) return {};  // the session's stop reason is reported by the runner
  }
  std::vector<Buzzer::Sound> sounds;
  // A sound that began before `from` is left out even if it ended after it.
  for (const Buzzer::Sound& snd : s.GetBoard().GetBuzzer().Sounds())
    if (snd.start >= from) sounds.push_back(snd);
  std::string seen;
  for (const Buzzer::Sound& snd : sounds)
    seen += (seen.empty() ? "" : ", ") + FormatTime(snd.Length()) + " at " + FormatTime(snd.start);
  const std::string what = std::to_string(sounds.size()) + " sound(s) since " + FormatTime(from) +
                           (seen.empty() ? "" : ": " + seen);
  // The count is judged before the lengths, so a wrong number of sounds is reported without the
  // MIN and MAX text.
  if (sounds.size() != static_cast<size_t>(*ParseCount(a[0]))) return what;
  if (a.size() == 3)
    for (const Buzzer::Sound& snd : sounds)
      if (snd.Length() < *ParseDuration(a[1]) || snd.Length() > *ParseDuration(a[2]))
        return what + "; expected each to last " + a[1] + " to " + a[2];
  return {};
}
}  // namespace

void AddBuzzerCommands(ScenarioRunner& runner) {
  auto mark = std::make_shared<SimTime>(0);
  runner.Add(Action{.name = "expect-buzzer",
                    .args = {CustomArg(ArgKind::kInt, "N",
                                       [](std::string_view v) {
                                         if (ParseCount(std::string(v))) return std::string();
                                         return "sound count " + Quote(v) + " is not a whole number of 0 or more";
                                       }),
                             DurationArg("MIN").Opt(), DurationArg("MAX").Opt()},
                    .help = "N sounds began since the last expect-buzzer line (or the start), each lasting\n"
                            "MIN to MAX (the key click: 200ms 210ms); waits until the buzzer is quiet",
                    .check = CheckMinMax,
                    .run = [mark](ScenarioRunner& r, const Words& a) {
                      // The old mark is used before it moves to the current time. It moves on
                      // failure too, so the next call judges only later sounds.
                      std::string result = ExpectSounds(r, a, *mark);
                      *mark = r.GetSession().Now();
                      return result;
                    },
                    .usage = kBuzzerUsage});
}

}  // namespace board

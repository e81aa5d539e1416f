/*
 * Lets a scenario send ARINC 429 words to the board and check what its transmit channels send.
 * Subscriptions made in AddArincCommands queue each transmitted word per channel, and expect-arinc
 * takes words from the front of that queue, running the session while it is empty. The blink check
 * uses a second list of word start times, filled only while it runs, and compares it with the
 * LED's turn-ons. The queues and lists are shared between the subscriptions and the commands.
 */
#include "arinc_commands.h"

#include "catalogue/quote.h"
#include "input_commands.h"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>

#include "models/arinc429_line.h"

namespace board {

namespace {
constexpr SimTime kExpectTimeout = Seconds(1);
constexpr SimTime kPoll = Millis(1);
// Beyond this the oldest word is dropped, which bounds memory when a scenario never checks a
// channel.
constexpr size_t kKeptWords = 4096;  // per channel, of those no expect-arinc took yet
constexpr size_t kShownWords = 6;
constexpr const char* kChannels = "3, 4 (the board's ARINC 429 channels)";
constexpr const char* kWordForms = "0x and up to 8 hex digits (0x000000F0) or a decimal number up to 4294967295";

std::string Hex(uint32_t w) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%08X", w);
  return s;
}

// Word times matter to the microsecond.
std::string At(SimTime t) {
  char s[32];
  std::snprintf(s, sizeof s, "%.6f s", static_cast<double>(t) / kTicksPerSecond);
  return s;
}

// Has to match the PartName the connector was registered under, such as arinc3; otherwise
// Connector finds nothing.
std::string ConnectorOf(int ch) { return "arinc" + std::to_string(ch); }

// Gives empty text for a good word. The commands dereference ParseArincWord's result without a
// test, so this check has to accept exactly what that function parses.
std::string CheckWord(std::string_view s) {
  return ParseArincWord(std::string(s)) ? std::string()
                                         : "ARINC word " + Quote(s) + " is not a 32-bit number; accepted: " + kWordForms;
}

Arg ChannelArg() {
  return CustomArg(ArgKind::kEnum, "CH", [](std::string_view s) {
    return ParseArincChannel(std::string(s)) ? std::string()
                                             : "unknown ARINC channel " + Quote(s) + "; accepted: " + kChannels;
  });
}

// Words each transmit line carried that no expect-arinc took yet, and
// while a blink check runs, when each word began.
struct ArincSeen {
  std::map<int, std::deque<Arinc429Word>> words;
  // Start times gather only while `timing` is set, whereas `words` fills all the time.
  std::map<int, std::vector<SimTime>> starts;
  bool timing = false;
};

Arinc429Connector* Connector(ScenarioRunner& r, int ch) {
  return r.GetSession().GetBoard().Find<Arinc429Connector>(ConnectorOf(ch));
}

std::string Listed(const std::deque<Arinc429Word>& words) {
  if (words.empty()) return "nothing";
  std::string s;
  // Only the latest words are listed: with 8 queued, from is 2, and the text is "... " followed by
  // the last six.
  const size_t from = words.size() > kShownWords ? words.size() - kShownWords : 0;
  if (from) s = "... ";
  for (size_t i = from; i < words.size(); i++)
    s += (i > from ? ", " : "") + Hex(words[i].bits) + " at " + At(words[i].start);
  return s;
}

// Words queued before the call count as well, so a word sent between two commands is not missed.
// With "nothing", any such word fails the check at once.
std::string ExpectWord(ScenarioRunner& r, ArincSeen& seen, int ch, const std::string& what, SimTime timeout) {
  Session& s = r.GetSession();
  auto& words = seen.words[ch];
  const SimTime end = s.Now() + timeout;
  if (what == "nothing") {
    // Runs in steps of at most 1 ms and stops at the first word. The last step is cut to the time
    // left, so the wait does not ask for more than the timeout.
    while (words.empty() && s.Now() < end)
      if (!s.RunFor(std::min(kPoll, end - s.Now()))) return {};
    if (words.empty()) return {};
    const std::string got = Listed(words);
    // The reported words are dropped, so the next expect-arinc on this channel does not meet them
    // again.
    words.clear();
    return "transmit channel " + std::to_string(ch) + " sent " + got;
  }
  const uint32_t want = *ParseArincWord(what);
  while (words.empty()) {
    // The deadline is looked at only while the queue is empty, so a word that arrives in the final
    // step is still accepted.
    if (s.Now() >= end)
      return "transmit channel " + std::to_string(ch) + " sent nothing within " + FormatTime(timeout) + ", not " +
             Hex(want);
    if (!s.RunFor(std::min(kPoll, end - s.Now()))) return {};
  }
  const Arinc429Word got = words.front();
  // The word is taken before it is compared: a mismatch uses it up too, and the next check sees
  // the word after it.
  words.pop_front();
  if (got.bits == want) return {};
  return "transmit channel " + std::to_string(ch) + " sent " + Hex(got.bits) + " at " + At(got.start) +
         ", not " + Hex(want);
}

std::string ExpectBlinks(ScenarioRunner& r, ArincSeen& seen, int ch, int led, SimTime span) {
  Session& s = r.GetSession();
  // The reference stays valid while the subscription adds entries for the other channel, since
  // std::map does not move its elements.
  std::vector<SimTime>& starts = seen.starts[ch];
  starts.clear();
  seen.timing = true;
  const SimTime from = s.Now(), end = from + span;
  // LED turn-ons, gathered as the run goes (the model keeps only its recent changes).
  std::vector<SimTime> lit;
  // `looked` marks how far the LED history has been read. A turn-on at 10.4 ms is added by the
  // step that ends at 11 ms and skipped by the next, where looked is already 11 ms, even if the
  // history still lists it.
  SimTime looked = from;
  const Leds& leds = s.GetBoard().GetLeds();
  bool ok = true;
  while (s.Now() < end && ok) {
    ok = s.RunFor(std::min(kPoll, end - s.Now()));
    for (const Leds::Change& c : leds.History(led))
      if (c.on && c.at > looked) lit.push_back(c.at);
    looked = s.Now();
  }
  // Cleared ahead of all the returns below, so the subscription stops adding start times whatever
  // the outcome.
  seen.timing = false;
  if (!ok) return {};
  // Words whose first bit went out inside the span.
  std::erase_if(starts, [from](SimTime t) { return t < from; });
  if (starts.size() < 2)
    return "transmit channel " + std::to_string(ch) + " sent " + std::to_string(starts.size()) + " word(s) in " +
           FormatTime(span) + "; at least 2 are needed to see a cycle";
  // Each gap runs from just after one word's start up to and including the next. With words at 10,
  // 20 and 30 ms and turn-ons at 12, 20 and 25 ms, the first gap holds two and fails. Turn-ons
  // before the first word or after the last fall in no gap and are not judged.
  for (size_t i = 0; i + 1 < starts.size(); i++) {
    size_t n = 0;
    for (SimTime t : lit)
      if (t > starts[i] && t <= starts[i + 1]) n++;
    if (n != 1)
      return "LED " + std::to_string(led) + " lit " + std::to_string(n) + " times between the words of channel " +
             std::to_string(ch) + " sent at " + At(starts[i]) + " and " + At(starts[i + 1]) +
             " (" + std::to_string(starts.size()) + " words, " + std::to_string(lit.size()) + " turn-ons in all)";
  }
  return {};
}
}  // namespace

std::optional<int> ParseArincChannel(const std::string& s) {
  if (s == "3") return 3;
  if (s == "4") return 4;
  return std::nullopt;
}

std::optional<uint32_t> ParseArincWord(const std::string& s) {
  // A bare 0x is too short to count as hex; it is then read as decimal and refused at the x.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const std::string digits = hex ? s.substr(2) : s;
  // The length limits keep the sum below from overflowing: ten decimal digits give at most
  // 9999999999, which fits in 64 bits. 4294967296 therefore passes here and is refused by the
  // range test at the end.
  if (digits.empty() || (hex && digits.size() > 8) || (!hex && digits.size() > 10)) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(v);
}

void AddArincCommands(ScenarioRunner& runner) {
  // Held jointly by the subscriptions and the two expect commands, so it outlives this function
  // for as long as one of them remains.
  auto seen = std::make_shared<ArincSeen>();
  // Listening starts when the commands are added, so words sent before the first expect-arinc are
  // queued. A channel without a connector is skipped.
  for (int ch : {3, 4})
    if (Arinc429Connector* conn = Connector(runner, ch))
      runner.Hold(conn->SubscribeTransmit([seen, ch](const Arinc429Word& w) {
        if (seen->timing) seen->starts[ch].push_back(w.start);
        auto& words = seen->words[ch];
        words.push_back(w);
        if (words.size() > kKeptWords) words.pop_front();
      }));

  runner.Add(Action{.name = "arinc-send",
                    .args = {ChannelArg(), CustomArg(ArgKind::kWord, "WORD", CheckWord)},
                    .help = "a tester sends WORD on receive channel CH's line (3 or 4; 100 kHz, the 32 bits\n"
                            "as given, parity included)",
                    .run = [](ScenarioRunner& r, const Words& a) {
                              // Both dereferences rely on the argument checks having passed. The
                              // word goes out as given; no parity is worked out here.
                              Connector(r, *ParseArincChannel(a[0]))->Send(*ParseArincWord(a[1]));
                              return std::string();
                            }});
  runner.Add(Action{
      .name = "expect-arinc",
      .args = {ChannelArg(),
               CustomArg(ArgKind::kWord, "WORD|nothing",
                         [](std::string_view v) { return v == "nothing" ? std::string() : CheckWord(v); }),
               DurationArg("TIMEOUT").Opt()},
      .help = "the next word transmit channel CH sent (since the last expect-arinc on CH) is\n"
              "WORD, its 32 bits on the line with the parity bit the channel set; waits up to\n"
              "TIMEOUT (default 1s) for a word\n"
              "nothing: channel CH sends no word from the last expect-arinc on CH through TIMEOUT (1s)",
      .run = [seen](ScenarioRunner& r, const Words& a) {
                                const SimTime timeout = a.size() == 3 ? *ParseDuration(a[2]) : kExpectTimeout;
                                return ExpectWord(r, *seen, *ParseArincChannel(a[0]), a[1], timeout);
                              }});
  Arg led = LedArg();
  led.placeholder = "LED";
  runner.Add(Action{.name = "expect-arinc-blinks",
                    .args = {ChannelArg(), led, DurationArg()},
                    .help = "over TIME, channel CH sends at least two words and LED N lights exactly once\n"
                            "between each word and the next (arincloop's cycle LED is 3)",
                    .run = [seen](ScenarioRunner& r, const Words& a) {
                // The LED number is read from the argument's first character: "3" gives 3.
                return ExpectBlinks(r, *seen, *ParseArincChannel(a[0]), a[1][0] - '0', *ParseDuration(a[2]));
              }});
}

}  // namespace board

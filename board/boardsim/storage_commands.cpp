/*
 * Registers the scenario command that takes the SD card out of the board's socket or puts it back:
 * one function checks the words, the other acts on the card model and answers with an empty string
 * on success or a line saying what went wrong.
 */
#include "storage_commands.h"

#include "models/sd_card.h"

namespace board {

void AddStorageCommands(ScenarioRunner& runner) {
  constexpr const char* kUsage = "card eject|insert";
  runner.Add("card", {kUsage,
                      [](const std::vector<std::string>& a) -> std::string {
                        if (a.size() != 1 || (a[0] != "eject" && a[0] != "insert"))
                          return std::string("expected: ") + kUsage;
                        return {};
                      },
                      [](ScenarioRunner& r, const std::vector<std::string>& a) -> std::string {
                        SdCard& card = r.GetSession().GetBoard().Get<SdCard>();
                        if (a[0] == "eject") {
                          card.Eject();
                          return {};
                        }
                        // Insert gives no result that is used here, so whether a card is really in
                        // is read back through Present afterwards.
                        card.Insert();
                        if (!card.Present()) return "no card image to insert; start boardsim with --sd FILE or --state DIR";
                        return {};
                      }});
}

}  // namespace board

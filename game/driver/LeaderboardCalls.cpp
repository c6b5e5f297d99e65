// The calls of the leaderboard and the display-name popup.
#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/platform/UI.h"
#include "game/screens/DisplayNamePopup.h"
#include "game/screens/LeaderBoardPopup.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

// ["Name"]: types the name into the popup's field and confirms it.
std::string SubmitDisplayName(const json& args, json&) {
  const std::string name = args.at(0).get<std::string>();
  return Guarded([name] {
    DisplayNamePopup* popup = DisplayNamePopup::Instance();
    if (popup->inputField) popup->inputField->text(name);
    popup->OnClikDisplayName();
  });
}

// ["Name"]: puts the focus in the popup's field and types the name there,
// as a player does before confirming (nothing is sent).
std::string TypeDisplayName(const json& args, json&) {
  const std::string name = args.at(0).get<std::string>();
  return Guarded([name] {
    DisplayNamePopup* popup = DisplayNamePopup::Instance();
    if (!popup->inputField) return;
    popup->inputField->Focus();
    popup->inputField->text("");
    popup->inputField->Type(name);
  });
}

}  // namespace

void AddLeaderboardRows(Registry& registry) {
  registry.AddCalls({
      GuardedCall("LeaderBoardPopup.Open", [] { LeaderBoardPopup::Instance()->Open(); }),
      GuardedCall("DisplayNamePopup.Open", [] { DisplayNamePopup::Instance()->Open(); }),
      {"DisplayNamePopup.Submit", SubmitDisplayName},
      {"DisplayNamePopup.Type", TypeDisplayName},
  });
}

}  // namespace chroma::driver

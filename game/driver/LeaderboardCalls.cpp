// The calls of the leaderboard and the display-name popup, and the
// leaderboard's part of the state line: what the open popup shows, the
// player's own line and the rows on screen (rank, name, score, flag, own-row
// marker), as drawn.
#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/platform/UI.h"
#include "game/screens/DisplayNamePopup.h"
#include "game/screens/LeaderBoardCell.h"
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

// The flag's sprite name while its image is shown, else null.
json FlagOf(const Image* flag) {
  if (!Shown(flag) || !flag->sprite) return nullptr;
  return flag->sprite->name();
}

std::string TextOf(const Text* t) { return t ? t->text : std::string(); }

void LeaderboardState(json& part) {
  part = json::object();
  const bool exists = BaseUI<LeaderBoardPopup>::HasInstance();
  LeaderBoardPopup* popup = exists ? LeaderBoardPopup::Instance() : nullptr;
  part["shown"] = popup && Shown(popup->gameObject());
  if (!part["shown"].get<bool>()) return;
  part["entries"] = popup->leaderBoardList.size();
  part["empty"] = Shown(popup->objEmpty);
  part["own"] = {{"rank", TextOf(popup->textUserRank)},
                 {"name", TextOf(popup->textUserID)},
                 {"score", TextOf(popup->textUserScore)},
                 {"flag", FlagOf(popup->imageCountry)}};
  json rows = json::array();
  if (popup->scrollView)
    for (SceneObject* o : popup->scrollView->shownCells()) {
      auto* cell = o->GetComponent<LeaderBoardCell>();
      if (!cell) continue;
      rows.push_back({{"rank", TextOf(cell->textRank)},
                      {"name", TextOf(cell->textID)},
                      {"score", TextOf(cell->textScore)},
                      {"flag", FlagOf(cell->imageCountry)},
                      {"own", Shown(cell->objPlayer)},
                      {"ranker", Shown(cell->objRanker)}});
    }
  part["rows"] = std::move(rows);
}

}  // namespace

void AddLeaderboardRows(Registry& registry) {
  registry.AddCalls({
      GuardedCall("LeaderBoardPopup.Open", [] { LeaderBoardPopup::Instance()->Open(); }),
      GuardedCall("DisplayNamePopup.Open", [] { DisplayNamePopup::Instance()->Open(); }),
      {"DisplayNamePopup.Submit", SubmitDisplayName},
      {"DisplayNamePopup.Type", TypeDisplayName},
  });
  registry.AddStates({{"leaderboard", LeaderboardState}});
}

}  // namespace chroma::driver

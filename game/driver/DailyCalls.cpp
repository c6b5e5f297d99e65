// The daily screens' calls (the missions screen with its cells, the
// daily-reward calendar) and their parts of the state line: dailyMission and
// dailyReward, each null while its screen is not shown.
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"

#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/platform/UI.h"
#include "game/screens/DailyMissionPopup.h"
#include "game/screens/DailyRewardPopup.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

const char* KindName(eDailyMissionType type) {
  switch (type) {
    case eDailyMissionType::PlayCount: return "PlayCount";
    case eDailyMissionType::Score: return "Score";
    case eDailyMissionType::Fever: return "Fever";
    case eDailyMissionType::Ad: return "Ad";
    case eDailyMissionType::DailyCheck: return "DailyCheck";
    case eDailyMissionType::All: return "All";
  }
  return "";
}

std::string TextOf(const Text* t) { return t ? t->text : std::string(); }

// [index]: an operation on the mission cell of that index; the cells exist
// from the screen's first opening on.
CallRow OnMissionCell(std::string name, void (DailyMissionCell::*op)()) {
  return IntCall(std::move(name), [op](int index) -> std::string {
    DailyMissionPopup* popup = BaseUI<DailyMissionPopup>::HasInstance() ? DailyMissionPopup::Instance() : nullptr;
    if (!popup || !popup->isInit) return "the missions screen has not been opened yet";
    if (index < 0 || index >= static_cast<int>(popup->listMission.size()))
      return "no mission cell " + std::to_string(index);
    DailyMissionCell* cell = popup->listMission[static_cast<size_t>(index)];
    return Guarded([cell, op] { (cell->*op)(); });
  });
}

// [{"Day": [1,0,...], "AD": [1,0,...], "hoursAgo": 26}]: the player's
// calendar progress as a returning player's, its last claim the given hours
// before the server clock (the backend keeps its own record).
std::string SetRewardProgress(const json& args, json&) {
  if (!args.is_array() || args.size() != 1 || !args[0].is_object())
    return "\"DataManager.userDailyRewardData\" takes one object {\"Day\", \"AD\", \"hoursAgo\"}";
  const json& a = args[0];
  auto& progress = DataManager::Instance()->userDailyRewardData;
  progress.Day = a.at("Day").get<std::vector<int32_t>>();
  progress.AD = a.at("AD").get<std::vector<int32_t>>();
  const double hours = a.at("hoursAgo").get<double>();
  progress.Time = TimeManager::Instance()->currentTime() -
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double, std::ratio<3600>>(hours));
  return {};
}

// What a mission row shows: the progress text and bar, the reward or the ad
// mark, the claim button, and the stamp (static, or animated just now).
json MissionCellState(const DailyMissionCell& c) {
  const bool stamp = Shown(c.objConfirm), stampTween = Shown(c.objConfirmTween);
  const bool claimButton = Shown(c.objClaim);
  return {
      {"kind", KindName(c.missionType)},
      {"text", TextOf(c.textMission)},
      {"progress", TextOf(c.textMissionCount)},
      {"value", c.sliderMission ? static_cast<int>(c.sliderMission->value()) : 0},
      {"target", DailyMissionCell::Target(c.missionType)},
      {"reward", Shown(c.textCoin) ? json(TextOf(c.textCoin)) : json(nullptr)},
      {"ad", Shown(c.objAd)},
      {"claimButton", claimButton},
      {"claimable", claimButton && !stamp && !stampTween},
      {"claimed", stamp || stampTween},
      {"stamp", stampTween ? "animated" : stamp ? "static" : "none"},
  };
}

void DailyMissionState(json& out) {
  out = nullptr;
  if (!BaseUI<DailyMissionPopup>::HasInstance()) return;
  DailyMissionPopup* popup = DailyMissionPopup::Instance();
  if (!Shown(popup)) return;
  json cells = json::array();
  for (const DailyMissionCell* c : popup->listMission) cells.push_back(MissionCellState(*c));
  out = {{"cells", cells}};
}

// What a calendar day shows: caption, amounts, the bonus icon's kind, the
// claimed marks (static or animated) and today's markers.
json RewardCellState(const DailyRewardCell& c) {
  const bool feverIcon = c.imageIconAd && c.imageIconAd->sprite &&
                         c.imageIconAd->sprite->name() == DailyRewardCell::FEVER_ICON;
  return {
      {"day", c.day},
      {"caption", TextOf(c.textDay)},
      {"kind", feverIcon ? "FeverTicket" : "Coin"},
      {"amount", TextOf(c.textValue)},
      {"bonus", TextOf(c.textValue2)},
      {"claimed", Shown(c.objClaim) || Shown(c.objClaimTween)},
      {"claimAnimated", Shown(c.objClaimTween)},
      {"bonusClaimed", Shown(c.objAdClaim) || Shown(c.objAdClaimTween)},
      {"bonusAnimated", Shown(c.objAdClaimTween)},
      {"today", Shown(c.objToday)},
      {"bonusToday", Shown(c.objAdToday)},
  };
}

void DailyRewardState(json& out) {
  out = nullptr;
  if (!BaseUI<DailyRewardPopup>::HasInstance()) return;
  DailyRewardPopup* popup = DailyRewardPopup::Instance();
  if (!Shown(popup)) return;
  json cells = json::array();
  for (const DailyRewardCell* c : popup->listCell) cells.push_back(RewardCellState(*c));
  const char* look = Shown(popup->objClaim) ? "reward" : Shown(popup->objAdClaim) ? "ad" : "none";
  out = {{"claim", look}, {"cells", cells}};
}

}  // namespace

void AddDailyRows(Registry& registry) {
  registry.AddCalls({
      GuardedCall("DailyMissionPopup.Open", [] { DailyMissionPopup::Instance()->Open(); }),
      GuardedCall("DailyMissionPopup.Close", [] { DailyMissionPopup::Instance()->Close(); }),
      OnMissionCell("DailyMissionCell.OnClickMissionClear", &DailyMissionCell::OnClickMissionClear),
      OnMissionCell("DailyMissionCell.AdSuccess", &DailyMissionCell::AdSuccess),
      GuardedCall("DailyRewardPopup.Open", [] { DailyRewardPopup::Instance()->Open(); }),
      GuardedCall("DailyRewardPopup.Close", [] { DailyRewardPopup::Instance()->Close(); }),
      GuardedCall("DailyRewardPopup.OnClickReward", [] { DailyRewardPopup::Instance()->OnClickReward(); }),
      {"DataManager.userDailyRewardData", SetRewardProgress},
  });
  registry.AddStates({
      {"dailyMission", DailyMissionState},
      {"dailyReward", DailyRewardState},
  });
}

}  // namespace chroma::driver

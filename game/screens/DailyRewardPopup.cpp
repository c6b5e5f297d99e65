/*
 * Builds the calendar's cells, redraws them from the player's progress at each Open, and sends
 * whichever claim is next when the button is pressed. Initialize has to fill listCell before Open
 * pairs it with dailyRewardDic by position. A refused claim comes back to RefusalShown; a granted
 * one arrives as EventDailyReward, on which the popup updates its button while the cells animate
 * themselves.
 */
#include "game/ads/PayoutNotice.h"
#include "game/screens/DailyRewardPopup.h"

#include <string>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Engine.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"

namespace chroma {

namespace {
// A claim's success shows through the reward event; a refusal says why.
void RefusalShown(const ServerManager::Outcome<protocol::ResponeDailyReward>& claimed) {
  if (!claimed.ok()) ShowPayoutRefused(claimed.why, claimed.coin, claimed.feverTicket);
}
}  // namespace

namespace {

// Entry i of a progress list is 1; a list shorter than the calendar reads 0.
bool Marked(const std::vector<int32_t>& list, size_t i) { return i < list.size() && list[i] == 1; }

}  // namespace

void DailyRewardPopup::Awake() {
  BaseUI::Awake();
  GameEventManager::Instance()->EventDailyReward.Subscribe(this, &DailyRewardPopup::OnEventDailyReward);
}

void DailyRewardPopup::OnDestroy() {
  GameEventManager::Instance()->EventDailyReward.Unsubscribe(this, &DailyRewardPopup::OnEventDailyReward);
  BaseUI::OnDestroy();
}

void DailyRewardPopup::Initialize() {
  BaseUI::Initialize();
  listCell.clear();
  const size_t days = DataManager::Instance()->dailyRewardDic.size();
  for (size_t i = 0; i < days; ++i) {
    SceneObject* copy = prefabCell ? Engine::Get().Instantiate(*prefabCell, grid) : nullptr;
    DailyRewardCell* made = copy ? copy->GetComponent<DailyRewardCell>() : nullptr;
    if (!made) {
      Debug::LogError("DailyRewardPopup cannot make the cell of calendar day " + std::to_string(i));
      // Stops instead of skipping, since cells and days are matched by position: without cell 2,
      // cell 3 would take its place and show day 2.
      break;
    }
    // Named after its position, so that a path finds it.
    copy->name(copy->name() + std::to_string(i));
    listCell.push_back(made);
  }
}

bool DailyRewardPopup::IsNewCycle() {
  DataManager* dm = DataManager::Instance();
  const size_t days = dm->dailyRewardDic.size();
  // An empty calendar would pass the loop below as finished. The second test keeps a calendar
  // completed today on show with all its marks; it reads as new only once another reward can be
  // claimed.
  if (days == 0 || !dm->CheckDailyReward()) return false;
  for (size_t i = 0; i < days; ++i)
    if (!Marked(dm->userDailyRewardData.Day, i)) return false;
  return true;
}

void DailyRewardPopup::Open() {
  BaseUI::Open();
  DataManager* dm = DataManager::Instance();
  const auto& progress = dm->userDailyRewardData;
  // A finished calendar on a new day shows as the fresh one the next claim
  // starts, rather than as every day claimed.
  const bool fresh = IsNewCycle();
  size_t i = 0;
  for (const auto& [key, record] : dm->dailyRewardDic) {
    // Initialize may have stopped early and left fewer cells than days.
    if (i >= listCell.size()) break;
    const bool isDay = !fresh && Marked(progress.Day, i);
    const bool isAd = !fresh && Marked(progress.AD, i);
    listCell[i]->Init(record, isDay, isAd);
    ++i;
  }
  RefreshClaimLooks();
}

void DailyRewardPopup::OnLocalizeEvent() {
  for (DailyRewardCell* c : listCell) c->SetDayText();
}

void DailyRewardPopup::RefreshClaimLooks() {
  DataManager* dm = DataManager::Instance();
  ExtendMethod::SetActive(objClaim, dm->CheckDailyReward());
  ExtendMethod::SetActive(objAdClaim, dm->CheckDailyRewardAD());
}

void DailyRewardPopup::OnClickReward() {
  DataManager* dm = DataManager::Instance();
  // Asks the profile again at the press and tries the plain reward first, so the bonus ad is
  // offered only when no plain claim is open.
  if (dm->CheckDailyReward()) {
    ServerManager::Instance()->SendDailyReward(false, {}, RefusalShown);
    AnalyticsManager::Instance()->Log("DailyCheck");
  } else if (dm->CheckDailyRewardAD()) {
    AnalyticsManager::Instance()->Log("DailyCheckAD");
    // The callback captures nothing and goes through the ServerManager instance, so the claim is
    // sent even if the popup has gone while the ad ran.
    AdsManager::Instance()->OpenRewardAd(
        protocol::AdPlacement::DailyReward,
        [](const std::string& view) { ServerManager::Instance()->SendDailyReward(true, view, RefusalShown); }, nullptr);
  } else {
    GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation(TERM_ALL_CLAIMED));
  }
}

// Ignores the event's day and kind and reads the profile again, so the profile must already hold
// the claim when the event is raised.
void DailyRewardPopup::OnEventDailyReward(int, bool) { RefreshClaimLooks(); }

}  // namespace chroma

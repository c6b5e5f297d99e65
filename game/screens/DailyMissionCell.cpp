/*
 * Draws one mission from the profile and turns a tap into a claim request. Init fixes the kind,
 * and with it the target, the reward text and the slider's range; Refresh then redraws progress
 * and marks from DataManager, the state the cells share. A tap sends the claim straight away or,
 * for an Ad mission short of its target, after a rewarded ad. Sending changes nothing on the cell:
 * the answer goes to ConfirmMission, and the cell moves on when EventDailyMissionClear arrives.
 */
#include "game/ads/RewardConfirmPopup.h"
#include "game/ads/PayoutNotice.h"
#include "game/screens/DailyMissionCell.h"

#include <algorithm>
#include <string>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Localization.h"

namespace chroma {

namespace {
// The claim's answer: the coins it paid, or why not.
void ConfirmMission(const ServerManager::Outcome<protocol::ResponseDailyMissionClear>& paid) {
  if (paid.ok())
    RewardConfirmPopup::Instance()->Open(eItemPriceType::Coin, paid.record->RewardCoin);
  else
    ShowPayoutRefused(paid.why, paid.coin, paid.feverTicket);
}
}  // namespace

namespace {

// Also the All mission's target. ClaimedCount casts 0 to 4 to kinds and ClaimFlag uses them as
// list positions, so the enum's order must stay that of the profile's MissionClear.
constexpr int kClaimKinds = 5;  // PlayCount .. DailyCheck have a claim flag each

// The claim flag of a kind PlayCount .. DailyCheck; 0 when the profile has no
// mission record or a shorter list.
int ClaimFlag(eDailyMissionType type) {
  const auto& mission = DataManager::Instance()->dailyMission;
  if (!mission) return 0;
  // Unsigned, so the single size check below also turns away a negative kind, which would wrap to
  // a huge index.
  const auto i = static_cast<size_t>(type);
  return i < mission->MissionClear.size() ? mission->MissionClear[i] : 0;
}

// Counts the flags that are set instead of adding their values: 1, 0, 1, 1, 0 gives 3, and a flag
// above 1 would still count once.
int ClaimedCount() {
  int sum = 0;
  for (int i = 0; i < kClaimKinds; ++i) sum += ClaimFlag(static_cast<eDailyMissionType>(i)) != 0 ? 1 : 0;
  return sum;
}

// The index goes into the term before the lookup: 3 asks for the translation of
// "name_daily_mission_3".
std::string MissionText(int index) {
  return Localization::Get().GetTranslation(
      ExtendMethod::SetParameter(DailyMissionCell::TERM_MISSION_FORMAT, "0", std::to_string(index)));
}

}  // namespace

int DailyMissionCell::Target(eDailyMissionType type) {
  switch (type) {
    case eDailyMissionType::PlayCount: return DataManager::MISSION_PLAY_MAX;
    case eDailyMissionType::Score: return DataManager::MISSION_SCORE_MAX;
    case eDailyMissionType::Fever: return DataManager::MISSION_FEVER_MAX;
    case eDailyMissionType::Ad: return DataManager::MISSION_AD_MAX;
    case eDailyMissionType::DailyCheck: return 1;
    case eDailyMissionType::All: return kClaimKinds;
  }
  // Reached only by a value outside the enum; 1 still gives the slider and the clamp a usable
  // range.
  return 1;
}

std::string DailyMissionCell::RewardText(eDailyMissionType type) {
  auto reward = DataManager::Instance()->MissionReward(static_cast<int>(type));
  // Tests whether a reward is known, not its size.
  return reward ? "+" + std::to_string(*reward) : std::string();
}

void DailyMissionCell::Awake() {
  // Held from Awake to OnDestroy, not just while shown, so a hidden cell follows claims too.
  GameEventManager::Instance()->EventDailyMissionClear.Subscribe(this, &DailyMissionCell::OnEventDailyMissionClear);
}

void DailyMissionCell::OnDestroy() {
  GameEventManager::Instance()->EventDailyMissionClear.Unsubscribe(this, &DailyMissionCell::OnEventDailyMissionClear);
}

// Must run before the other calls: they read missionType and index, which otherwise stay at
// PlayCount and 0.
void DailyMissionCell::Init(eDailyMissionType type) {
  missionType = type;
  index = static_cast<int>(type);
  SetMissionText();
  ExtendMethod::SetActive(objAd, false);
  ExtendMethod::SetText(textCoin, RewardText(type));
  if (sliderMission) {
    sliderMission->minValue = 0;
    sliderMission->maxValue = static_cast<float>(Target(type));
  }
  // The ad mission pays like the others: its reward shows, with the ad's mark.
  if (type == eDailyMissionType::Ad) ExtendMethod::SetActive(objAd, true);
}

bool DailyMissionCell::IsClaimed() const {
  // The bonus has its own flag, outside the MissionClear list that ClaimFlag reads.
  if (missionType == eDailyMissionType::All) {
    const auto& mission = DataManager::Instance()->dailyMission;
    return mission && mission->MissionAll;
  }
  return ClaimFlag(missionType) != 0;
}

int DailyMissionCell::ProgressValue() const {
  DataManager* dm = DataManager::Instance();
  const int target = Target(missionType);
  int value = 0;
  switch (missionType) {
    case eDailyMissionType::PlayCount: value = IsClaimed() ? target : dm->missionPlay(); break;
    case eDailyMissionType::Score: value = IsClaimed() ? target : dm->missionScore(); break;
    case eDailyMissionType::Fever: value = IsClaimed() ? target : dm->missionFever(); break;
    case eDailyMissionType::Ad: value = IsClaimed() ? target : dm->missionAd(); break;
    // CheckDailyReward is true while today's reward is still to be taken, so the mission is done
    // when it is false.
    case eDailyMissionType::DailyCheck: value = dm->CheckDailyReward() ? 0 : 1; break;
    case eDailyMissionType::All: value = ClaimedCount(); break;
  }
  // A counter can run past its target: 12 plays against a target of 10 give 10.
  // OnClickMissionClear compares for equality and depends on this.
  return std::clamp(value, 0, target);
}

void DailyMissionCell::UpdateSlider() {
  const int target = Target(missionType);
  const int value = ProgressValue();
  if (sliderMission) sliderMission->value(static_cast<float>(value));
  ExtendMethod::SetText(textMissionCount, ExtendMethod::SetParameter(
                                              ExtendMethod::SetParameter("{0}/{1}", "0", std::to_string(value)), "1",
                                              std::to_string(target)));
  // The Ad button shows before the target is reached, because pressing it is how the ad gets
  // watched. For the other kinds a claimed mission still has value equal to target, so objClaim
  // stays active and the IsClaimed check in OnClickMissionClear is what stops a second claim.
  if (missionType == eDailyMissionType::Ad) {
    ExtendMethod::SetActive(objClaim, !IsClaimed());
    // The ad's mark while the claim still asks for one.
    ExtendMethod::SetActive(objAd, !IsClaimed() && value < target);
  } else
    ExtendMethod::SetActive(objClaim, value >= target);
}

void DailyMissionCell::SetMissionText() { ExtendMethod::SetText(textMission, MissionText(index)); }

void DailyMissionCell::Refresh() {
  SetMissionText();
  // Puts away the animated stamp of an earlier claim; the still one, objConfirm, is set last from
  // the profile.
  ExtendMethod::SetActive(objConfirmTween, false);
  ExtendMethod::SetActive(objClaim, false);
  ExtendMethod::SetActive(objConfirm, false);
  UpdateSlider();
  ExtendMethod::SetActive(objConfirm, IsClaimed());
}

void DailyMissionCell::OnClickMissionClear() {
  if (IsClaimed()) return;
  // The ad mission done elsewhere today is claimed at once; else the claim
  // button shows an ad, which counts for it.
  if (missionType == eDailyMissionType::Ad && ProgressValue() < Target(missionType)) {
    AnalyticsManager::Instance()->Log("DailyMissionAD");
    // The ad ends long after this call, and the cell may be gone by then; the handle then yields
    // null and no claim is sent.
    Handle<DailyMissionCell> self(this);
    AdsManager::Instance()->OpenRewardAd(
        protocol::AdPlacement::DailyMission,
        [self](const std::string& view) {
          if (DailyMissionCell* cell = self.get()) cell->AdSuccess(view);
        },
        nullptr);
    return;
  }
  if (ProgressValue() != Target(missionType)) return;
  AnalyticsManager::Instance()->LogMission(index);
  // The empty view marks a claim made without an ad.
  ServerManager::Instance()->SendDailyMissionClear(missionType, {}, ConfirmMission);
}

// Does not check the progress again, since the profile's ad counter may not have caught up with
// the ad just watched.
void DailyMissionCell::AdSuccess(const std::string& view) {
  AnalyticsManager::Instance()->LogMission(index);
  ServerManager::Instance()->SendDailyMissionClear(missionType, view, ConfirmMission);
}

void DailyMissionCell::OnEventDailyMissionClear(eDailyMissionType type) {
  if (type == missionType) ExtendMethod::SetActive(objConfirmTween, true);
  // Runs for every kind, because another mission's claim raises the All cell's count.
  UpdateSlider();
}

}  // namespace chroma

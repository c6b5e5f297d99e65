/*
 * Draws one calendar day and animates its claim. Awake keeps the layout's icon and amount colours,
 * so it must run before Init, which resets the cell to them and picks the marks from the two
 * claimed flags and the day number. While enabled, the cell answers EventDailyReward by moving on
 * from what Init drew, and a plain claim also starts the routine that brings up the bonus marker.
 */
#include "game/screens/DailyRewardCell.h"

#include <string>

#include "game/data/DataManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/SoundManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Localization.h"

namespace chroma {

void DailyRewardCell::Awake() {
  if (imageIconAd) defaultIcon_ = imageIconAd->sprite;
  if (textValue) valueColor_ = textValue->color;
  if (textValue2) value2Color_ = textValue2->color;
}

void DailyRewardCell::OnEnable() {
  GameEventManager::Instance()->EventDailyReward.Subscribe(this, &DailyRewardCell::OnEventDailyReward);
}

void DailyRewardCell::OnDisable() {
  GameEventManager::Instance()->EventDailyReward.Unsubscribe(this, &DailyRewardCell::OnEventDailyReward);
}

void DailyRewardCell::Init(const protocol::DailyRewardData& data, bool isDay, bool isAd) {
  // A ShowAdToday still waiting from an earlier claim would otherwise light the bonus marker after
  // the reset below.
  StopAllRoutines();
  ExtendMethod::SetActive(objClaim, false);
  ExtendMethod::SetActive(objClaimTween, false);
  ExtendMethod::SetActive(objToday, false);
  ExtendMethod::SetActive(objAdClaim, false);
  ExtendMethod::SetActive(objAdClaimTween, false);
  ExtendMethod::SetActive(objAdToday, false);
  ExtendMethod::SetColor(textValue, valueColor_, true);
  ExtendMethod::SetColor(textValue2, value2Color_, true);

  day = data.Day;
  const int today = DataManager::Instance()->CheckDailyDay();
  // With today at 3: a claimed day 3 without its bonus gets the bonus marker, a claimed day 2
  // without it gets none, an unclaimed day 3 gets the today marker, and an unclaimed day 5 keeps
  // the default caption colour.
  if (isDay) {
    ExtendMethod::SetColor(textDay, todayColor, true);
    ExtendMethod::SetActive(objClaim, true);
    ExtendMethod::SetColor(textValue, claimColor, true);
    if (isAd) {
      ExtendMethod::SetActive(objAdClaim, true);
      ExtendMethod::SetColor(textValue2, claimColor, true);
    } else if (day == today) {
      ExtendMethod::SetActive(objAdToday, true);
    }
  } else if (day == today) {
    ExtendMethod::SetActive(objToday, true);
    ExtendMethod::SetColor(textDay, todayColor, true);
  } else {
    ExtendMethod::SetColor(textDay, day < today ? todayColor : defaultDayColor, true);
  }

  SetDayText();
  if (data.Type == FEVER_TICKET_TYPE)
    ExtendMethod::SetSprite(imageIconAd, FEVER_ICON);
  else
    ExtendMethod::SetSprite(imageIconAd, defaultIcon_);
  ExtendMethod::SetText(textValue, ExtendMethod::SetParameter("+{0}", "0", std::to_string(data.Value)));
  ExtendMethod::SetText(textValue2, ExtendMethod::SetParameter("+{0}", "0", std::to_string(data.Value2)));
}

// Days count from 0, so day 0 is captioned as 1.
void DailyRewardCell::SetDayText() {
  // The term holds the day's place ("Day {0}", "{0}일차"): each language
  // orders its own words.
  ExtendMethod::SetText(textDay, ExtendMethod::SetParameter(Localization::Get().GetTranslation(TERM_DAY), "0",
                                                            std::to_string(day + 1)));
}

void DailyRewardCell::OnEventDailyReward(int eventDay, bool isAd) {
  // Every enabled cell hears the event; leaving here also keeps the sound below to the cell of the
  // claimed day.
  if (eventDay != day) return;
  if (isAd) {
    ExtendMethod::SetActive(objToday, true);
    ExtendMethod::SetActive(objAdToday, false);
    ExtendMethod::SetActive(objAdClaimTween, true);
    ExtendMethod::SetColor(textValue2, claimColor, true);
  } else {
    ExtendMethod::SetActive(objToday, false);
    ExtendMethod::SetActive(objClaimTween, true);
    ExtendMethod::SetColor(textValue, claimColor, true);
    // The handler goes on without waiting, so the sound starts with the claim mark and the bonus
    // marker follows after AD_TODAY_DELAY.
    StartCoroutine(ShowAdToday());
  }
  SoundManager::Instance()->SetSound(eSoundType::Daily);
}

Routine DailyRewardCell::ShowAdToday() {
  co_await YieldInstructionCache::WaitForSeconds(AD_TODAY_DELAY);
  ExtendMethod::SetActive(objAdToday, true);
}

}  // namespace chroma

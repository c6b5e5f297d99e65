#include "game/run/GameUI.h"

#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/ads/AdsManager.h"
#include "game/framework/Show.h"
#include "game/platform/Localization.h"
#include "game/framework/ReducedMotion.h"
#include "game/run/GameManager.h"
#include "game/run/PausePopup.h"

namespace chroma {

namespace {
// A missing object counts as hidden, so callers need no null check of their own.
bool Shown(SceneObject* o) { return o && o->activeSelf(); }
}  // namespace

// Each subscription made here is undone in OnDestroy with the same handler; a new event needs both
// halves, or it could call a destroyed HUD.
void GameUI::Awake() {
  GameEventManager::Instance()->EventFeverMode.Subscribe(this, &GameUI::OnEventFeverMode);
  GameEventManager::Instance()->EventGameCoinUpdate.Subscribe(this, &GameUI::OnEventCoinUpdate);
}

void GameUI::OnDestroy() {
  GameEventManager::Instance()->EventFeverMode.Unsubscribe(this, &GameUI::OnEventFeverMode);
  GameEventManager::Instance()->EventGameCoinUpdate.Unsubscribe(this, &GameUI::OnEventCoinUpdate);
}

void GameUI::Init() {
  DataManager* dm = DataManager::Instance();
  ILocalization& text = Localization::Get();
  if (dm->isJoystick()) {
    Show(left, false);
    Show(right, true);
    // The same two labels serve both layouts, so their texts swap when the sides do.
    if (textJump) textJump->text = text.GetTranslation("help_color");
    if (textColor) textColor->text = text.GetTranslation("help_jump");
  } else {
    Show(left, true);
    Show(right, false);
    if (textJump) textJump->text = text.GetTranslation("help_jump");
    if (textColor) textColor->text = text.GetTranslation("help_color");
  }

  Show(feverObj, false);
  Show(textScore, false);
  ExtendMethod::SetText(textScore, 0);
  ExtendMethod::SetText(textCoin, 0);
  if (tween) tween->Restart();

  // The flag records which gradient the score label wears, so both are reset together: a flag left
  // true would make UpdateScore skip the gradient change at the next fever.
  isFeverScore = false;
  if (textScore) textScore->gradientPreset = scoreGradient;

  Show(help, true);

  if (ParticleSystem* ps = GameManager::Instance()->feverParticleSystem) {
    auto effect = dm->currentEffect();
    ps->texture = effect ? effect->texture : nullptr;
  }

  isFeverItemUse = false;
  Show(fever, true);
  if (feverTween) feverTween->Rewind();
  if (feverTween2) feverTween2->Rewind();

  if (dm->feverTicket() == 0) {
    Show(objFeverImage, false);
    Show(feverText, false);
    Show(feverAd, true);
  } else {
    Show(objFeverImage, true);
    Show(feverText, true);
    // With 3 tickets the label reads "x3".
    ExtendMethod::SetText(feverText, ExtendMethod::SetParameter("x{0}", "0", std::to_string(dm->feverTicket())));
    Show(feverAd, false);
  }
}

// The first call of a run brings back the score label that Init hid. The gradient is written only
// when isFever differs from isFeverScore, so repeated calls in the same state leave it alone.
void GameUI::UpdateScore(bool isFever) {
  GameManager* gm = GameManager::Instance();
  if (textScore && !textScore->gameObject()->activeSelf()) Show(textScore, true);
  ExtendMethod::SetText(textScore, gm->score);
  ExtendMethod::SetText(textCoin, gm->coin);
  if (tween) tween->Restart();
  if (isFever && !isFeverScore) {
    if (textScore) textScore->gradientPreset = scoreFeverGradient;
    isFeverScore = true;
  } else if (!isFever && isFeverScore) {
    if (textScore) textScore->gradientPreset = scoreGradient;
    isFeverScore = false;
  }
}

void GameUI::OnClickUp() {
  GameManager* gm = GameManager::Instance();
  // While the run waits (or a replay plays) a tap is no step.
  if (!gm->AcceptsPlayerInput()) return;
  ShowStepTaken();
  gm->OnClickUp(gm->selectIndex());
}

void GameUI::ShowStepTaken() {
  if (Shown(help)) {
    Show(help, false);
    if (!isFeverItemUse) Show(fever, false);
  }
}

void GameUI::ShowFeverUsed() {
  isFeverItemUse = true;
  if (feverTween) feverTween->Restart();
  // The button's flash; with reduced motion it only swells.
  if (feverTween2 && !ReducedMotion::On()) feverTween2->Restart();
  Show(help, false);
}

void GameUI::Update() {
  // A used fever button leaves once its use animation has played.
  if (!isFeverItemUse || !Shown(fever)) return;
  // Either tween keeps the button on screen. With reduced motion feverTween2 is not restarted on a
  // press, so feverTween alone sets how long the button stays.
  const bool animating = (feverTween && feverTween->isPlaying()) || (feverTween2 && feverTween2->isPlaying());
  if (!animating) Show(fever, false);
}

void GameUI::OnClickFever() {
  GameManager* gm = GameManager::Instance();
  // Once per run, before its first step, and never on top of a fever in
  // force: a second press spends no second ticket, opens no second ad and
  // starts no second timer.
  if (isFeverItemUse || gm->isFeverMode || !gm->AcceptsPlayerInput() || !gm->CanUseItemFever()) return;
  ShowFeverUsed();

  DataManager* dm = DataManager::Instance();
  if (dm->feverTicket() <= 0) {
    AnalyticsManager::Instance()->Log("FeverAD");
    AdsManager::Instance()->OpenRewardAd(
        protocol::AdPlacement::Fever, [this](const std::string& view) { AdFeverSuccess(view); },
        [this] { AdFeverFail(); });
    // No ad to show (a toast says so): the button stays for another try.
    if (!AdsManager::Instance()->isRewardedShowing()) isFeverItemUse = false;
    return;
  }
  dm->feverTicket(dm->feverTicket() - 1);
  gm->SetItemFever(runcore::ItemFeverKind::Ticket);
  ServerManager::Instance()->SendStartFever();
  CountFeverMission();
  AnalyticsManager::Instance()->Log("FeverStart");
}

// Today's fever mission takes what the run counts for it (the item's fever).
void GameUI::CountFeverMission() {
  DataManager* dm = DataManager::Instance();
  dm->missionFever(dm->missionFever() + GameManager::Instance()->core().outcome().missions.fever);
}

// The ad's answer comes after its wait: the fever starts when the run
// resumes, at the tick it stood still on.
void GameUI::AdFeverSuccess(const std::string& view) {
  if (!GameManager::Instance()->SetItemFever(runcore::ItemFeverKind::Ad)) return;
  if (!view.empty()) GameManager::Instance()->AddAdView(view);
  CountFeverMission();
  AnalyticsManager::Instance()->Log("FeverStart");
}

void GameUI::AdFeverFail() {}

void GameUI::OnClickPause() { PausePopup::Instance()->Open(); }

void GameUI::OnEventFeverMode(int, bool isFever) { Show(feverObj, isFever); }

// The event carries the new total, not the gain, so the label is simply overwritten.
void GameUI::OnEventCoinUpdate(int coin) {
  ExtendMethod::SetText(textCoin, coin);
  for (TweenAnimation* t : tweensCoin)
    if (t) t->Restart();
}

}  // namespace chroma

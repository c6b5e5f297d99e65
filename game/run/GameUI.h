#pragma once
// The HUD of a run: score and coin labels, the help overlay until the first
// step, the fever button (a fever ticket, or a rewarded ad without tickets),
// the fever indicator, the pause control and the two mirrored control layouts
// (colour joystick and jump control), of which the profile's isJoystick
// choice shows one.
#include <string>
#include <vector>

#include "game/platform/SceneObject.h"
#include "game/platform/Tween.h"
#include "game/platform/UI.h"

namespace chroma {

class GameUI : public Component {
 public:
  Text* textScore = nullptr;
  TweenAnimation* tween = nullptr;
  std::string scoreGradient = "Score";
  std::string scoreFeverGradient = "ScoreFever";
  Text* textCoin = nullptr;
  std::vector<TweenAnimation*> tweensCoin;
  SceneObject* feverObj = nullptr;
  bool isFeverScore = false;
  SceneObject* help = nullptr;
  SceneObject* fever = nullptr;
  TweenAnimation* feverTween = nullptr;
  TweenAnimation* feverTween2 = nullptr;
  SceneObject* objFeverImage = nullptr;
  Text* feverText = nullptr;
  SceneObject* feverAd = nullptr;
  SceneObject* left = nullptr;
  SceneObject* right = nullptr;
  Text* textJump = nullptr;
  Text* textColor = nullptr;
  // The fever button has been used in this run (cleared at run start: the
  // button serves once per run, and leaves after its use animation).
  bool isFeverItemUse = false;

  void Init();
  void UpdateScore(bool isFever);
  void OnClickUp();
  // What a step shows on the HUD: the help goes, and with it the fever
  // button unless it was used (also for a replay's step).
  void ShowStepTaken();
  // The fever button's use: its animation, the help gone.
  void ShowFeverUsed();
  void OnClickFever();
  // The ad's view, as the reward call names it (none: an ad the server
  // did not ticket, which it pays nothing for).
  void AdFeverSuccess(const std::string& view);
  void AdFeverSuccess() { AdFeverSuccess(std::string()); }
  void AdFeverFail();
  void OnClickPause();
  void OnEventFeverMode(int playerIndex, bool isFever);
  void OnEventCoinUpdate(int coin);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void CountFeverMission();
};

}  // namespace chroma

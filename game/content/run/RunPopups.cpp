// Templates of the run's popups: "UI/ContinuePopup", "UI/ResultPopup" and
// "UI/PausePopup". Each is a full-screen canvas with a dimmed backdrop and a
// centred panel; button paths are stable for scripts ("Canvas/ContinuePopup/
// Panel/CoinButton" and so on).
#include "game/content/Content.h"
#include "game/content/run/RunBuilders.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/run/ContinuePopup.h"
#include "game/run/PausePopup.h"
#include "game/run/ResultPopup.h"

namespace chroma::content::run {

namespace {

using namespace ui;

constexpr float kCaptionSize = 54;

template <typename T>
std::pair<std::unique_ptr<SceneObject>, T*> Screen(const std::string& name, SceneObject** panel, Vec2 panelSize) {
  auto root = ScreenRoot(name);
  T* screen = root->template AddComponent<T>();
  screen->backGroundType = eBackGroundType::Dim;
  *panel = Child(root.get(), "Panel", panelSize);
  AddImage(*panel, "PopupPanel", palette::RunPanel, true)->type = ImageType::Sliced;
  return {std::move(root), screen};
}

// A label as wide as the panel's content, tall enough for its font size.
Text* Label(SceneObject* parent, const std::string& name, Vec2 pos, const std::string& text, float size,
            Color color = Color::White(), const std::string& preset = {}) {
  return AddText(Child(parent, name, {700, size * 1.4f}, pos), text, size, color, preset);
}

std::unique_ptr<SceneObject> BuildContinue() {
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<ContinuePopup>("ContinuePopup", &panel, {860, 1100});
  Localize(Label(panel, "Title", {0, 420}, "", 80, Color::White(), "Title"), "name_run_continue_title");
  SceneObject* gauge = Child(panel, "Gauge", {320, 320}, {0, 150});
  AddImage(gauge, "Ring", Color{1, 1, 1, 0.2f});
  popup->imageGauge = AddImage(StretchedChild(gauge, "Fill"), "Ring", palette::Fever);
  popup->imageGauge->type = ImageType::Filled;
  popup->imageGauge->fillMethod = FillMethod::Radial360;
  popup->textCount = Label(gauge, "Count", {0, 0}, "7", 140);
  // Score and best side by side, each under its caption.
  AddTermLabel(panel, "ScoreCaption", "name_caption_score", 36, {340, 50}, {-190, -40}, palette::TextDim);
  AddTermLabel(panel, "BestCaption", "name_caption_best", 36, {340, 50}, {190, -40}, palette::TextDim);
  popup->textScore = AddText(Child(panel, "Score", {340, 98}, {-190, -110}), "0", 70, Color::White());
  popup->textBestScore =
      AddText(Child(panel, "BestScore", {340, 98}, {190, -110}), "0", 70, palette::Coin, "Gold");
  Button* coinButton = AddCaptionButton(panel, "CoinButton", {340, 150}, {-200, -350}, palette::Coin, "", kCaptionSize);
  popup->buttonCoin = coinButton;
  popup->textCoinPrice = coinButton->gameObject()->Find("Text")->GetComponent<Text>();
  coinButton->onClick.AddListener([p = popup] { p->OnClickCoin(); });
  // The price's coin, left of the number.
  AddImage(Child(coinButton->gameObject(), "Icon", {76, 76}, {-90, 0}), "Coin");
  AddTermCaptionButton(panel, "AdButton", {340, 150}, {200, -350}, palette::Bonus, "name_run_ad", kCaptionSize)
      ->onClick.AddListener([p = popup] { p->OnClickAd(); });
  popup->ButtonClose = MakeButton(Child(panel, "CloseButton", {90, 90}, {-60, -60}, anchor::UpperRight), "IconClose");
  return std::move(root);
}

std::unique_ptr<SceneObject> BuildResult() {
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<ResultPopup>("ResultPopup", &panel, {860, 1200});
  Localize(Label(panel, "Title", {0, 480}, "", 80, Color::White(), "Title"), "name_run_result_title");
  popup->textScore = Label(panel, "Score", {0, 300}, "0", 160, Color::White(), "Score");
  Localize(Label(panel, "BestCaption", {0, 130}, "", 40), "name_run_best");
  popup->textBestScore = Label(panel, "BestScore", {0, 70}, "0", 60, palette::Coin, "Gold");
  Localize(Label(panel, "RankCaption", {0, -30}, "", 40), "name_run_rank");
  popup->textRank = Label(panel, "Rank", {0, -90}, "-", 60);
  popup->textCoin = Label(panel, "Coin", {0, -200}, "+0", 60, palette::Coin, "Gold");
  Button* rewardAd = AddCaptionButton(panel, "RewardAdButton", {640, 140}, {0, -340}, palette::Bonus, "", 44);
  rewardAd->onClick.AddListener([p = popup] { p->OnClickRewardAd(); });
  popup->textRewardAd = rewardAd->gameObject()->Find("Text")->GetComponent<Text>();
  popup->ButtonClose =
      AddTermCaptionButton(panel, "CloseButton", {520, 140}, {0, -500}, palette::Fever, "name_ok", kCaptionSize);
  return std::move(root);
}

std::unique_ptr<SceneObject> BuildPause() {
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<PausePopup>("PausePopup", &panel, {760, 800});
  Localize(Label(panel, "Title", {0, 260}, "", 80, Color::White(), "Title"), "name_run_pause_title");
  popup->ButtonClose =
      AddTermCaptionButton(panel, "ResumeButton", {480, 150}, {0, 40}, palette::Bonus, "name_run_resume", kCaptionSize);
  AddTermCaptionButton(panel, "LobbyButton", {480, 150}, {0, -160}, palette::Fever, "name_run_lobby", kCaptionSize)
      ->onClick.AddListener([p = popup] { p->OnClicklLobby(); });
  return std::move(root);
}

}  // namespace

void RegisterRunPopups() {
  Resources::RegisterTemplate("UI/ContinuePopup", BuildContinue);
  Resources::RegisterTemplate("UI/ResultPopup", BuildResult);
  Resources::RegisterTemplate("UI/PausePopup", BuildPause);
}

}  // namespace chroma::content::run

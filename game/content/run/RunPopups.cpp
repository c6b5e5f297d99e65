// Templates of the run's popups: "UI/ContinuePopup", "UI/ResultPopup" and
// "UI/PausePopup". Each is a full-screen canvas with a dimmed backdrop and a
// centred panel; button paths are stable for scripts ("Canvas/ContinuePopup/
// Panel/CoinButton" and so on).
#include "game/content/Content.h"
#include "game/content/run/RunBuilders.h"
#include "game/platform/Assets.h"
#include "game/run/ContinuePopup.h"
#include "game/run/PausePopup.h"
#include "game/run/ResultPopup.h"

namespace chroma::content::run {

namespace {

constexpr Color kPanel = Color::Hex(0x262a3d);
constexpr Color kGold = Color::Hex(0xffd84a);
constexpr Color kPink = Color::Hex(0xff6ec7);
constexpr Color kGreen = Color::Hex(0x2ecc71);
constexpr Vec2 kCentre{0.5f, 0.5f};

template <typename T>
std::pair<std::unique_ptr<SceneObject>, T*> Screen(const std::string& name, SceneObject** panel, Vec2 panelSize) {
  auto root = DetachedStretched(name);
  root->AddComponent<Canvas>()->overrideSorting = true;
  T* screen = root->template AddComponent<T>();
  screen->backGroundType = eBackGroundType::Dim;
  *panel = Node(root.get(), "Panel", kCentre, {0, 0}, panelSize);
  AddImage(*panel, "PopupPanel", kPanel, true)->type = ImageType::Sliced;
  return {std::move(root), screen};
}

Text* Label(SceneObject* parent, const std::string& name, Vec2 pos, const std::string& text, float size,
            Color color = Color::White(), const std::string& preset = {}) {
  return AddText(Node(parent, name, kCentre, pos, {700, size * 1.4f}), text, size, color, preset);
}

Button* CaptionButton(SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size, Color color,
                      const std::string& caption, std::function<void()> onClick) {
  Button* b = MakeButton(parent, name, kCentre, pos, size, "Button", color, std::move(onClick));
  AddText(Node(b->gameObject(), "Text", kCentre, {0, 0}, size), caption, 54);
  return b;
}

std::unique_ptr<SceneObject> BuildContinue() {
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<ContinuePopup>("ContinuePopup", &panel, {860, 1100});
  Label(panel, "Title", {0, 420}, "CONTINUE?", 80, Color::White(), "Title");
  SceneObject* gauge = Node(panel, "Gauge", kCentre, {0, 150}, {320, 320});
  AddImage(gauge, "Ring", Color{1, 1, 1, 0.2f});
  popup->imageGauge = AddImage(Stretched(gauge, "Fill"), "Ring", kPink);
  popup->imageGauge->type = ImageType::Filled;
  popup->imageGauge->fillMethod = FillMethod::Radial360;
  popup->textCount = Label(gauge, "Count", {0, 0}, "7", 140);
  popup->textScore = Label(panel, "Score", {0, -80}, "0", 70);
  popup->textBestScore = Label(panel, "BestScore", {0, -160}, "0", 48, kGold, "Gold");
  CaptionButton(panel, "CoinButton", {-200, -350}, {340, 150}, kGold, "50", [p = popup] { p->OnClickCoin(); });
  CaptionButton(panel, "AdButton", {200, -350}, {340, 150}, kGreen, "AD", [p = popup] { p->OnClickAd(); });
  popup->ButtonClose = MakeButton(panel, "CloseButton", {1, 1}, {-60, -60}, {90, 90}, "IconClose", Color::White(), {});
  return std::move(root);
}

std::unique_ptr<SceneObject> BuildResult() {
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<ResultPopup>("ResultPopup", &panel, {860, 1200});
  Label(panel, "Title", {0, 480}, "RESULT", 80, Color::White(), "Title");
  popup->textScore = Label(panel, "Score", {0, 300}, "0", 160, Color::White(), "Score");
  Label(panel, "BestCaption", {0, 130}, "BEST", 40);
  popup->textBestScore = Label(panel, "BestScore", {0, 70}, "0", 60, kGold, "Gold");
  Label(panel, "RankCaption", {0, -30}, "RANK", 40);
  popup->textRank = Label(panel, "Rank", {0, -90}, "-", 60);
  popup->textCoin = Label(panel, "Coin", {0, -200}, "+0", 60, kGold, "Gold");
  CaptionButton(panel, "RewardAdButton", {0, -340}, {520, 140}, kGreen, "AD x2", [p = popup] { p->OnClickRewardAd(); });
  popup->ButtonClose = CaptionButton(panel, "CloseButton", {0, -500}, {520, 140}, kPink, "OK", {});
  return std::move(root);
}

std::unique_ptr<SceneObject> BuildPause() {
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<PausePopup>("PausePopup", &panel, {760, 800});
  Label(panel, "Title", {0, 260}, "PAUSE", 80, Color::White(), "Title");
  popup->ButtonClose = CaptionButton(panel, "ResumeButton", {0, 40}, {480, 150}, kGreen, "RESUME", {});
  CaptionButton(panel, "LobbyButton", {0, -160}, {480, 150}, kPink, "LOBBY", [p = popup] { p->OnClicklLobby(); });
  return std::move(root);
}

}  // namespace

void RegisterRunPopups() {
  Resources::RegisterTemplate("UI/ContinuePopup", BuildContinue);
  Resources::RegisterTemplate("UI/ResultPopup", BuildResult);
  Resources::RegisterTemplate("UI/PausePopup", BuildPause);
}

}  // namespace chroma::content::run

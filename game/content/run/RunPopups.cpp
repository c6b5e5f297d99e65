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

// The panels' shapes: the lobby's screens' panel, the title a line under
// its top edge, the buttons a section above its bottom one.
constexpr float kWidth = style::PanelWidth;
constexpr float kTitleY(float height) { return height / 2 - style::TitleInset; }
constexpr float kButtonsY(float height) { return -height / 2 + style::Section + style::ButtonPair.y / 2; }
// Two number wells side by side, three in a row.
constexpr Vec2 kWellPair{(kWidth - 2 * style::PanelPadding - style::Gap) / 2, 170};
constexpr Vec2 kWellTriple{(kWidth - 2 * style::PanelPadding - 2 * style::Gap) / 3, 170};

template <typename T>
std::pair<std::unique_ptr<SceneObject>, T*> Screen(const std::string& name, SceneObject** panel, Vec2 panelSize) {
  auto root = ScreenRoot(name);
  T* screen = root->template AddComponent<T>();
  screen->backGroundType = eBackGroundType::Dim;
  *panel = Child(root.get(), "Panel", panelSize);
  AddImage(*panel, "PopupPanel", palette::Panel, true)->type = ImageType::Sliced;
  return {std::move(root), screen};
}

std::unique_ptr<SceneObject> BuildContinue() {
  constexpr Vec2 size{kWidth, 1040};
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<ContinuePopup>("ContinuePopup", &panel, size);
  AddPopupTitle(panel, "IconRetry", "name_run_continue_title", {0, kTitleY(size.y)});
  // The countdown: a ring that empties around the seconds left.
  SceneObject* gauge = Child(panel, "Gauge", {320, 320}, {0, 180});
  AddImage(gauge, "Ring", palette::PanelLight);
  popup->imageGauge = AddImage(StretchedChild(gauge, "Fill"), "Ring", palette::Fever);
  popup->imageGauge->type = ImageType::Filled;
  popup->imageGauge->fillMethod = FillMethod::Radial360;
  popup->textCount = AddText(Child(gauge, "Count", {300, style::HeroNumberSize * style::LineHeight}), "7",
                             style::HeroNumberSize, palette::Text, "Score");
  popup->textCount->bold = true;
  // Score and best side by side, each in its well under its caption.
  const float wellX = (kWellPair.x + style::Gap) / 2;
  popup->textScore = AddNumberWell(panel, "ScoreWell", "name_caption_score", kWellPair, {-wellX, -110});
  popup->textBestScore =
      AddNumberWell(panel, "BestWell", "name_caption_best", kWellPair, {wellX, -110}, palette::Coin, "Gold");
  // Two ways on: the price in coins, or a rewarded ad for free.
  const float buttonsY = kButtonsY(size.y);
  Button* coinButton = AddMarkedButton(panel, "CoinButton", style::ButtonPair, {-style::PairOffset, buttonsY},
                                       palette::Coin, "Coin", "");
  popup->buttonCoin = coinButton;
  popup->textCoinPrice = coinButton->gameObject()->Find("Text")->GetComponent<Text>();
  // A price above the balance: the plain face, not the coin's gold.
  popup->coinColor = palette::Coin;
  popup->coinLabelColor = LabelColorOn(palette::Coin);
  popup->coinShortColor = palette::PanelLight;
  popup->coinShortLabelColor = palette::TextDim;
  coinButton->onClick.AddListener([p = popup] { p->OnClickCoin(); });
  AddMarkedButton(panel, "AdButton", style::ButtonPair, {style::PairOffset, buttonsY}, palette::Bonus, "IconAd", "",
                  "name_run_ad")
      ->onClick.AddListener([p = popup] { p->OnClickAd(); });
  popup->ButtonClose = AddIconButton(panel, "CloseButton", "IconClose", {-style::CloseInset, -style::CloseInset});
  {
    auto* rt = popup->ButtonClose->GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor::UpperRight;
  }
  return std::move(root);
}

std::unique_ptr<SceneObject> BuildResult() {
  constexpr Vec2 size{kWidth, 1180};
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<ResultPopup>("ResultPopup", &panel, size);
  AddPopupTitle(panel, "IconTrophy", "name_run_result_title", {0, kTitleY(size.y)});
  popup->textScore = AddText(Child(panel, "Score", {kWidth - 2 * style::PanelPadding, 220}, {0, 290}), "0", 170,
                             palette::Text, "Score");
  popup->textScore->bold = true;
  // Best, rank and the run's coins, a well each.
  const float step = kWellTriple.x + style::Gap;
  popup->textBestScore =
      AddNumberWell(panel, "BestWell", "name_run_best", kWellTriple, {-step, 80}, palette::Coin, "Gold");
  popup->textRank = AddNumberWell(panel, "RankWell", "name_run_rank", kWellTriple, {0, 80});
  popup->textRank->text = "-";
  popup->textCoin = AddNumberWell(panel, "CoinWell", "name_run_coins", kWellTriple, {step, 80}, palette::Coin, "Gold");
  popup->textCoin->text = "+0";
  // The rewarded ad says what it pays: the sum on its face, the parts under it.
  Button* rewardAd = AddMarkedButton(panel, "RewardAdButton", {kWidth - 2 * style::PanelPadding, 150}, {0, -160},
                                     palette::Bonus, "IconAd", "");
  rewardAd->onClick.AddListener([p = popup] { p->OnClickRewardAd(); });
  popup->textRewardAd = rewardAd->gameObject()->Find("Text")->GetComponent<Text>();
  AddImage(Child(rewardAd->gameObject(), "Coin", {style::IconMedium, style::IconMedium},
                 {-style::Gap - style::IconMedium / 2, FaceCentre({0, 150}).y}, anchor::Right),
           "Coin");
  popup->textRewardAdDetail = AddLabel(rewardAd->gameObject(), "Detail", "", style::CaptionSize,
                                       {kWidth - 2 * style::PanelPadding, style::CaptionSize * style::LineHeight},
                                       {0, -75 - style::Gap}, palette::TextDim);
  popup->ButtonClose = AddButton(panel, "CloseButton", style::ButtonWide, {0, kButtonsY(size.y)}, palette::Accent, "name_ok");
  return std::move(root);
}

std::unique_ptr<SceneObject> BuildPause() {
  constexpr Vec2 size{kWidth, 820};
  SceneObject* panel = nullptr;
  auto [root, popup] = Screen<PausePopup>("PausePopup", &panel, size);
  AddPopupTitle(panel, "IconPause", "name_run_pause_title", {0, kTitleY(size.y)});
  popup->ButtonClose = AddMarkedButton(panel, "ResumeButton", style::ButtonWide, {0, 60}, palette::Bonus, "IconPlay",
                                       "", "name_run_resume");
  AddMarkedButton(panel, "LobbyButton", style::ButtonWide, {0, 60 - style::ButtonWide.y - style::Section},
                  palette::PanelLight, "IconHome", "", "name_run_lobby")
      ->onClick.AddListener([p = popup] { p->OnClicklLobby(); });
  return std::move(root);
}

}  // namespace

// Passes the builder functions themselves, each taking no arguments and returning an owning
// pointer to a root. A new popup needs a builder of that form and its own path.
void RegisterRunPopups() {
  Resources::RegisterTemplate("UI/ContinuePopup", BuildContinue);
  Resources::RegisterTemplate("UI/ResultPopup", BuildResult);
  Resources::RegisterTemplate("UI/PausePopup", BuildPause);
}

}  // namespace chroma::content::run

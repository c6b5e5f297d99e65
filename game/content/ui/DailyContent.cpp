// Templates of the daily missions screen and the daily-reward calendar.
//
//   screen             backdrop  back key  banner  sounds
//   DailyMissionPopup  DimBlur   closes    -       PopupOn / PopupClose
//   DailyRewardPopup   DimBlur   closes    -       PopupOn / PopupClose
//
// A mission row: the mission text over its progress bar and count on the
// left; on the right the reward (coins, or the advertisement mark) on a well
// that turns into the green claim button once the mission is complete, and
// the claimed stamp over it.
//
// A calendar day: its caption, the day's coins, and below them a band with
// the advertisement bonus (coin or fever-ticket icon); an outline marks
// today, a warm outline the bonus that can be taken today, stamps the claims.
#include "game/content/ui/DailyContent.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/content/Content.h"
#include "game/content/ui/Palette.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/platform/Tween.h"
#include "game/screens/DailyMissionCell.h"
#include "game/screens/DailyMissionPopup.h"
#include "game/screens/DailyRewardCell.h"
#include "game/screens/DailyRewardPopup.h"

namespace chroma::content {

namespace ui {

void CellLayout::Arrange() {
  std::vector<SceneObject*> shown;
  for (SceneObject* c : gameObject()->children())
    if (c->activeSelf() && c->GetComponent<RectTransform>()) shown.push_back(c);
  const int n = static_cast<int>(shown.size());
  const int perRow = std::max(1, columns);
  for (int i = 0; i < n; ++i) {
    const int row = i / perRow, column = i % perRow;
    const int inRow = std::min(perRow, n - row * perRow);
    const float rowWidth = static_cast<float>(inRow) * cellSize.x + static_cast<float>(inRow - 1) * spacing.x;
    auto* rt = shown[static_cast<size_t>(i)]->GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor::Top;
    rt->anchoredPosition = {-rowWidth / 2 + cellSize.x / 2 + static_cast<float>(column) * (cellSize.x + spacing.x),
                            -(cellSize.y / 2 + static_cast<float>(row) * (cellSize.y + spacing.y))};
  }
}

void ReplayOnShow::OnEnable() {
  for (TweenAnimation* t : gameObject()->GetComponentsInChildren<TweenAnimation>(false)) t->Restart();
}

}  // namespace ui

namespace {

using namespace ui;

constexpr Vec2 kMissionPanel{960, 1500};
constexpr Vec2 kMissionCell{880, 200};
constexpr float kMissionGap = 16;
// Sizes and offsets are even in canvas units, so edges fall on whole pixels
// at half scale too.
constexpr Vec2 kRewardWell{250, 164};
constexpr float kRewardX = 305;

constexpr Vec2 kRewardPanel{960, 1300};
constexpr Vec2 kDayCell{272, 370};
constexpr Vec2 kDayGap{28, 30};
constexpr int kDayColumns = 3;

// Amounts: coins in the coin colour; a claimed amount dims. Captions: the
// days to come dim, today and the days before it bright.
constexpr Color kAmount = palette::Coin;
constexpr Color kClaimedAmount = palette::TextDim;
constexpr Color kFutureDay = palette::TextDim;
constexpr Color kReachedDay = palette::Text;
// What the claimed stamp darkens the claim button with.
constexpr Color kStampShade = palette::WithAlpha(palette::PanelDeep, 0.85f);

// The screen's title line at the top of its panel: an icon and the term.
void AddTitle(SceneObject* panel, Vec2 panelSize, const std::string& icon, const std::string& term) {
  AddPopupTitle(panel, icon, term, {0, panelSize.y / 2 - style::TitleInset});
}

// A stamp that drops onto its place when shown: from a larger size down to
// its own, tilted like a hand-set stamp.
SceneObject* AddStamp(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                      bool animated) {
  SceneObject* holder = Child(parent, name, size, offset);
  const float side = std::min(size.x, size.y);
  SceneObject* stamp = Child(holder, "Stamp", {side, side});
  AddImage(stamp, "Stamp", color);
  stamp->transform().localRotation = -14;
  if (animated) {
    auto* drop = stamp->AddComponent<TweenAnimation>();
    drop->animationType = TweenAnimation::Kind::Scale;
    drop->isFrom = true;
    drop->endValue = {0.9f, 0.9f, 0};
    drop->duration = 0.35f;
    drop->easeType = Ease::InQuad;
    holder->AddComponent<ReplayOnShow>();
  }
  holder->SetActive(false);
  return holder;
}

// A coin amount with its coin icon before it.
Text* AddCoinAmount(SceneObject* parent, const std::string& name, Vec2 offset, float fontSize, float iconSize) {
  Text* amount = AddLabel(parent, name, "", fontSize, {140, 70}, offset, kAmount);
  amount->bold = true;
  amount->alignment = TextAnchor::MiddleLeft;
  AddImage(Child(amount->gameObject(), "Coin", {iconSize, iconSize}, {-70 - iconSize / 2 - 6, 0}), "CoinBig");
  return amount;
}

// ---- the missions screen ----

std::unique_ptr<SceneObject> BuildMissionCell() {
  auto root = Node("Mission", kMissionCell);
  auto* cell = root->AddComponent<DailyMissionCell>();
  AddImage(root.get(), "PanelSmall", palette::PanelLight)->type = ImageType::Sliced;

  const float left = -kMissionCell.x / 2 + 30;
  // Room for a mission text of two lines.
  Text* mission = AddLabel(root.get(), "TextMission", "", 38, {580, 100}, {left + 290, 35});
  mission->alignment = TextAnchor::MiddleLeft;
  cell->textMission = mission;

  SceneObject* bar = Child(root.get(), "Slider", {400, 34}, {left + 200, -55});
  AddImage(bar, "GaugeBack", palette::PanelDeep);
  auto* slider = bar->AddComponent<Slider>();
  slider->interactable = false;
  Image* fill = AddImage(StretchedChild(bar, "Fill"), "GaugeBar", palette::Accent);
  fill->type = ImageType::Filled;
  fill->fillMethod = FillMethod::Horizontal;
  slider->fillImage = fill;
  cell->sliderMission = slider;
  Text* count = AddLabel(root.get(), "TextMissionCount", "", 38, {140, 60}, {left + 490, -55}, palette::TextDim);
  count->bold = true;
  count->alignment = TextAnchor::MiddleLeft;
  cell->textMissionCount = count;

  // The reward well, the claim button over it, the reward on top.
  AddImage(Child(root.get(), "Reward", kRewardWell, {kRewardX, 0}), "PanelSmall", palette::PanelDeep)->type =
      ImageType::Sliced;
  Button* claim = MakeButton(Child(root.get(), "ButtonClaim", kRewardWell, {kRewardX, 0}), "Button", palette::Bonus);
  claim->onClick.AddListener([cell] { cell->OnClickMissionClear(); });
  Text* claimLabel = AddTermLabel(claim->gameObject(), "Label", "name_daily_claim", 36, {230, 56}, {0, -46});
  claimLabel->bold = true;
  cell->objClaim = claim->gameObject();
  cell->objClaim->SetActive(false);

  cell->textCoin = AddCoinAmount(root.get(), "TextCoin", {kRewardX + 20, 22}, 46, 60);
  // The ad mission's mark at the well's upper-left corner, as on the lobby's
  // free coins: the reward beside it is what the ad pays.
  SceneObject* ad = Child(root.get(), "Ad", {style::IconSmall, style::IconSmall},
                          {kRewardX - kRewardWell.x / 2 + 8, kRewardWell.y / 2 - 8});
  AddImage(ad, "IconAd", palette::Warm);
  ad->SetActive(false);
  cell->objAd = ad;

  // The claimed stamp darkens the button under it.
  for (bool animated : {false, true}) {
    SceneObject* confirm = AddStamp(root.get(), animated ? "ConfirmTween" : "Confirm", kRewardWell, {kRewardX, 0},
                                    palette::Warm, animated);
    auto* shade = Child(confirm, "Shade", kRewardWell);
    AddImage(shade, "PanelSmall", kStampShade)->type = ImageType::Sliced;
    shade->SetAsFirstSibling();
    (animated ? cell->objConfirmTween : cell->objConfirm) = confirm;
  }
  return root;
}

std::unique_ptr<SceneObject> BuildDailyMissionPopup() {
  auto root = ScreenRoot("DailyMissionPopup");
  auto* popup = root->AddComponent<DailyMissionPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  SceneObject* panel = PopupPanel(root.get(), kMissionPanel, popup);
  CloseButton(panel, kMissionPanel, popup);
  AddTitle(panel, kMissionPanel, "IconMission", "name_daily_mission_title");

  SceneObject* group = Child(panel, "Group", {kMissionCell.x, kMissionPanel.y - 200}, {0, -60});
  auto* layout = group->AddComponent<CellLayout>();
  layout->cellSize = kMissionCell;
  layout->spacing = {0, kMissionGap};
  popup->group = group;
  popup->cellTemplate = std::make_shared<Template>("Mission", BuildMissionCell);
  popup->cell = SceneObject::Attach(BuildMissionCell(), group)->GetComponent<DailyMissionCell>();
  return root;
}

// ---- the daily-reward calendar ----

std::unique_ptr<SceneObject> BuildDayCell() {
  auto root = Node("Day", kDayCell);
  auto* cell = root->AddComponent<DailyRewardCell>();
  cell->defaultDayColor = kFutureDay;
  cell->todayColor = kReachedDay;
  cell->claimColor = kClaimedAmount;
  AddImage(root.get(), "Panel", palette::PanelLight)->type = ImageType::Sliced;

  SceneObject* today = StretchedChild(root.get(), "Today");
  AddImage(today, "PanelOutline", palette::Accent)->type = ImageType::Sliced;
  today->SetActive(false);
  cell->objToday = today;

  Text* caption = AddLabel(root.get(), "TextDay", "", 38, {250, 60}, {0, 145}, kFutureDay);
  caption->bold = true;
  cell->textDay = caption;
  AddImage(Child(root.get(), "Icon", {120, 120}, {0, 55}), "CoinBig");
  Text* value = AddLabel(root.get(), "TextValue", "", 46, {250, 64}, {0, -30}, kAmount);
  value->bold = true;
  cell->textValue = value;
  cell->objClaim = AddStamp(root.get(), "Claim", {150, 150}, {0, 55}, palette::Bonus, false);
  cell->objClaimTween = AddStamp(root.get(), "ClaimTween", {150, 150}, {0, 55}, palette::Bonus, true);

  // The advertisement bonus.
  SceneObject* band = Child(root.get(), "Bonus", {252, 100}, {0, -125});
  AddImage(band, "PanelSmall", palette::PanelDeep)->type = ImageType::Sliced;
  AddImage(Child(band, "IconAd", {40, 40}, {-95, 0}), "IconAd", palette::Warm);
  Image* icon = AddImage(Child(band, "IconBonus", {50, 50}, {-50, 0}), "CoinBig");
  icon->preserveAspect = true;
  cell->imageIconAd = icon;
  Text* value2 = AddLabel(band, "TextValue2", "", 38, {96, 60}, {36, 0}, kAmount);
  value2->bold = true;
  value2->alignment = TextAnchor::MiddleLeft;
  cell->textValue2 = value2;
  SceneObject* adToday = StretchedChild(band, "AdToday");
  AddImage(adToday, "PanelOutline", palette::Warm)->type = ImageType::Sliced;
  adToday->SetActive(false);
  cell->objAdToday = adToday;
  cell->objAdClaim = AddStamp(band, "AdClaim", {64, 64}, {95, 0}, palette::Bonus, false);
  cell->objAdClaimTween = AddStamp(band, "AdClaimTween", {64, 64}, {95, 0}, palette::Bonus, true);
  return root;
}

std::unique_ptr<SceneObject> BuildDailyRewardPopup() {
  auto root = ScreenRoot("DailyRewardPopup");
  auto* popup = root->AddComponent<DailyRewardPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  SceneObject* panel = PopupPanel(root.get(), kRewardPanel, popup);
  CloseButton(panel, kRewardPanel, popup);
  AddTitle(panel, kRewardPanel, "IconCalendar", "name_daily_reward_title");

  SceneObject* grid = Child(panel, "Grid", {kDayColumns * kDayCell.x + (kDayColumns - 1) * kDayGap.x, 800}, {0, 70});
  auto* layout = grid->AddComponent<CellLayout>();
  layout->columns = kDayColumns;
  layout->cellSize = kDayCell;
  layout->spacing = kDayGap;
  popup->grid = grid;
  popup->prefabCell = std::make_shared<Template>("Day", BuildDayCell);

  // One button with the look of what it claims: the day's reward, the
  // advertisement bonus, or, with both taken, a dimmed caption.
  const Vec2 size{560, 150};
  Button* claim = MakeButton(Child(panel, "ButtonClaim", size, {0, -kRewardPanel.y / 2 + 170}), "Button",
                             palette::PanelLight);
  claim->onClick.AddListener([popup] { popup->OnClickReward(); });
  AddTermLabel(claim->gameObject(), "Label", "name_daily_claim", 50, size, {}, palette::TextDim)->bold = true;

  SceneObject* day = StretchedChild(claim->gameObject(), "Claim");
  AddImage(day, "Button", palette::Bonus);
  AddTermLabel(day, "Label", "name_daily_claim", 50, size)->bold = true;
  day->SetActive(false);
  popup->objClaim = day;

  SceneObject* bonus = StretchedChild(claim->gameObject(), "AdClaim");
  AddImage(bonus, "Button", palette::Warm);
  // The warm fill is bright: its caption and icon take the dark ink.
  AddImage(Child(bonus, "Icon", {64, 64}, {-size.x / 2 + 70, 0}), "IconAd", palette::TextOnBright);
  AddTermLabel(bonus, "Label", "name_daily_ad_bonus", 44, {size.x - 140, size.y}, {40, 0}, palette::TextOnBright)
      ->bold = true;
  bonus->SetActive(false);
  popup->objAdClaim = bonus;
  return root;
}

}  // namespace

void RegisterDailyTemplates() {
  Resources::RegisterTemplate("UI/DailyMissionPopup", BuildDailyMissionPopup);
  Resources::RegisterTemplate("UI/DailyRewardPopup", BuildDailyRewardPopup);
}

}  // namespace chroma::content

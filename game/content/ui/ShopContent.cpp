// Templates of the cosmetics shop and the colour-set popup, and of the cells
// of their grids.
//
//   screen             backdrop  back key  banner  sounds
//   ShopPopup          DimBlur   closes    above   PopupOn / PopupClose
//   ColorSelectPopup   DimBlur   closes    above   PopupOn / PopupClose
//
// Both show the colour set as the run's joystick does: three sectors, one per
// slot, in the slot's colour. In the shop the avatar stands in the middle of
// the wheel (the wheel shows on the colour tab only); in the popup the wheel
// is the slot chooser above the colour grid. The edited slot's sector is lit
// with a white halo.
//
// Paths: "Canvas/ShopPopup/BackGround/Stage/Joystick/Sector0".."Sector2",
// "Canvas/ShopPopup/BackGround/Tabs/Tab0".."Tab3" (toggles),
// "Canvas/ColorSelectPopup/BackGround/Wheel/Sector0".., ".../ButtonOk".
#include "game/content/ui/ShopContent.h"

#include <array>
#include <memory>
#include <string>

#include "game/content/Content.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/platform/GridView.h"
#include "game/platform/Tween.h"
#include "game/screens/BallCell.h"
#include "game/screens/ColorCell.h"
#include "game/screens/ColorSelectPopup.h"
#include "game/screens/ShopPopup.h"

namespace chroma::content {

namespace {

using namespace ui;

constexpr Vec2 kCellSize{300, 266};
constexpr Vec2 kCellGap{18, 18};
constexpr Vec2 kPictureSize{150, 150};
constexpr Vec2 kPictureOffset{0, 28};

// Cell looks: owned and not-owned backgrounds, the price within and above
// the balance, the colour frame at rest and picked.
constexpr Color kOwnedCell = palette::PanelLight;
constexpr Color kForSaleCell = palette::PanelDeep;
constexpr Color kPrice = palette::Coin;
// A price above the balance is dimmed, not alarmed: still readable, no
// longer gold.
constexpr Color kPriceShort = palette::TextDim;
constexpr Color kBrush = palette::WithAlpha(palette::Text, 0.14f);
constexpr Color kBrushPicked = palette::Warm;
// The wheel: sectors at rest, the halo of the edited slot.
constexpr float kSectorAlpha = 0.8f;
constexpr Color kSlotHalo = palette::WithAlpha(palette::Text, 0.6f);

void TopAnchored(SceneObject* o, float fromTop) {
  auto* rt = o->GetComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
  rt->anchoredPosition.y = -fromTop;
}

// A pulse of the object's scale, restarted from code.
TweenAnimation* AddPulse(SceneObject* o, float by) {
  auto* pulse = o->AddComponent<TweenAnimation>();
  pulse->animationType = TweenAnimation::Kind::Scale;
  pulse->isRelative = true;
  pulse->endValue = {by, by, 0};
  pulse->duration = 0.1f;
  pulse->loops = 2;
  pulse->loopType = TweenAnimation::LoopType::Yoyo;
  return pulse;
}

// The price on a coin tag: the label is the tag, so hiding it hides the coin.
Text* AddPriceTag(SceneObject* cell) {
  Text* price = AddLabel(cell, "Price", "", 40, {150, 56}, {28, -92}, kPrice);
  price->alignment = TextAnchor::MiddleLeft;
  price->bold = true;
  AddImage(Child(price->gameObject(), "Coin", {44, 44}, {-30, 0}, anchor::Left), "Coin");
  return price;
}

// The check mark badge in a cell's upper-right corner.
SceneObject* AddCheckBadge(SceneObject* parent) {
  SceneObject* badge = Child(parent, "Check", {58, 58}, {-36, -36}, anchor::UpperRight);
  AddImage(badge, "Circle", palette::Accent);
  AddImage(Child(badge, "Icon", {38, 38}), "IconCheck", palette::Panel);
  return badge;
}

SceneObject* AddCellBackground(SceneObject* cell, Image** imageOut) {
  Image* bg = AddImage(cell, "PanelSmall", kOwnedCell, true);
  bg->type = ImageType::Sliced;
  auto* button = cell->AddComponent<Button>();
  button->targetGraphic = bg;
  if (imageOut) *imageOut = bg;
  return cell;
}

std::unique_ptr<SceneObject> BuildBallCell() {
  auto root = Node(ShopPopup::BALL_CELL, kCellSize);
  auto* cell = root->AddComponent<BallCell>();
  cell->enableColor = kOwnedCell;
  cell->disableColor = kForSaleCell;
  cell->priceColor = kPrice;
  cell->priceShortColor = kPriceShort;
  AddCellBackground(root.get(), &cell->imageBG);
  root->GetComponent<Button>()->onClick.AddListener([cell] { cell->OnClick(); });

  // The face hangs under the body: an effect cell hides both at once.
  SceneObject* body = Child(root.get(), "Body", kPictureSize, kPictureOffset);
  cell->imageBody = AddImage(body, BallCell::DEFAULT_BODY, palette::Text);
  cell->imageBody->preserveAspect = true;
  cell->imageFace = AddImage(Child(body, "Face", kPictureSize), BallCell::DEFAULT_FACE, palette::FaceInk);
  cell->imageFace->preserveAspect = true;
  cell->imageEffect = AddImage(Child(root.get(), "Effect", kPictureSize, kPictureOffset), "Fx000");
  cell->imageEffect->preserveAspect = true;

  SceneObject* worn = StretchedChild(root.get(), "Confirm");
  AddImage(worn, "PanelOutline", palette::Accent)->type = ImageType::Sliced;
  AddCheckBadge(worn);
  cell->confirm = worn;
  worn->SetActive(false);

  cell->textPrice = AddPriceTag(root.get());
  return root;
}

std::unique_ptr<SceneObject> BuildColorCell() {
  auto root = Node(ShopPopup::COLOR_CELL, kCellSize);
  auto* cell = root->AddComponent<ColorCell>();
  cell->defaultColor = kBrush;
  cell->selectColor = kBrushPicked;
  cell->priceColor = kPrice;
  cell->priceShortColor = kPriceShort;
  AddCellBackground(root.get(), nullptr);
  root->GetComponent<Button>()->onClick.AddListener([cell] { cell->OnClickColorSelect(); });

  SceneObject* brush = StretchedChild(root.get(), "Brush", 4);
  cell->imageBrush = AddImage(brush, "PanelOutline", kBrush);
  cell->imageBrush->type = ImageType::Sliced;

  SceneObject* swatch = Child(root.get(), "Swatch", kPictureSize, kPictureOffset);
  cell->imageColor = AddImage(swatch, "Color000");
  cell->imageColor->preserveAspect = true;
  cell->tweens.push_back(AddPulse(swatch, 0.12f));
  SceneObject* symbol = Child(swatch, "Symbol", {64, 64}, {0, 0});
  cell->imageSymbol = AddImage(symbol, "Symbol0");
  symbol->SetActive(false);

  SceneObject* check = AddCheckBadge(root.get());
  cell->imageCheck = check->GetComponent<Image>();
  check->SetActive(false);

  cell->textPrice = AddPriceTag(root.get());
  return root;
}

// The three slots as the joystick's sectors (slot i is sector i, as in the
// run): a button per sector, and per slot a marker, hidden but for the edited
// slot, that lights the sector in its colour inside a white halo.
struct SlotWheel {
  std::array<Image*, 3> sector{};
  std::array<Image*, 3> light{};
  std::array<Image*, 3> marker{};
  std::array<TweenAnimation*, 3> pulse{};
  std::array<Button*, 3> button{};
  std::array<Image*, 3> symbol{};
};

SlotWheel BuildSlotWheel(SceneObject* wheel, float size) {
  SlotWheel w;
  AddImage(StretchedChild(wheel, "Background"), "JoystickBackground");
  for (int i = 0; i < 3; ++i) {
    const auto s = static_cast<size_t>(i);
    SceneObject* sector = StretchedChild(wheel, "Sector" + std::to_string(i));
    Image* image = AddImage(sector, "JoystickSector" + std::to_string(i), palette::WithAlpha(palette::Text, kSectorAlpha), true);
    // The three sectors share one square: a touch belongs to the one drawn under it.
    image->alphaHitTestMinimumThreshold = 0.1f;
    auto* button = sector->AddComponent<Button>();
    button->targetGraphic = image;
    w.sector[s] = image;
    w.button[s] = button;
  }
  for (int i = 0; i < 3; ++i) {
    const auto s = static_cast<size_t>(i);
    SceneObject* marker = Child(wheel, "Select" + std::to_string(i), {size * 1.06f, size * 1.06f});
    w.marker[s] = AddImage(marker, "JoystickSectorLight" + std::to_string(i), kSlotHalo);
    w.light[s] = AddImage(Child(marker, "Light", {size, size}), "JoystickSectorLight" + std::to_string(i));
    w.pulse[s] = AddPulse(marker, 0.04f);
    marker->SetActive(false);
  }
  // The symbols sit at the middle of each sector's band, as on the run's wheel
  // (sector 0 left, 1 lower right, 2 upper right).
  const float mid = size * 0.315f;
  const Vec2 at[3] = {{-mid, 0}, {mid * 0.5f, -mid * 0.866f}, {mid * 0.5f, mid * 0.866f}};
  for (int i = 0; i < 3; ++i) {
    SceneObject* symbol = Child(wheel, "Symbol" + std::to_string(i), {size * 0.2f, size * 0.2f}, at[i]);
    w.symbol[static_cast<size_t>(i)] = AddImage(symbol, "Symbol0");
    symbol->SetActive(false);
  }
  return w;
}

std::unique_ptr<SceneObject> BuildShopPopup() {
  auto root = ScreenRoot("ShopPopup");
  auto* popup = root->AddComponent<ShopPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  popup->isBannerMode = true;

  SceneObject* panel = StretchedChild(root.get(), "BackGround");
  panel->GetComponent<RectTransform>()->Stretch(40, 40, 40, 90);
  AddImage(panel, "PopupPanel", palette::Panel, true)->type = ImageType::Sliced;
  popup->backGround = panel;

  // Title, balance, close.
  SceneObject* title = Child(panel, "Title", {520, 120});
  TopAnchored(title, 80);
  AddImage(Child(title, "Icon", {88, 88}, {-170, 0}), "IconShop", palette::Warm);
  Text* titleText = AddTermLabel(title, "Text", "name_shop_title", 66, {360, 120}, {50, 0});
  titleText->bold = true;
  titleText->gradientPreset = "Gold";
  SceneObject* coin = Child(panel, "Coin", {260, 90}, {170, -80}, anchor::UpperLeft);
  AddImage(Child(coin, "Icon", {68, 68}, {40, 0}, anchor::Left), "Coin");
  popup->textCoin = AddText(Child(coin, "Text", {180, 90}, {40, 0}), "0", 52, palette::Coin, "Gold");
  popup->textCoin->alignment = TextAnchor::MiddleLeft;
  Button* close = AddIconButton(panel, "ButtonClose", "IconClose", {-80, -80});
  {
    auto* rt = close->GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {1.0f, 1.0f};
  }
  popup->ButtonClose = close;

  // The stage: the avatar over its trail, the slot wheel around it on the
  // colour tab.
  SceneObject* stage = Child(panel, "Stage", {1000, 460});
  TopAnchored(stage, 380);
  AddImage(Child(stage, "Shine", {560, 560}), "SoftCircle", palette::RewardShine);
  SceneObject* trail = Child(stage, "Trail", {200, 240}, {0, -120});
  const float trailSize[3] = {64, 48, 34};
  const float trailY[3] = {10, -45, -90};
  const float trailAlpha[3] = {0.85f, 0.6f, 0.35f};
  for (int k = 0; k < 3; ++k) {
    Image* particle = AddImage(Child(trail, "Particle" + std::to_string(k), {trailSize[k], trailSize[k]}, {0, trailY[k]}),
                               "Player_fx/Fx000", palette::WithAlpha(palette::Text, trailAlpha[k]));
    popup->imagePreviewTrail.push_back(particle);
  }

  const float wheelSize = 450;
  SceneObject* wheelObject = Child(stage, "Joystick", {wheelSize, wheelSize});
  SlotWheel wheel = BuildSlotWheel(wheelObject, wheelSize);
  for (int i = 0; i < 3; ++i) {
    const auto s = static_cast<size_t>(i);
    popup->imageJoystick[s] = wheel.sector[s];
    popup->imageJoystickSymbol[s] = wheel.symbol[s];
    popup->imageJoystick2[s] = wheel.light[s];
    popup->imageJoystickSelect[s] = wheel.marker[s];
    popup->tweenJoystickSelect[s] = wheel.pulse[s];
    wheel.button[s]->onClick.AddListener([popup, i] { popup->OnClickJoystick(i); });
  }
  Text* hint = AddTermLabel(wheelObject, "Hint", "name_shop_slot_hint", 32, {210, 200}, {wheelSize / 2 + 125, 40},
                            palette::TextDim);
  hint->alignment = TextAnchor::MiddleLeft;
  popup->joystick = wheelObject;
  wheelObject->SetActive(false);

  SceneObject* avatar = Child(stage, "Avatar", {210, 210});
  popup->imagePreviewBody = AddImage(avatar, BallCell::DEFAULT_BODY);
  popup->imagePreviewBody->preserveAspect = true;
  popup->imagePreviewFace = AddImage(Child(avatar, "Face", {210, 210}), BallCell::DEFAULT_FACE);
  popup->imagePreviewFace->preserveAspect = true;

  // The tabs, body first; their order is the order of ShopPopup::eToggleType.
  SceneObject* tabs = Child(panel, "Tabs", {960, 110});
  TopAnchored(tabs, 675);
  auto* group = tabs->AddComponent<ToggleGroup>();
  struct TabLook {
    const char* term;
    const char* icon;
    Color iconColor;
  };
  const TabLook looks[ShopPopup::TAB_COUNT] = {
      {"name_shop_tab_body", "Shape003", palette::Text},
      {"name_shop_tab_face", BallCell::DEFAULT_BODY, palette::Text},
      {"name_shop_tab_effect", "Fx001", Color::White()},
      {"name_shop_tab_color", "IconPalette", palette::Text},
  };
  for (int i = 0; i < ShopPopup::TAB_COUNT; ++i) {
    SceneObject* tab = Child(tabs, "Tab" + std::to_string(i), {228, 110}, {-360.0f + 240.0f * static_cast<float>(i), 0});
    Image* back = AddImage(tab, "PanelSmall", palette::PanelLight, true);
    back->type = ImageType::Sliced;
    auto* toggle = tab->AddComponent<Toggle>();
    toggle->targetGraphic = back;
    toggle->group = group;
    SceneObject* on = StretchedChild(tab, "On");
    AddImage(on, "PanelSmall", palette::AccentDeep)->type = ImageType::Sliced;
    toggle->graphic = on;
    SceneObject* iconObject = Child(tab, "Icon", {62, 62}, {-70, 0});
    AddImage(iconObject, looks[i].icon, looks[i].iconColor)->preserveAspect = true;
    // A face alone is a few strokes: the tab shows it on a ball.
    if (i == static_cast<int>(ShopPopup::eToggleType::Face))
      AddImage(Child(iconObject, "Face", {62, 62}), BallCell::DEFAULT_FACE, palette::FaceInk)->preserveAspect = true;
    Text* label = AddTermLabel(tab, "Label", looks[i].term, 34, {150, 100}, {34, 0});
    label->bold = true;
    toggle->SetIsOnWithoutNotify(i == 0);
    popup->toggleTab.push_back(toggle);
  }

  // The grid, with a touch surface for dragging.
  SceneObject* gridObject = StretchedChild(panel, "ScrollView");
  gridObject->GetComponent<RectTransform>()->Stretch(30, 30, 30, 740);
  AddImage(gridObject, "", Color::Clear(), true);
  StretchedChild(gridObject, "Content");
  auto* grid = gridObject->AddComponent<GridView>();
  grid->columns = 3;
  grid->cellSize = kCellSize;
  grid->spacing = kCellGap;
  grid->topMargin = 8;
  grid->AddTemplate(ShopPopup::BALL_CELL, std::make_shared<Template>(ShopPopup::BALL_CELL, BuildBallCell));
  grid->AddTemplate(ShopPopup::COLOR_CELL, std::make_shared<Template>(ShopPopup::COLOR_CELL, BuildColorCell));
  popup->scrollView = grid;
  return root;
}

std::unique_ptr<SceneObject> BuildColorSelectPopup() {
  auto root = ScreenRoot("ColorSelectPopup");
  auto* popup = root->AddComponent<ColorSelectPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  popup->isBannerMode = true;
  const Vec2 size{980, 1650};
  SceneObject* panel = PopupPanel(root.get(), size, popup);
  CloseButton(panel, size, popup);

  AddPopupTitle(panel, "IconPalette", "name_color_title", {0, size.y / 2 - style::TitleInset});

  const float wheelSize = 380;
  SceneObject* wheelObject = Child(panel, "Wheel", {wheelSize, wheelSize}, {-150, size.y / 2 - 350});
  SlotWheel wheel = BuildSlotWheel(wheelObject, wheelSize);
  for (int i = 0; i < 3; ++i) {
    const auto s = static_cast<size_t>(i);
    popup->imageJoystick[s] = wheel.sector[s];
    popup->imageJoystickSymbol[s] = wheel.symbol[s];
    popup->imageJoystick2[s] = wheel.light[s];
    popup->imageJoystickSelect[s] = wheel.marker[s];
    popup->tweenJoystickSelect[s] = wheel.pulse[s];
    wheel.button[s]->onClick.AddListener([popup, i] { popup->OnClickJoystick(i); });
  }
  Text* hint = AddTermLabel(panel, "Hint", "name_color_slot_hint", 36, {340, 300}, {250, size.y / 2 - 350},
                            palette::TextDim);
  hint->alignment = TextAnchor::MiddleLeft;

  SceneObject* gridObject = StretchedChild(panel, "ScrollView");
  gridObject->GetComponent<RectTransform>()->Stretch(30, 190, 30, 560);
  AddImage(gridObject, "", Color::Clear(), true);
  StretchedChild(gridObject, "Content");
  auto* grid = gridObject->AddComponent<GridView>();
  grid->columns = 3;
  grid->cellSize = kCellSize;
  grid->spacing = kCellGap;
  grid->topMargin = 8;
  grid->AddTemplate(ColorSelectPopup::COLOR_CELL, std::make_shared<Template>(ColorSelectPopup::COLOR_CELL, BuildColorCell));
  popup->scrollView = grid;

  Button* ok = AddButton(panel, "ButtonOk", {380, 130}, {0, -size.y / 2 + 100}, palette::Accent, "name_ok");
  ok->onClick.AddListener([popup] { popup->OnClickOK(); });
  return root;
}

}  // namespace

void RegisterShopTemplates() {
  Resources::RegisterTemplate("UI/ShopPopup", BuildShopPopup);
  Resources::RegisterTemplate("UI/ColorSelectPopup", BuildColorSelectPopup);
}

}  // namespace chroma::content

// The cosmetics shop and the colour-set popup on the booted game, against
// the embedded backend: purchases at and below the price and refused by the
// server, wearing, the tabs, the swap rule of the colour set in every slot,
// the colour popup's list and OK, the coin label's refresh rule, the set
// surviving a restart and the next run wearing what was chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/backend/ServerManager.h"
#include "game/data/ColorManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/UIManager.h"
#include "game/platform/Analytics.h"
#include "game/platform/Audio.h"
#include "game/platform/Preferences.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/PlayerObject.h"
#include "game/run/ResultPopup.h"
#include "game/run/VariableJoystick.h"
#include "game/screens/BallCell.h"
#include "game/screens/ColorCell.h"
#include "game/screens/ColorSelectPopup.h"
#include "game/screens/ShopPopup.h"
#include "support/CountedRequests.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

constexpr const char* kShopButton = "Canvas/Lobby/ShopButton";
constexpr const char* kColorButton = "Canvas/Lobby/ColorButton";
constexpr const char* kAlertYes = "Canvas/AlertPopup/BackGround/ButtonYes";
constexpr const char* kPurchasePath = "/v1/catalog/purchase";
constexpr const char* kColor3Key = "user_3Color";

// Counts the hub's events while it lives.
struct Events {
  int coin = 0, item = 0, colors = 0;
  std::vector<std::string> toasts;
  void OnEventCoinUpdate() { ++coin; }
  void OnEventItemChanged() { ++item; }
  void OnEventJoystickColorChange() { ++colors; }
  void OnEventToast(const std::string& text) { toasts.push_back(text); }
  Events() {
    auto* hub = GameEventManager::Instance();
    hub->EventCoinUpdate.Subscribe(this, &Events::OnEventCoinUpdate);
    hub->EventItemChanged.Subscribe(this, &Events::OnEventItemChanged);
    hub->EventJoystickColorChange.Subscribe(this, &Events::OnEventJoystickColorChange);
    hub->EventToast.Subscribe(this, &Events::OnEventToast);
  }
  ~Events() {
    auto* hub = GameEventManager::Instance();
    hub->EventCoinUpdate.Unsubscribe(this, &Events::OnEventCoinUpdate);
    hub->EventItemChanged.Unsubscribe(this, &Events::OnEventItemChanged);
    hub->EventJoystickColorChange.Unsubscribe(this, &Events::OnEventJoystickColorChange);
    hub->EventToast.Unsubscribe(this, &Events::OnEventToast);
  }
};

// Effect clips played since the last call.
std::vector<std::string> Sounds() {
  std::vector<std::string> out;
  auto& device = dynamic_cast<RecordingAudioDevice&>(Audio::Device());
  for (const auto& e : device.Entries(RecordingAudioDevice::Op::PlayOneShot)) out.push_back(e.clip);
  device.ClearLog();
  return out;
}

bool IsOpen(BaseUI<>* screen) {
  if (!screen || !screen->gameObject()->activeSelf()) return false;
  for (const auto& h : UIManager::Instance()->popupStack)
    if (h.get() == screen) return true;
  return false;
}
bool AlertOpen() { return AlertPopup::HasInstance() && IsOpen(AlertPopup::Instance()); }

// Coins the server credits as a run's payout (the balance rises at once).
void EarnCoins(GameHarness& game, int coins) {
  ServerManager::Instance()->SetRewardCoin(coins, false);
  game.Frames(2);
}

ShopPopup* OpenShop(GameHarness& game, ShopPopup::eToggleType tab = ShopPopup::eToggleType::Body) {
  EXPECT_TRUE(game.Click(kShopButton));
  game.Frames(1);
  ShopPopup* shop = ShopPopup::Instance();
  shop->toggleTab[static_cast<size_t>(tab)]->Press();
  game.Frames(1);
  return shop;
}

template <typename T>
std::vector<T*> Cells(GridView* grid) {
  std::vector<T*> out;
  for (SceneObject* o : grid->shownCells())
    if (T* c = o->GetComponent<T>()) out.push_back(c);
  return out;
}

BallCell* BallCellOf(ShopPopup* shop, const std::string& itemId) {
  for (BallCell* c : Cells<BallCell>(shop->scrollView))
    if (c->item() && c->item()->itemId() == itemId) return c;
  ADD_FAILURE() << "no shown cell for " << itemId;
  return nullptr;
}

ColorCell* ColorCellOf(GridView* grid, int colorIndex) {
  for (ColorCell* c : Cells<ColorCell>(grid))
    if (c->colorData && c->colorData->index == colorIndex) return c;
  return nullptr;
}

bool PriceShown(const Text* price) { return price && price->gameObject()->activeSelf(); }

bool Owns(const std::string& itemId) {
  const auto& inventory = DataManager::Instance()->userInventory;
  return std::any_of(inventory.begin(), inventory.end(), [&](const auto& e) { return e.ItemId == itemId; });
}

TEST(ShopTest, ABalanceOfExactlyThePriceBuysTheItemWhichIsWornOnlyWhenTappedAgain) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  MemoryAnalytics analytics;
  IAnalyticsService* previousAnalytics = &Analytics::Get();
  Analytics::Set(&analytics);
  EarnCoins(game, 300);
  ShopPopup* shop = OpenShop(game);
  EXPECT_EQ(analytics.Count("open_shop"), 1u);
  EXPECT_EQ(shop->textCoin->text, "300");

  // The free ball is worn and has no price; the cube costs exactly the balance.
  BallCell* ball = BallCellOf(shop, "Body_000");
  ASSERT_TRUE(ball);
  EXPECT_TRUE(ball->confirm->activeSelf());
  EXPECT_FALSE(PriceShown(ball->textPrice));
  EXPECT_EQ(ball->imageBG->color, ball->enableColor);
  BallCell* cube = BallCellOf(shop, "Body_001");
  ASSERT_TRUE(cube);
  EXPECT_FALSE(cube->confirm->activeSelf());
  EXPECT_TRUE(PriceShown(cube->textPrice));
  EXPECT_EQ(cube->textPrice->text, "300");
  EXPECT_EQ(cube->textPrice->color, cube->priceColor);
  EXPECT_EQ(cube->imageBG->color, cube->disableColor);

  // The tap asks first, and the avatar tries the cube on meanwhile.
  Counted requests;
  Events events;
  cube->OnClick();
  game.Frames(1);
  ASSERT_TRUE(AlertOpen());
  EXPECT_EQ(AlertPopup::Instance()->textBody->text, "Do you want to buy this item?");
  EXPECT_EQ(requests[kPurchasePath], 0);
  EXPECT_EQ(shop->imagePreviewBody->sprite->name(), "Shape001");

  ASSERT_TRUE(game.Click(kAlertYes));
  game.Frames(3);
  EXPECT_EQ(requests[kPurchasePath], 1);
  DataManager* dm = DataManager::Instance();
  EXPECT_EQ(dm->coin(), 0);
  EXPECT_TRUE(Owns("Body_001"));
  EXPECT_EQ(events.coin, 1);
  EXPECT_EQ(events.item, 1);
  EXPECT_TRUE(IsOpen(BaseUI<RewardConfirmPopup>::Instance()));
  EXPECT_EQ(shop->textCoin->text, "0");

  // Bought, not worn: the cell shows it owned; the avatar wears the ball again.
  cube = BallCellOf(shop, "Body_001");
  EXPECT_FALSE(PriceShown(cube->textPrice));
  EXPECT_EQ(cube->imageBG->color, cube->enableColor);
  EXPECT_FALSE(cube->confirm->activeSelf());
  EXPECT_EQ(dm->currentBody()->itemId(), "Body_000");
  EXPECT_EQ(shop->imagePreviewBody->sprite->name(), "Shape000");
  BaseUI<RewardConfirmPopup>::Instance()->Close();

  // An owned item is put on with a tap: no question, no request.
  Sounds();
  cube->OnClick();
  game.Frames(1);
  EXPECT_FALSE(AlertOpen());
  EXPECT_EQ(requests[kPurchasePath], 1);
  EXPECT_EQ(dm->currentBody()->itemId(), "Body_001");
  EXPECT_EQ(game.prefs().GetInt("user_body", -1), 1);
  EXPECT_EQ(events.item, 2);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"intro"});
  EXPECT_TRUE(BallCellOf(shop, "Body_001")->confirm->activeSelf());
  EXPECT_FALSE(BallCellOf(shop, "Body_000")->confirm->activeSelf());
  EXPECT_EQ(shop->imagePreviewBody->sprite->name(), "Shape001");

  // The worn item again: nothing, not even a sound.
  BallCellOf(shop, "Body_001")->OnClick();
  game.Frames(1);
  EXPECT_EQ(events.item, 2);
  EXPECT_TRUE(Sounds().empty());

  // The free ball is put back on without buying it.
  BallCellOf(shop, "Body_000")->OnClick();
  game.Frames(1);
  EXPECT_EQ(requests[kPurchasePath], 1);
  EXPECT_EQ(dm->currentBody()->itemId(), "Body_000");
  Analytics::Set(previousAnalytics);
}

TEST(ShopTest, OneCoinShortTheTapOnlyToastsThatCoinsAreMissing) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  EarnCoins(game, 299);
  ShopPopup* shop = OpenShop(game);
  BallCell* cube = BallCellOf(shop, "Body_001");
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->textPrice->color, cube->priceShortColor);

  Counted requests;
  Events events;
  cube->OnClick();
  game.Frames(2);
  EXPECT_EQ(events.toasts, std::vector<std::string>{"Not enough coins."});
  EXPECT_FALSE(AlertOpen());
  EXPECT_EQ(requests[kPurchasePath], 0);
  EXPECT_EQ(DataManager::Instance()->coin(), 299);
  EXPECT_FALSE(Owns("Body_001"));
  EXPECT_EQ(events.item, 0);
}

TEST(ShopTest, APurchaseTheServerRefusesChangesNothing) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  // The device believes in 300 coins the server does not hold.
  DataManager* dm = DataManager::Instance();
  dm->coin(300);
  ShopPopup* shop = OpenShop(game, ShopPopup::eToggleType::Face);
  const size_t inventory = dm->userInventory.size();
  const std::string worn = dm->currentFace()->itemId();

  Events events;
  BallCellOf(shop, "Face_002")->OnClick();  // 400: above even the believed balance
  game.Frames(1);
  EXPECT_FALSE(AlertOpen());
  BallCellOf(shop, "Face_001")->OnClick();  // 200
  game.Frames(1);
  ASSERT_TRUE(game.Click(kAlertYes));
  game.Frames(3);

  // The backend's message in the one-button alert; the profile as it was.
  ASSERT_TRUE(AlertOpen());
  EXPECT_FALSE(AlertPopup::Instance()->textBody->text.empty());
  EXPECT_FALSE(AlertPopup::Instance()->objNo->activeSelf());
  EXPECT_EQ(dm->coin(), 300);
  EXPECT_EQ(dm->userInventory.size(), inventory);
  EXPECT_EQ(dm->currentFace()->itemId(), worn);
  EXPECT_EQ(events.coin, 0);
  EXPECT_EQ(events.item, 0);
  EXPECT_FALSE(IsOpen(BaseUI<RewardConfirmPopup>::Instance()));
  BallCell* face = BallCellOf(shop, "Face_001");
  EXPECT_TRUE(PriceShown(face->textPrice));
  EXPECT_EQ(face->imageBG->color, face->disableColor);
}

TEST(ShopTest, TabsSwitchListsScrollToTheTopAndShowTheWheelOnlyForColours) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  ShopPopup* shop = OpenShop(game);
  GridView* grid = shop->scrollView;
  DataManager* dm = DataManager::Instance();
  EXPECT_EQ(grid->itemCount(), static_cast<int>(dm->bodyItems.size()));
  EXPECT_FALSE(shop->joystick->activeSelf());

  const struct {
    ShopPopup::eToggleType tab;
    size_t count;
    bool wheel;
  } tabs[] = {
      {ShopPopup::eToggleType::Face, dm->faceItems.size(), false},
      {ShopPopup::eToggleType::Color, dm->colorItems.size(), true},
      {ShopPopup::eToggleType::Effect, dm->effectItems.size(), false},
      {ShopPopup::eToggleType::Body, dm->bodyItems.size(), false},
  };
  for (const auto& t : tabs) {
    SCOPED_TRACE(static_cast<int>(t.tab));
    // Scrolled down where the list is longer than the grid (the trails fit).
    grid->ScrollToItem(grid->itemCount() - 1);
    if (grid->rowCount() > grid->visibleRowCount()) {
      ASSERT_GT(grid->firstShownRow(), 0);
    }
    shop->toggleTab[static_cast<size_t>(t.tab)]->Press();
    EXPECT_EQ(shop->currentType, t.tab);
    EXPECT_EQ(grid->itemCount(), static_cast<int>(t.count));
    EXPECT_EQ(grid->firstShownRow(), 0);
    EXPECT_EQ(shop->joystick->activeSelf(), t.wheel);
    const bool colorCells = !Cells<ColorCell>(grid).empty();
    EXPECT_EQ(colorCells, t.wheel);
    EXPECT_EQ(Cells<BallCell>(grid).empty(), t.wheel);
  }

  // The tab already shown: the list stays where it was scrolled.
  grid->ScrollToItem(grid->itemCount() - 1);
  const int row = grid->firstShownRow();
  shop->OnValueChangedTab(true, static_cast<int>(ShopPopup::eToggleType::Body));
  EXPECT_EQ(grid->firstShownRow(), row);

  // The shop reopens on the tab and slot it was closed on.
  shop->toggleTab[static_cast<size_t>(ShopPopup::eToggleType::Color)]->Press();
  shop->OnClickJoystick(1);
  shop->Close();
  ASSERT_TRUE(game.Click(kShopButton));
  game.Frames(1);
  EXPECT_EQ(shop->currentType, ShopPopup::eToggleType::Color);
  EXPECT_EQ(shop->joystickIndex, 1);
  EXPECT_TRUE(shop->imageJoystickSelect[1]->gameObject()->activeSelf());
  EXPECT_FALSE(shop->imageJoystickSelect[0]->gameObject()->activeSelf());
}

// Slot s takes colour c in the set [0, 1, 2]: the expected set, and whether
// anything changed.
TEST(ShopTest, TheSwapRuleInEverySlotCombination) {
  const struct {
    int slot, color;
    std::vector<int32_t> want;
    bool changed;
  } cases[] = {
      {0, 0, {0, 1, 2}, false}, {0, 1, {1, 0, 2}, true}, {0, 2, {2, 1, 0}, true}, {0, 3, {3, 1, 2}, true},
      {1, 0, {1, 0, 2}, true},  {1, 1, {0, 1, 2}, false}, {1, 2, {0, 2, 1}, true}, {1, 3, {0, 3, 2}, true},
      {2, 0, {2, 1, 0}, true},  {2, 1, {0, 2, 1}, true},  {2, 2, {0, 1, 2}, false}, {2, 3, {0, 1, 3}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " colour " + std::to_string(c.color));
    std::vector<int32_t> set{0, 1, 2};
    EXPECT_EQ(ShopPopup::PutColorInSlot(set, c.slot, c.color), c.changed);
    EXPECT_EQ(set, c.want);
  }
  // No such slot: nothing changes.
  std::vector<int32_t> set{0, 1, 2};
  EXPECT_FALSE(ShopPopup::PutColorInSlot(set, 3, 5));
  EXPECT_FALSE(ShopPopup::PutColorInSlot(set, -1, 5));
  EXPECT_EQ(set, (std::vector<int32_t>{0, 1, 2}));
}

// The same table through the shop's colour tab: pick the slot on the wheel,
// tap the colour; saved and announced only when the set changed.
TEST(ShopTest, TheColourTabPutsTheTappedColourIntoTheEditedSlot) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  EarnCoins(game, 300);
  ShopPopup* shop = OpenShop(game, ShopPopup::eToggleType::Color);
  GridView* grid = shop->scrollView;
  ColorCell* forest = ColorCellOf(grid, 3);
  ASSERT_TRUE(forest);
  EXPECT_TRUE(PriceShown(forest->textPrice));
  forest->OnClickColorSelect();
  game.Frames(1);
  ASSERT_TRUE(game.Click(kAlertYes));
  game.Frames(3);
  ASSERT_TRUE(Owns("Color_003"));
  BaseUI<RewardConfirmPopup>::Instance()->Close();
  EXPECT_FALSE(PriceShown(ColorCellOf(grid, 3)->textPrice));

  DataManager* dm = DataManager::Instance();
  const struct {
    int slot, color;
    std::vector<int32_t> want;
    bool changed;
  } cases[] = {
      {0, 0, {0, 1, 2}, false}, {0, 1, {1, 0, 2}, true}, {0, 2, {2, 1, 0}, true}, {0, 3, {3, 1, 2}, true},
      {1, 0, {1, 0, 2}, true},  {1, 1, {0, 1, 2}, false}, {1, 2, {0, 2, 1}, true}, {1, 3, {0, 3, 2}, true},
      {2, 0, {2, 1, 0}, true},  {2, 1, {0, 2, 1}, true},  {2, 2, {0, 1, 2}, false}, {2, 3, {0, 1, 3}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " colour " + std::to_string(c.color));
    dm->color3 = {0, 1, 2};
    GameEventManager::Instance()->OnEventJoystickColorChange();
    shop->OnClickJoystick(c.slot);
    grid->RefreshAllShownItem();
    game.prefs().DeleteKey(kColor3Key);
    Events events;
    ColorCell* cell = ColorCellOf(grid, c.color);
    ASSERT_TRUE(cell);
    cell->OnClickColorSelect();
    EXPECT_EQ(dm->color3, c.want);
    EXPECT_EQ(game.prefs().HasKey(kColor3Key), c.changed);
    EXPECT_EQ(events.colors, c.changed ? 1 : 0);
    // The check mark follows the edited slot's colour; the wheel shows the set.
    EXPECT_TRUE(ColorCellOf(grid, c.color)->isChecked());
    for (size_t i = 0; i < 3; ++i) {
      const Color want = ColorManager::Instance()->GetColorSetting(c.want[i]).joystickColor;
      EXPECT_EQ(shop->imageJoystick[i]->color.r, want.r);
      EXPECT_EQ(shop->imageJoystick[i]->color.g, want.g);
    }
    // A change clears the pick; the colour already in place keeps its frame.
    EXPECT_EQ(shop->selectIndex, c.changed ? -1 : c.color);
    EXPECT_EQ(ColorCellOf(grid, c.color)->isSelected(), !c.changed);
  }
  if (HasFailure()) return;
  EXPECT_EQ(game.prefs().GetString(kColor3Key), "[0,1,3]");
}

TEST(ShopTest, TheCoinLabelFollowsOpeningsAndItemChangesOnly) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  ShopPopup* shop = OpenShop(game);
  EXPECT_EQ(shop->textCoin->text, "0");
  DataManager::Instance()->coin(120);
  EXPECT_EQ(shop->textCoin->text, "0");
  GameEventManager::Instance()->OnEventItemChanged();
  EXPECT_EQ(shop->textCoin->text, "120");
  DataManager::Instance()->coin(80);
  shop->Close();
  ASSERT_TRUE(game.Click(kShopButton));
  EXPECT_EQ(shop->textCoin->text, "80");
}

TEST(ColorSelectPopupTest, ListsOwnedColoursAndThoseAboveTheBalanceButNotThoseItCouldBuy) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  EarnCoins(game, 500);
  ASSERT_TRUE(game.Click(kColorButton));
  game.Frames(1);
  ColorSelectPopup* popup = ColorSelectPopup::Instance();
  ASSERT_TRUE(IsOpen(popup));
  // Forest (300) and Ocean (500) are within the balance: the shop sells them.
  std::vector<std::string> listed;
  for (const auto& c : popup->colorDatas) listed.push_back(c->itemId());
  EXPECT_EQ(listed, (std::vector<std::string>{"Color_000", "Color_001", "Color_002", "Color_005", "Color_006",
                                              "Color_007", "Color_008", "Color_009", "Color_010", "Color_011"}));
  EXPECT_EQ(popup->scrollView->itemCount(), 10);
  // The free three show no price; a listed colour not owned always answers
  // with the toast.
  for (int free = 0; free < 3; ++free) EXPECT_FALSE(PriceShown(ColorCellOf(popup->scrollView, free)->textPrice));
  ColorCell* sunset = ColorCellOf(popup->scrollView, 5);
  ASSERT_TRUE(sunset);
  EXPECT_TRUE(PriceShown(sunset->textPrice));
  Events events;
  sunset->OnClickColorSelect();
  game.Frames(1);
  EXPECT_EQ(events.toasts, std::vector<std::string>{"Not enough coins."});
  EXPECT_FALSE(AlertOpen());
  EXPECT_FALSE(sunset->isSelected());
}

TEST(ColorSelectPopupTest, OkPutsThePickIntoTheLitSlotAndTheCloseButtonKeepsTheSet) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  DataManager* dm = DataManager::Instance();
  ASSERT_TRUE(game.Click(kColorButton));
  game.Frames(1);
  ColorSelectPopup* popup = ColorSelectPopup::Instance();
  GridView* grid = popup->scrollView;
  EXPECT_EQ(popup->joystickIndex, 0);
  EXPECT_TRUE(popup->imageJoystickSelect[0]->gameObject()->activeSelf());
  EXPECT_TRUE(ColorCellOf(grid, 0)->isChecked());

  // Slot 1 lit, its colour checked; a tap frames colour 2 and changes nothing yet.
  Events events;
  popup->OnClickJoystick(1);
  EXPECT_TRUE(popup->imageJoystickSelect[1]->gameObject()->activeSelf());
  EXPECT_FALSE(popup->imageJoystickSelect[0]->gameObject()->activeSelf());
  EXPECT_TRUE(ColorCellOf(grid, 1)->isChecked());
  ColorCellOf(grid, 2)->OnClickColorSelect();
  EXPECT_EQ(popup->selectIndex, 2);
  EXPECT_TRUE(ColorCellOf(grid, 2)->isSelected());
  EXPECT_EQ(ColorCellOf(grid, 2)->imageColor->color.a, ColorCell::SELECT_ALPHA);
  EXPECT_EQ(dm->color3, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(events.colors, 0);

  // OK: slot 1 takes colour 2, slot 2 the old colour 1; saved; closed.
  ASSERT_TRUE(game.Click("Canvas/ColorSelectPopup/BackGround/ButtonOk"));
  EXPECT_EQ(dm->color3, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(game.prefs().GetString(kColor3Key), "[0,2,1]");
  EXPECT_EQ(events.colors, 1);
  EXPECT_FALSE(IsOpen(popup));

  // A pick closed with the close button is dropped: OK after reopening only closes.
  ASSERT_TRUE(game.Click(kColorButton));
  ColorCellOf(grid, 0)->OnClickColorSelect();
  popup->Close();
  ASSERT_TRUE(game.Click(kColorButton));
  EXPECT_EQ(popup->joystickIndex, 1);
  EXPECT_EQ(popup->selectIndex, -1);
  game.prefs().DeleteKey(kColor3Key);
  popup->OnClickOK();
  EXPECT_FALSE(IsOpen(popup));
  EXPECT_FALSE(game.prefs().HasKey(kColor3Key));
  EXPECT_EQ(dm->color3, (std::vector<int32_t>{0, 2, 1}));

  // The slot's own colour picked: the set is saved as it stands.
  popup->Open(2);
  ColorCellOf(grid, 1)->OnClickColorSelect();
  popup->OnClickOK();
  EXPECT_EQ(dm->color3, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(game.prefs().GetString(kColor3Key), "[0,2,1]");
}

TEST(ShopTest, TheColourSetChosenInTheShopSurvivesARestart) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  ShopPopup* shop = OpenShop(game, ShopPopup::eToggleType::Color);
  shop->OnClickJoystick(2);
  ColorCellOf(shop->scrollView, 0)->OnClickColorSelect();
  ASSERT_EQ(DataManager::Instance()->color3, (std::vector<int32_t>{2, 1, 0}));

  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(DataManager::Instance()->color3, (std::vector<int32_t>{2, 1, 0}));
  shop = OpenShop(game, ShopPopup::eToggleType::Color);
  const Color slot0 = ColorManager::Instance()->GetColorSetting(2).joystickColor;
  EXPECT_EQ(shop->imageJoystick[0]->color.r, slot0.r);
  EXPECT_EQ(shop->imageJoystick[0]->color.b, slot0.b);
}

// A run that ended on colour index 2 (where the next one starts), a new
// body worn and a new colour in slot 2: the next run's avatar, tiles and
// joystick take them.
TEST(ShopTest, TheNextRunWearsTheBoughtBodyAndUsesTheNewColours) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  GameManager* gm = GameManager::Instance();
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
  ASSERT_EQ(gm->selectIndex(), 2);
  gm->GameOver();
  game.Advance(1.1f);
  ContinuePopup::Instance()->Close();
  game.Frames(1);
  ResultPopup::Instance()->Close();
  game.Frames(2);
  ASSERT_EQ(gm->currentGameState, eGameState::GameEnd);

  EarnCoins(game, 300);
  ShopPopup* shop = OpenShop(game);
  BallCellOf(shop, "Body_001")->OnClick();
  ASSERT_TRUE(game.Click(kAlertYes));
  game.Frames(3);
  BaseUI<RewardConfirmPopup>::Instance()->Close();
  BallCellOf(shop, "Body_001")->OnClick();
  shop->toggleTab[static_cast<size_t>(ShopPopup::eToggleType::Color)]->Press();
  shop->OnClickJoystick(2);
  ColorCellOf(shop->scrollView, 0)->OnClickColorSelect();
  ASSERT_EQ(DataManager::Instance()->color3, (std::vector<int32_t>{2, 1, 0}));
  shop->Close();

  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
  ColorManager* colors = ColorManager::Instance();
  PlayerObject* player = gm->player;
  EXPECT_EQ(player->spriteBody->sprite->name(), "Shape001");
  EXPECT_EQ(player->spriteBody->material->GetColor("_Color"), colors->GetColorSetting(0).playerColor);
  const std::vector<int> set{2, 1, 0};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gm->tileColors[i], colors->GetColorSetting(set[i]).tileColor);
    EXPECT_EQ(gm->leftJoystick->images[i]->color, colors->GetColorSetting(set[i]).joystickColor);
  }
  // The driver's state line says the same: the cube, vermillion in slot 2.
  const nlohmann::json look = game.State()["runLook"];
  EXPECT_EQ(look["body"], "Shape001");
  EXPECT_EQ(look["color3"], nlohmann::json::array({2, 1, 0}));
  EXPECT_EQ(look["joystick"][2], "#d55e00");
}

}  // namespace
}  // namespace chroma::testing

// The coin shop's template: the title and close button, the two balances,
// and one card per offer (picture, name, a line of explanation, its button).
//
//   screen         backdrop  back key  banner  sounds
//   CoinShopPopup  DimBlur   closes    -       PopupOn / PopupClose
//
// A timed reward's button shows its countdown on the plain button while the
// reward cools down; its claim mark covers the button in the bonus colour
// with the ad mark, "FREE" and a badge once the reward can be taken.
#include "game/content/ui/CoinShopContent.h"

#include <memory>
#include <string>

#include "game/content/ui/Palette.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/screens/CoinShopPopup.h"

namespace chroma::content {

namespace {

using namespace ui;

constexpr Vec2 kPanelSize{920, 1200};
constexpr Vec2 kCardSize{840, 248};
constexpr Vec2 kButtonSize{260, 150};
constexpr float kButtonX = 270;

// A well with an icon and a balance.
Text* BuildBalance(SceneObject* parent, const char* name, float x, const char* icon, Vec2 iconSize, Color color,
                   const char* preset) {
  SceneObject* well = Child(parent, name, {390, 120}, {x, 0});
  AddImage(well, "PanelSmall", palette::PanelDeep)->type = ImageType::Sliced;
  AddImage(Child(well, "Icon", iconSize, {-120, 0}), icon);
  Text* text = AddText(Child(well, "Text", {220, 110}, {50, 0}), "0", 60, color, preset);
  text->bold = true;
  return text;
}

// An offer's card: picture, name and explanation; returns the card.
SceneObject* BuildCard(SceneObject* panel, const char* name, float y, const char* picture, Vec2 pictureSize,
                       const char* nameTerm, const char* bodyTerm) {
  SceneObject* card = Child(panel, name, kCardSize, {0, y});
  AddImage(card, "PanelSmall", palette::PanelLight)->type = ImageType::Sliced;
  AddImage(Child(card, "Picture", pictureSize, {-330, 0}), picture);
  Text* title = AddTermLabel(card, "Name", nameTerm, 40, {370, 80}, {-52, 40});
  title->bold = true;
  title->alignment = TextAnchor::MiddleLeft;
  Text* body = AddTermLabel(card, "Body", bodyTerm, 32, {370, 80}, {-52, -40}, palette::TextDim);
  body->alignment = TextAnchor::MiddleLeft;
  return card;
}

// A timed reward's button: the countdown label on the plain button, and the
// claim mark over it.
Button* BuildRewardButton(SceneObject* card, const char* name, Text** time, SceneObject** claim) {
  Button* button = MakeButton(Child(card, name, kButtonSize, {kButtonX, 0}), "Button", palette::PanelDeep);
  SceneObject* b = button->gameObject();
  *time = AddLabel(b, "Time", "", 44, {kButtonSize.x - 20, 110});
  (*time)->bold = true;
  SceneObject* mark = StretchedChild(b, "Claim");
  AddImage(mark, "Button", palette::Bonus);
  // The ad mark over the caption, which takes the button's whole width (a
  // long word such as the Russian one needs it).
  AddImage(Child(mark, "Ad", {56, 56}, {0, 32}), "IconAd");
  Text* free = AddTermLabel(mark, "Text", "name_free", 40, {kButtonSize.x - 24, 64}, {0, -32});
  free->bold = true;
  AddImage(Child(mark, "Badge", {44, 44}, {-10, -10}, anchor::UpperRight), "Badge", palette::Badge);
  mark->SetActive(false);
  *claim = mark;
  return button;
}

std::unique_ptr<SceneObject> BuildCoinShopPopup() {
  auto root = ScreenRoot("CoinShopPopup");
  auto* popup = root->AddComponent<CoinShopPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  SceneObject* panel = PopupPanel(root.get(), kPanelSize, popup);
  CloseButton(panel, kPanelSize, popup);
  AddPopupTitle(panel, "IconGift", "name_coinshop_title", {0, kPanelSize.y / 2 - style::TitleInset});

  SceneObject* balances = Child(panel, "Balances", {840, 120}, {0, 370});
  popup->textCoin = BuildBalance(balances, "Coin", -215, "Coin", {80, 80}, palette::Coin, "Gold");
  popup->textFeverTicket = BuildBalance(balances, "FeverTicket", 215, "FeverTicket", {100, 70}, palette::Text, "");

  SceneObject* coin = BuildCard(panel, "CoinReward", 150, "CoinBig", {150, 150}, "name_coinshop_coin_reward",
                                "name_coinshop_watch_ad");
  BuildRewardButton(coin, "CoinRewardButton", &popup->textCoinTime, &popup->objCoinClaim)
      ->onClick.AddListener([popup] { popup->OnClickCoinReward(); });

  SceneObject* fever = BuildCard(panel, "FeverReward", -120, "FeverTicket", {160, 112}, "name_coinshop_fever_reward",
                                 "name_coinshop_watch_ad");
  BuildRewardButton(fever, "FeverRewardButton", &popup->textFeverTime, &popup->objFeverClaim)
      ->onClick.AddListener([popup] { popup->OnClickFeverReward(); });

  SceneObject* ticket = BuildCard(panel, "FeverTicketPurchase", -390, "FeverTicket", {160, 112},
                                  "name_coinshop_fever_ticket", "name_coinshop_fever_ticket_body");
  Button* buy = MakeButton(Child(ticket, "PurchaseButton", kButtonSize, {kButtonX, 0}), "Button", palette::Warm);
  buy->onClick.AddListener([popup] { popup->OnClickPurchaseFeverTicket(); });
  AddImage(Child(buy->gameObject(), "Coin", {64, 64}, {-58, 4}), "Coin");
  popup->objPurchaseFeverTicket = buy->gameObject();
  Text* price = AddLabel(buy->gameObject(), "Price", "", 52,
                         {130, 110}, {34, 4}, LabelColorOn(palette::Warm));
  price->bold = true;
  popup->textFeverTicketPrice = price;
  return root;
}

}  // namespace

void RegisterCoinShopTemplates() { Resources::RegisterTemplate("UI/CoinShopPopup", BuildCoinShopPopup); }

}  // namespace chroma::content

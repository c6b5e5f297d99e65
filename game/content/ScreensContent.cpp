// The screen templates "UI/<ClassName>" of the framework's and the small
// popups, the dim and blur backdrops, the screen-side objects of the main
// scene.
//
// Per-template values (the class defaults apply where a row says nothing):
//   screen                backdrop  back key  banner  sounds
//   AlertPopup            Dim       closes    -       PopupOn / PopupClose
//   QuitPopup             Dim       closes    -       PopupOn / PopupClose
//   ReviewPopup           DimBlur   closes    -       PopupOn / PopupClose
//   IntroPopup            None      ignored   -       none (the title cues the intro sound)
//   TutorialPopup         DimBlur   closes    above   PopupOn / PopupClose
//   ServerIndicatorPopup  Dim       ignored   -       none (it comes with every request)
//   RewardConfirmPopup    DimBlur   closes    -       Congratulations / PopupClose
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "game/ads/AdsManager.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/content/Content.h"
#include "game/content/ui/HouseAdContent.h"
#include "game/content/ui/CoinShopContent.h"
#include "game/content/ui/DailyContent.h"
#include "game/content/ui/LeaderboardContent.h"
#include "game/content/ui/OptionContent.h"
#include "game/content/ui/ScreenEffects.h"
#include "game/content/ui/ShopContent.h"
#include "game/content/ui/Widgets.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/BaseScreen.h"
#include "game/framework/BaseUI.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameSettings.h"
#include "game/framework/SceneLoadManager.h"
#include "game/framework/Toast.h"
#include "game/framework/UIManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/screens/IntroPopup.h"
#include "game/screens/QuitPopup.h"
#include "game/screens/ReviewPopup.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "game/screens/TutorialPopup.h"

namespace chroma::content {

namespace {

using namespace ui;

// Builds the popups and backdrops as object trees and files each builder under a resource path.
// The builders share one course: make a detached root, add the popup component, set the values
// that differ from its defaults, hang pictures, labels and buttons below it, then give the popup
// pointers to the parts it needs later. The finished tree passes to the caller as a unique_ptr,
// while the pointers kept inside it are plain and do not own. RegisterScreenTemplates belongs
// before BuildScreenInfrastructure, which loads two of the paths registered there and adds the
// managers and the toast to the main scene.
constexpr const char* DIM_PATH = "UI/Dim";
constexpr const char* BLUR_PATH = "UI/Blur";

// ---- backdrops ----

std::unique_ptr<SceneObject> BuildDim() {
  auto o = SceneObject::CreateDetached("Dim");
  // Stretched rather than given a size, so the dim covers whatever area it is attached to.
  o->AddComponent<RectTransform>()->Stretch();
  // Takes the touches meant for what lies under the screen.
  AddImage(o.get(), "", palette::Dim, true);
  return o;
}

// The renderer blurs what lies behind an object named "Blur..."; a light
// frosted tint and a soft vignette go on top of the blurred lobby.
std::unique_ptr<SceneObject> BuildBlur() {
  auto o = SceneObject::CreateDetached("Blur");
  o->AddComponent<RectTransform>()->Stretch();
  // The tint takes the touches here, as the dim does in BuildDim; the vignette covers the same
  // area and so does not ask for them.
  AddImage(o.get(), "", palette::BlurTint, true);
  SceneObject* vignette = StretchedChild(o.get(), "Vignette");
  AddImage(vignette, "Vignette", palette::Vignette);
  return o;
}

// ---- screens ----

std::unique_ptr<SceneObject> BuildAlertPopup() {
  auto root = ScreenRoot("AlertPopup");
  auto* popup = root->AddComponent<AlertPopup>();
  popup->backGroundType = eBackGroundType::Dim;
  constexpr Vec2 kPlain{style::PanelWidth, 640};
  constexpr Vec2 kPurchase{style::PanelWidth, 1000};
  SceneObject* panel = PopupPanel(root.get(), kPlain, popup);
  popup->textBody = AddLabel(panel, "TextBody", "", style::BodySize, {760, 380}, {0, 80});
  // The yes caption is the alert's to write: each opener says what the
  // button does.
  const Vec2 buttonSize = style::ButtonPair;
  Button* yes = AddButton(panel, "ButtonYes", buttonSize, {style::PairOffset, -200}, palette::Accent);
  popup->textYes = AddLabel(yes->gameObject(), "Label", "", style::ButtonLabelSize, buttonSize, {},
                            LabelColorOn(palette::Accent));
  popup->textYes->bold = true;
  ExtendMethod::SetTranslationText(popup->textYes, AlertPopup::TERM_YES);
  Button* no = AddButton(panel, "ButtonNo", buttonSize, {-style::PairOffset, -200}, palette::PanelLight, "name_no");
  popup->objYes = yes->gameObject();
  popup->objNo = no->gameObject();
  yes->onClick.AddListener([popup] { popup->OnClickYes(); });
  no->onClick.AddListener([popup] { popup->OnClickNo(); });

  // A purchase's item above the question: its picture, name and price.
  SceneObject* item = Child(panel, "Item", {760, 440}, {0, 230});
  AddImage(Child(item, "Shine", {360, 360}, {0, 60}), "SoftCircle", palette::RewardShine);
  SceneObject* picture = Child(item, "Picture", {220, 220}, {0, 60});
  Image* body = AddImage(picture, "");
  body->preserveAspect = true;
  Image* face = AddImage(Child(picture, "Face", {220, 220}), "");
  face->preserveAspect = true;
  Image* effect = AddImage(Child(item, "Effect", {220, 220}, {0, 60}), "");
  effect->preserveAspect = true;
  Text* name = AddLabel(item, "Name", "", style::ButtonLabelSize, {760, style::ButtonLabelSize * style::LineHeight},
                        {0, -105});
  name->bold = true;
  // The coin, then the number from its right.
  SceneObject* price = Child(item, "Price", {240, 80}, {0, -185});
  AddImage(Child(price, "Coin", {style::IconSmall, style::IconSmall}, {style::IconSmall / 2, 0}, anchor::Left), "Coin");
  Text* priceText = AddText(Child(price, "Text", {170, 80}, {35, 0}), "", style::NumberSize, palette::Coin, "Gold");
  priceText->bold = true;
  priceText->alignment = TextAnchor::MiddleLeft;
  item->SetActive(false);

  // Each look: where the question and the buttons go, which button stands out.
  auto* panelRect = panel->GetComponent<RectTransform>();
  auto* bodyRect = popup->textBody->gameObject()->GetComponent<RectTransform>();
  auto* yesRect = yes->GetComponent<RectTransform>();
  auto* noRect = no->GetComponent<RectTransform>();
  auto* yesImage = dynamic_cast<Image*>(yes->targetGraphic);
  auto* noImage = dynamic_cast<Image*>(no->targetGraphic);
  Text* noLabel = no->gameObject()->Find("Label")->GetComponent<Text>();
  popup->applyLook = [=](AlertPopup::Look look, const AlertPopup::Offer* offer) {
    const bool purchase = look == AlertPopup::Look::Purchase && offer;
    const bool destructive = look == AlertPopup::Look::Destructive;
    panelRect->sizeDelta = purchase ? kPurchase : kPlain;
    bodyRect->sizeDelta = purchase ? Vec2{760, 130} : Vec2{760, 380};
    bodyRect->anchoredPosition = purchase ? Vec2{0, -120} : Vec2{0, 80};
    const float buttonsY = purchase ? -370.0f : -200.0f;
    // The primary stands on the right in the accent: yes, or no before a
    // step that cannot be undone.
    const Color primary = palette::Accent, secondary = palette::PanelLight;
    yesRect->anchoredPosition = {destructive ? -style::PairOffset : style::PairOffset, buttonsY};
    noRect->anchoredPosition = {destructive ? style::PairOffset : -style::PairOffset, buttonsY};
    yesImage->color = destructive ? secondary : primary;
    noImage->color = destructive ? primary : secondary;
    popup->textYes->color = LabelColorOn(yesImage->color);
    noLabel->color = LabelColorOn(noImage->color);
    item->SetActive(purchase);
    if (!purchase) return;
    const auto sprite = [](Image* image, const std::string& key, Color color) {
      image->gameObject()->SetActive(!key.empty());
      if (key.empty()) return;
      ExtendMethod::SetSprite(image, key);
      // Without the scene's resource manager, the generated art itself.
      if (!image->sprite) image->sprite = ArtSprite(key);
      image->color = color;
    };
    sprite(body, offer->bodySprite, offer->bodyColor);
    sprite(face, offer->faceSprite, offer->faceColor);
    sprite(effect, offer->effectSprite, Color::White());
    name->text = offer->name;
    priceText->text = std::to_string(offer->price);
  };
  return root;
}

std::unique_ptr<SceneObject> BuildQuitPopup() {
  auto root = ScreenRoot("QuitPopup");
  auto* popup = root->AddComponent<QuitPopup>();
  popup->backGroundType = eBackGroundType::Dim;
  // One size feeds both the panel and its close button, so the two stay in agreement when it
  // changes.
  const Vec2 size{880, 660};
  SceneObject* panel = PopupPanel(root.get(), size, popup);
  CloseButton(panel, size, popup);
  AddTermLabel(panel, "Title", "name_quit_title", 64, {760, 110}, {0, 200})->bold = true;
  AddTermLabel(panel, "Body", "name_quit_body", 46, {760, 200}, {0, 40}, palette::TextDim);
  Button* quit = AddButton(panel, "ButtonQuit", {330, 130}, {170, -200}, palette::Danger, "name_quit");
  Button* cancel = AddButton(panel, "ButtonCancel", {330, 130}, {-170, -200}, palette::PanelLight, "name_cancel");
  quit->onClick.AddListener([popup] { popup->OnClickQuit(); });
  // Cancel only closes the screen and needs no handler of its own, whereas quit goes through the
  // popup's OnClickQuit.
  cancel->onClick.AddListener([popup] { popup->Close(); });
  return root;
}

std::unique_ptr<SceneObject> BuildReviewPopup() {
  auto root = ScreenRoot("ReviewPopup");
  auto* popup = root->AddComponent<ReviewPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  const Vec2 size{900, 820};
  SceneObject* panel = PopupPanel(root.get(), size, popup);
  CloseButton(panel, size, popup);
  SceneObject* stars = Child(panel, "Stars", {600, 120}, {0, 250});
  for (int i = 0; i < 5; ++i) {
    // Centres five stars on the row: i = 0 gives x = -240, i = 2 gives 0 and i = 4 gives 240. At
    // 100 wide and 120 apart they leave gaps of 20 and end at 290 on either side, inside the 600
    // of the row.
    SceneObject* star = Child(stars, "Star" + std::to_string(i), {100, 100}, {-240.0f + 120.0f * i, 0});
    AddImage(star, "IconStar", palette::Warm);
  }
  AddTermLabel(panel, "Title", "name_review_title", 62, {800, 110}, {0, 120})->bold = true;
  AddTermLabel(panel, "Body", "name_review_body", 44, {800, 200}, {0, -40}, palette::TextDim);
  Button* rate = AddButton(panel, "ButtonRate", {460, 140}, {0, -260}, palette::Warm, "name_review_rate");
  rate->onClick.AddListener([popup] { popup->OnClick(); });
  return root;
}

std::unique_ptr<SceneObject> BuildIntroPopup() {
  auto root = ScreenRoot("IntroPopup");
  auto* popup = root->AddComponent<IntroPopup>();
  popup->isEscpaeClose = false;
  popup->openSound = eSoundType::None;
  popup->closeSound = eSoundType::None;
  SceneObject* back = StretchedChild(root.get(), "BackGround");
  // The intro brings its own full-size background, which also takes the touches, so backGroundType
  // is left at the class default.
  AddImage(back, "", palette::IntroBackground, true);
  popup->backGround = back;
  // The children are added from back to front: the glow comes first so that the logo lies over it.
  SceneObject* glow = Child(back, "Glow", {1100, 1100}, {0, 180});
  AddImage(glow, "SoftCircle", palette::IntroGlow);
  SceneObject* logo = Child(back, "Logo", {640, 640}, {0, 220});
  AddImage(logo, "Logo");
  auto* anim = logo->AddComponent<IntroAnimation>();
  // The sound hangs on the animation's cue instead of on opening the screen. The callback also
  // keeps IntroAnimation from having to know IntroPopup.
  anim->cue = [popup] { popup->SoundIntro(); };
  Text* title = AddTermLabel(back, "Title", "name_game_title", 130, {1000, 200}, {0, -230});
  title->bold = true;
  title->gradientPreset = "Title";
  return root;
}

// One row of the tutorial: a picture built by `art` on the left, the term's
// text on the right.
void TutorialRow(SceneObject* list, int row, const std::string& term, const std::function<void(SceneObject*)>& art) {
  // Rows are 240 high and 250 apart, which leaves gaps of 10. Rows 0 to 3 sit at y = 375, 125,
  // -125 and -375, so exactly four are centred on the list; a fifth would need a new start value
  // or pitch. The object names count from 1, the row argument from 0.
  SceneObject* line = Child(list, "Step" + std::to_string(row + 1), {880, 240}, {0, 375.0f - 250.0f * row});
  AddImage(line, "PanelSmall", palette::PanelLight)->type = ImageType::Sliced;
  SceneObject* picture = Child(line, "Picture", {230, 230}, {-310, 0});
  // Scaling the holder shrinks everything that art puts into it, so the callbacks can lay out in
  // the full 230 units. On screen the picture takes 207, which fits the row's height of 240 and
  // ends at x = -206.5, short of the text that begins at -160.
  picture->transform().localScale = Vec3{0.9f, 0.9f, 1};
  // The callback runs at once and is not stored, so a reference is enough and temporary lambdas
  // can be passed.
  art(picture);
  Text* text = AddTermLabel(line, "Text", term, 38, {580, 220}, {130, 0});
  text->alignment = TextAnchor::MiddleLeft;
}

std::unique_ptr<SceneObject> BuildTutorialPopup() {
  auto root = ScreenRoot("TutorialPopup");
  auto* popup = root->AddComponent<TutorialPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  // Banner mode goes with BaseUI<>::bannerInset, which WireUpwardCalls sets: it yields the
  // banner's height, or 0 while the banner is hidden.
  popup->isBannerMode = true;
  const Vec2 size{960, 1500};
  SceneObject* panel = PopupPanel(root.get(), size, popup);
  CloseButton(panel, size, popup);
  AddTermLabel(panel, "Title", "name_tutorial_title", 70, {800, 120}, {0, 640})->bold = true;
  // The four rows reach from 495 to -495 in panel units. The title's box ends at 580 above them
  // and the keys box begins at -525 below, so taller rows or a fifth one would run into both.
  SceneObject* list = Child(panel, "Steps", {900, 1200}, {0, 0});

  TutorialRow(list, 0, "name_tutorial_color", [](SceneObject* p) {
    AddImage(Child(p, "Wheel", {220, 220}), "JoystickBackground");
    // Sector and wheel share one size and one centre, so the lit sector falls on its place in the
    // wheel. Resize them together.
    AddImage(Child(p, "Sector", {220, 220}), "JoystickSectorLight0", palette::Danger);
    AddImage(Child(p, "Handle", {90, 90}, {-40, 10}), "JoystickHandle");
  });
  TutorialRow(list, 1, "name_tutorial_jump", [](SceneObject* p) {
    AddImage(Child(p, "Tile", {220, 62}, {0, 70}), "Tile", palette::Accent);
    AddImage(Child(p, "Button", {130, 130}, {0, -30}), "JumpButton");
    AddImage(Child(p, "Hand", {90, 90}, {50, -80}), "IconHand", palette::Text);
  });
  TutorialRow(list, 2, "name_tutorial_fever", [](SceneObject* p) {
    AddImage(Child(p, "Glow", {230, 230}), "FeverGlow", palette::WithAlpha(palette::Warm, 0.8f));
    AddImage(Child(p, "Fever", {170, 170}), "Fever");
    AddImage(Child(p, "Ticket", {90, 90}, {70, -70}), "FeverTicket");
  });
  TutorialRow(list, 3, "name_tutorial_continue", [](SceneObject* p) {
    AddImage(Child(p, "Coin", {130, 130}, {-45, 20}), "CoinBig");
    AddImage(Child(p, "Ad", {100, 100}, {60, -50}), "IconAd", palette::Text);
    AddImage(Child(p, "Retry", {80, 80}, {60, 70}), "IconRetry", palette::Accent);
  });
  // Playing at a desktop: the keys of the colours, the jump and the pause.
  SceneObject* keys = Child(panel, "Keys", {880, 150}, {0, -600});
  AddImage(keys, "PanelSmall", palette::PanelDeep)->type = ImageType::Sliced;
  AddTermLabel(keys, "Text", "name_tutorial_keys", 34, {840, 140}, {}, palette::Text);
  return root;
}

std::unique_ptr<SceneObject> BuildServerIndicatorPopup() {
  auto root = ScreenRoot("ServerIndicatorPopup");
  auto* popup = root->AddComponent<ServerIndicatorPopup>();
  popup->backGroundType = eBackGroundType::Dim;
  popup->isEscpaeClose = false;
  popup->openSound = eSoundType::None;
  popup->closeSound = eSoundType::None;
  // A plain box without a close button. With the back key switched off as well, nothing in this
  // tree lets the player dismiss the screen, so the code that opened it has to close it.
  SceneObject* box = Child(root.get(), "BackGround", {360, 360});
  AddImage(box, "PanelSmall", palette::Panel)->type = ImageType::Sliced;
  popup->backGround = box;
  SceneObject* ring = Child(box, "Spinner", {170, 170}, {0, 40});
  // Three quarters of a ring, turning.
  Image* arc = AddImage(ring, "Ring", palette::Accent);
  // fillAmount counts only for the Filled type. At 0.75 the arc spans 270 degrees, and the open
  // quarter is what makes the turning visible; a full ring would seem to stand still.
  arc->type = ImageType::Filled;
  arc->fillMethod = FillMethod::Radial360;
  arc->fillAmount = 0.75f;
  ring->AddComponent<Spinner>();
  AddTermLabel(box, "Text", "name_loading", 36, {320, 70}, {0, -120}, palette::TextDim);
  return root;
}

std::unique_ptr<SceneObject> BuildRewardConfirmPopup() {
  auto root = ScreenRoot("RewardConfirmPopup");
  auto* popup = root->AddComponent<RewardConfirmPopup>();
  popup->backGroundType = eBackGroundType::DimBlur;
  popup->openSound = eSoundType::Congratulations;
  const Vec2 size{860, 900};
  SceneObject* panel = PopupPanel(root.get(), size, popup);
  AddTermLabel(panel, "Title", "name_reward_title", 66, {700, 110}, {0, 350})->bold = true;
  SceneObject* stage = Child(panel, "Picture", {420, 420}, {0, 60});
  AddImage(Child(stage, "Shine", {460, 460}), "SoftCircle", palette::RewardShine);

  popup->imagesCoin.push_back(AddImage(Child(stage, "Coin0", {260, 260}), "CoinBig"));
  popup->imagesCoin.push_back(AddImage(Child(stage, "Coin1", {200, 200}, {-60, -20}), "CoinBig"));
  popup->imagesCoin.push_back(AddImage(Child(stage, "Coin2", {200, 200}, {60, -20}), "CoinBig"));
  SceneObject* body = Child(stage, "Body", {300, 300});
  popup->imageBody = AddImage(body, "Shape000");
  popup->imageBody->preserveAspect = true;
  popup->imageFace = AddImage(Child(body, "Face", {300, 300}), "Face000", palette::FaceInk);
  popup->imageFace->preserveAspect = true;
  popup->imageEffect = AddImage(Child(stage, "Effect", {280, 280}), "Fx000");
  popup->imageFever = AddImage(Child(stage, "Fever", {280, 280}), "FeverTicket");
  SceneObject* color = Child(stage, "Color", {300, 300});
  AddImage(color, "Ring", palette::Text);
  popup->objColor = color;
  popup->imageColor = AddImage(Child(color, "Swatch", {240, 240}), "Circle");

  // The amount, the line that says what it is made of, and OK, one under
  // the other without touching.
  Text* value = AddLabel(panel, "TextValue", "", 72, {700, 100}, {0, -200});
  value->bold = true;
  value->gradientPreset = "Gold";
  popup->textValue = value;
  popup->textDetail = AddLabel(panel, "TextDetail", "", 34, {700, 44}, {0, -272}, palette::TextDim);
  popup->textDetail->gameObject()->SetActive(false);
  Button* ok = AddButton(panel, "ButtonClose", {380, 130}, {0, -360}, palette::Accent, "name_ok");
  popup->ButtonClose = ok;
  return root;
}

// ---- objects of the main scene ----

// A message's width in canvas units at `fontSize`, estimated from its
// characters: wide ones (Hangul, CJK) an em, the others about half of one.
float EstimatedWidth(const std::string& text, float fontSize) {
  float ems = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    ems += length >= 3 ? 1.0f : lead == ' ' ? 0.3f : 0.56f;
    i += length;
  }
  return ems * fontSize;
}

SceneObject* BuildToast(SceneObject* mainCanvas) {
  // Under the top bar, where no screen keeps a control: the lobby's logo,
  // the run's score, a popup's title line.
  constexpr float kFontSize = style::BodySize;
  constexpr float kMaxWidth = 960;
  constexpr float kPadding = style::Gap * 1.5f;
  auto root = SceneObject::CreateDetached("Toast");
  auto* rt = root->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = anchor::Top;
  rt->sizeDelta = {kMaxWidth, 130};
  rt->anchoredPosition = {0, -270};
  auto* canvas = root->AddComponent<Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingOrder = 1000;  // above every stacked screen
  root->AddComponent<BaseScreen>();
  auto* toast = root->AddComponent<Toast>();
  SceneObject* container = StretchedChild(root.get(), "Container");
  AddImage(container, "PanelSmall", palette::ToastPanel)->type = ImageType::Sliced;
  AddImage(StretchedChild(container, "Outline"), "PanelOutline", palette::WithAlpha(palette::Accent, 0.7f))->type =
      ImageType::Sliced;
  container->AddComponent<ToastFade>();
  toast->text = AddText(StretchedChild(container, "Text", kPadding / 2), "", kFontSize, palette::Text);
  toast->text->bold = true;
  toast->container = container;
  // As wide as the message, up to the screen's width less its margins, and a
  // line taller for every line the message wraps to.
  toast->sizeFor = [](const std::string& message) {
    float width = 0;
    int lines = 0;
    size_t from = 0;
    while (from <= message.size()) {
      const size_t end = std::min(message.find('\n', from), message.size());
      const float line = EstimatedWidth(message.substr(from, end - from), kFontSize);
      width = std::max(width, std::min(line, kMaxWidth - 2 * kPadding));
      lines += std::max(1, static_cast<int>(std::ceil(line / (kMaxWidth - 2 * kPadding))));
      from = end + 1;
    }
    const float height = static_cast<float>(lines) * kFontSize * style::LineHeight + 2 * kPadding;
    return Vec2{std::max(360.0f, width + 2 * kPadding), height};
  };
  container->SetActive(false);
  return SceneObject::Attach(std::move(root), mainCanvas);
}

// Casting the address gives null when another network is installed, where casting the reference
// would throw. Callers have to check.
HouseAdNetwork* House() { return dynamic_cast<HouseAdNetwork*>(&AdNetwork::Get()); }

}  // namespace

// Hands over the builder functions without calling them, so no screen is built here. A path and
// its builder must stay paired, as the path is all a caller has to ask for a screen by. The calls
// at the end add the screens whose builders live in other files.
void RegisterScreenTemplates() {
  Resources::RegisterTemplate(DIM_PATH, BuildDim);
  Resources::RegisterTemplate(BLUR_PATH, BuildBlur);
  Resources::RegisterTemplate("UI/AlertPopup", BuildAlertPopup);
  Resources::RegisterTemplate("UI/QuitPopup", BuildQuitPopup);
  Resources::RegisterTemplate("UI/ReviewPopup", BuildReviewPopup);
  Resources::RegisterTemplate("UI/IntroPopup", BuildIntroPopup);
  Resources::RegisterTemplate("UI/TutorialPopup", BuildTutorialPopup);
  Resources::RegisterTemplate("UI/ServerIndicatorPopup", BuildServerIndicatorPopup);
  Resources::RegisterTemplate("UI/RewardConfirmPopup", BuildRewardConfirmPopup);
  RegisterLeaderboardTemplates();
  RegisterDailyTemplates();
  RegisterHouseAdTemplates();
  RegisterCoinShopTemplates();
  RegisterOptionTemplates();
  RegisterShopTemplates();
}

void BuildScreenInfrastructure(Scene&, SceneObject* mainCanvas) {
  // Persistent: a second copy (the scene loaded again) removes itself and the
  // first one, with its backdrops, stays.
  SceneObject::Create("UIManager")->AddComponent<UIManager>();
  // Asks for the instance instead of using what AddComponent returned, since on a reload that
  // would be the copy about to go. The surviving manager already has its templates, hence the null
  // checks.
  UIManager* manager = UIManager::Instance();
  if (!manager->dimObject) manager->dimObject = Resources::Load<Template>(DIM_PATH);
  if (!manager->blurObject) manager->blurObject = Resources::Load<Template>(BLUR_PATH);

  // Without a main canvas there is nothing to hang the toast on; it is left out and the rest is
  // still built.
  if (mainCanvas) BuildToast(mainCanvas);

  // The house network advertises this game: a tap on its banner opens the
  // store page.
  if (HouseAdNetwork* house = House()) {
    HouseAdSettings& ads = house->settings();
    // An address set earlier wins; the store page only fills an empty one. This comes before
    // AdsManager is created, so the setting is in place when the manager starts.
    if (ads.clickUrl.empty()) ads.clickUrl = GameSettings::Get().storeUrl;
  }
  SceneObject::Create("AdsManager")->AddComponent<AdsManager>();
  SceneObject::Create("SceneLoadManager")->AddComponent<SceneLoadManager>();
  WireLeaderboardHooks();
}

}  // namespace chroma::content

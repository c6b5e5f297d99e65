// The screen base and the popup stack: creation from templates, sounds,
// draw orders, backdrops, banner layout, closing out of turn, scene change.
#include <gtest/gtest.h>

#include <functional>

#include "game/ads/RewardConfirmPopup.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/BaseScreen.h"
#include "game/framework/buttoTEmp.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "game/framework/Toast.h"
#include "screens/ScreenFixture.h"

namespace chroma::testing {

// Screens owned by the tests: counts of Initialize, and a template whose
// backdrop and banner mode a test chooses.
struct ProbeConfig {
  // The template reads this while a copy is being built, so a test must set it before the
  // Instance() call that creates the probe. A later change does not reach a copy already made.
  eBackGroundType backdrop = eBackGroundType::None;
  bool bannerMode = false;
};
// A global outlives the test that changed it, which is why SetUp puts it back to its defaults. The
// template lambda captures nothing and reads it directly.
inline ProbeConfig g_probe;

// Self is handed on to BaseUI, so ProbeA, ProbeB and ProbeC each get an Instance() of their own
// and can be stacked together.
template <typename Self>
class Probe : public BaseUI<Self> {
 public:
  // Kept per object, not per type: a screen built again after a scene load counts from 0.
  int initializeCount = 0;
  void Initialize() override {
    // The base step runs first, so the count rises only once that step has returned.
    BaseUI<Self>::Initialize();
    ++initializeCount;
  }
};
class ProbeA : public Probe<ProbeA> {};
class ProbeB : public Probe<ProbeB> {};
class ProbeC : public Probe<ProbeC> {};

template <typename T>
void RegisterProbe(const std::string& name) {
  // The name has to match the probe's class: the tests find the created object under that name,
  // although the root built below is called "Copy".
  Resources::RegisterTemplate("UI/" + name, [] {
    auto root = SceneObject::CreateDetached("Copy");
    root->AddComponent<RectTransform>()->Stretch();
    root->AddComponent<Canvas>()->overrideSorting = true;
    auto* probe = root->AddComponent<T>();
    // Copied from g_probe when the lambda runs, not when the template is registered, so one
    // registration serves differing configurations.
    probe->backGroundType = g_probe.backdrop;
    probe->isBannerMode = g_probe.bannerMode;
    auto content = SceneObject::CreateDetached("Content");
    content->AddComponent<RectTransform>();
    // The move gives the content to the root, which is passed as a plain pointer and stays owned
    // here until it is returned. The content pointer must not be used after this.
    SceneObject::Attach(std::move(content), root.get());
    return root;
  });
}

class PopupStackTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Without this, a banner mode or backdrop set by one test would leak into the probes of the
    // next.
    g_probe = {};
    RegisterProbe<ProbeA>("ProbeA");
    RegisterProbe<ProbeB>("ProbeB");
    RegisterProbe<ProbeC>("ProbeC");
    LoadLobby();
  }
};

TEST_F(PopupStackTest, FirstOpenCreatesUnderMainCanvasInitialisesOnceAndSoundsOnce) {
  ProbeA* a = ProbeA::Instance();
  EXPECT_EQ(a->gameObject()->name(), "ProbeA");
  EXPECT_EQ(a->gameObject()->parent(), Engine::Get().FindWithTag("MainCanvas"));
  EXPECT_FALSE(a->gameObject()->activeSelf()) << "a screen is built hidden, whatever its template stores";
  EXPECT_NE(a->canvas(), nullptr) << "the creation step ran all the same";
  EXPECT_EQ(Played("PopupOn"), 0) << "creation alone plays nothing";

  a->Open();
  EXPECT_EQ(a->initializeCount, 1);
  EXPECT_EQ(Played("PopupOn"), 1);
  // The draw order is twice the screen's place on the stack, so a lone screen gets 1 * 2 = 2.
  EXPECT_EQ(a->canvas()->sortingOrder, 2);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ProbeA"}));

  a->Open();  // already open: no duplicate, no sound
  EXPECT_EQ(Played("PopupOn"), 1);
  EXPECT_EQ(Stack().size(), 1u);

  a->Close();
  EXPECT_EQ(Played("PopupClose"), 1);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  EXPECT_TRUE(a->gameObject()->alive()) << "closing hides, never destroys";

  a->Open();
  EXPECT_EQ(a->initializeCount, 1) << "not initialised again";
  EXPECT_EQ(Played("PopupOn"), 2) << "a hidden screen sounds from Open";
  // Closing keeps the object, so Instance() finds the same one and does not build a second.
  EXPECT_EQ(ProbeA::Instance(), a);
}

TEST_F(PopupStackTest, DrawOrdersFollowTheStackSize) {
  ProbeA::Instance()->Open();
  ProbeB::Instance()->Open();
  ProbeC::Instance()->Open();
  EXPECT_EQ(ProbeA::Instance()->canvas()->sortingOrder, 2);
  EXPECT_EQ(ProbeB::Instance()->canvas()->sortingOrder, 4);
  EXPECT_EQ(ProbeC::Instance()->canvas()->sortingOrder, 6);
  // CheckPopup() is true when the stack is empty, so false here means that popups are open.
  EXPECT_FALSE(Manager()->CheckPopup());

  ProbeC::Instance()->Close();
  ProbeB::Instance()->Close();
  ProbeA::Instance()->Close();
  EXPECT_TRUE(Manager()->CheckPopup());
  ProbeB::Instance()->Open();
  // ProbeB had 4 as the second screen and now gets 2 as the only one: the order is worked out at
  // each Open, not remembered from the last.
  EXPECT_EQ(ProbeB::Instance()->canvas()->sortingOrder, 2);
}

TEST_F(PopupStackTest, ClosingAScreenBelowTheTopTakesOnlyThatScreenOff) {
  ProbeA* a = ProbeA::Instance();
  ProbeB* b = ProbeB::Instance();
  a->Open();
  b->Open();
  // Drops the two opening sounds, so the counts below cover only what follows.
  ClearSounds();

  a->Close();
  EXPECT_FALSE(a->gameObject()->activeSelf());
  EXPECT_TRUE(b->gameObject()->activeSelf());
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ProbeB"})) << "the screen above stays open and on top";
  EXPECT_EQ(Played("PopupClose"), 1);
  EXPECT_EQ(CheckShownScreens(), "");

  // A screen opened next draws above the one left on top, not beside it.
  ProbeC* c = ProbeC::Instance();
  c->Open();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ProbeB", "ProbeC"}));
  // ProbeB opened second and holds 4. With ProbeA gone, ProbeC is again second on the stack, so
  // twice the stack size would also give 4 and tie. The strict comparison rules that out.
  EXPECT_GT(c->canvas()->sortingOrder, b->canvas()->sortingOrder);

  // The first press takes ProbeC off the top and the second takes ProbeB.
  BackKey();
  BackKey();
  EXPECT_TRUE(Manager()->CheckPopup());
  EXPECT_FALSE(b->gameObject()->activeSelf());
  // One sound from ProbeA's Close and one from each back key press, counted since ClearSounds.
  EXPECT_EQ(Played("PopupClose"), 3);
}

TEST_F(PopupStackTest, ClosingAnUnstackedScreenPopsNothing) {
  ProbeA* a = ProbeA::Instance();  // created, never opened: hidden
  ProbeB::Instance()->Open();
  ClearSounds();
  // Close has to look for this very screen on the stack. Popping whatever is on top would take
  // ProbeB off instead.
  a->Close();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ProbeB"}));
  EXPECT_EQ(Played("PopupClose"), 0) << "it was never shown, so it closes silently";
  EXPECT_FALSE(a->gameObject()->activeSelf());
}

TEST_F(PopupStackTest, BackKeyClosesTheTopOnlyWhenItAllowsIt) {
  ProbeA::Instance()->Open();
  AlertPopup* alert = AlertPopup::Instance();
  alert->isEscpaeClose = false;  // the version notice
  alert->OpenOneButton("update", nullptr);
  BackKey();
  // Stack() lists the names from bottom to top, so the alert that refused the key is still last.
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ProbeA", "AlertPopup"}));
  EXPECT_TRUE(alert->gameObject()->activeSelf());

  // The flag is changed while the alert is open and the next key press obeys it, so it is read at
  // the press and not stored by Open.
  alert->isEscpaeClose = true;
  BackKey();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ProbeA"}));
  BackKey();
  EXPECT_TRUE(Manager()->CheckPopup());
}

TEST_F(PopupStackTest, BackdropsGoBehindTheContentInDimBlurOrder) {
  struct Case {
    eBackGroundType type;
    std::vector<std::string> children;
  };
  // The children are listed in sibling order, with the backdrops ahead of the content they must
  // sit behind.
  const Case cases[] = {
      {eBackGroundType::None, {"Content"}},
      {eBackGroundType::Dim, {"Dim", "Content"}},
      {eBackGroundType::Blur, {"Blur", "Content"}},
      {eBackGroundType::DimBlur, {"Dim", "Blur", "Content"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Has to come before Instance(), which builds the copy and reads the backdrop on the way.
    g_probe.backdrop = c.type;
    ProbeC* probe = ProbeC::Instance();
    std::vector<std::string> names;
    for (SceneObject* child : probe->gameObject()->children()) names.push_back(child->name());
    EXPECT_EQ(names, c.children);
    // A fresh copy for the next case.
    SceneObject::Destroy(probe->gameObject());
    // Runs a frame between the Destroy and the next Instance(), which must build a new copy to
    // pick up the next backdrop.
    Frame();
  }
}

TEST_F(PopupStackTest, BannerModeLaysTheScreenOutAboveTheBanner) {
  g_probe.bannerMode = true;
  AdsManager* ads = Ads();

  // Ad-free account / before sign-in: no banner object, height 0.
  ads->isBannerHide(false);
  ProbeA* a = ProbeA::Instance();
  a->Open();
  // With a banner height of 0 the banner layout comes out the same as a plain full stretch.
  EXPECT_EQ(a->rectTransform->anchoredPosition, (Vec2{0, 0}));
  EXPECT_EQ(a->rectTransform->sizeDelta, (Vec2{0, 0}));
  a->Close();

  GameEventManager::Instance()->OnEventLoginSucess();  // the banner arrives
  Advance(0.5f);
  const float h = ads->GetBannerHeight();
  // An assertion, not an expectation: with a height of 0 the checks below would match the layout
  // without a banner and prove nothing.
  ASSERT_EQ(h, 150) << "a 1080 x 1920 screen has a 50 dp banner at 3 px per dp";
  // The same object is laid out for heights 0, 150 and 0 in turn, so the layout must be redone at
  // each Open and not only at creation.
  a->Open();
  // For h = 150 the centre moves up 75 and the height shrinks by 150, 75 at each end. The top edge
  // stays put (+75 - 75) and the bottom edge rises by 150 (+75 + 75), clear of the banner.
  EXPECT_EQ(a->rectTransform->anchoredPosition, (Vec2{0, h * 0.5f}));
  EXPECT_EQ(a->rectTransform->sizeDelta, (Vec2{0, -h}));
  a->Close();

  ads->SetBannerHide(true);
  a->Open();
  EXPECT_EQ(a->rectTransform->anchoredPosition, (Vec2{0, 0}));
  EXPECT_EQ(a->rectTransform->sizeDelta, (Vec2{0, 0}));
}

TEST_F(PopupStackTest, SceneChangeForceClosesEveryStackedScreen) {
  ProbeA::Instance()->Open();
  ProbeB::Instance()->Open();
  ProbeC::Instance()->Open();
  ClearSounds();
  Manager()->OnEventSceneChanged();
  EXPECT_TRUE(Manager()->CheckPopup());
  EXPECT_FALSE(ProbeA::Instance()->gameObject()->activeSelf());
  EXPECT_FALSE(ProbeB::Instance()->gameObject()->activeSelf());
  EXPECT_FALSE(ProbeC::Instance()->gameObject()->activeSelf());
  // Each of the three screens plays its own closing sound, even when they are closed together.
  EXPECT_EQ(Played("PopupClose"), 3);
}

TEST_F(PopupStackTest, ScreensOfAnUnloadedSceneAreCreatedAgainUnderTheNewCanvas) {
  ProbeA* first = ProbeA::Instance();
  first->Open();
  // Empties the stack while its screens still exist. Loading the scene first would leave the stack
  // holding screens of the old one.
  Manager()->OnEventSceneChanged();
  SceneManager::LoadScene("Lobby");
  Frame();
  // From here on only the new pointer is used, as the first screen went with its scene.
  ProbeA* second = ProbeA::Instance();
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(second->gameObject()->parent(), Engine::Get().FindWithTag("MainCanvas"));
  second->Open();
  // Back at 2, so nothing from the old scene still counts towards the stack size.
  EXPECT_EQ(second->canvas()->sortingOrder, 2);
  EXPECT_EQ(second->initializeCount, 1);
}

TEST_F(PopupStackTest, TheScreenCheckNamesEveryScreenShownOffTheStackAndEveryStackedOneHidden) {
  EXPECT_EQ(CheckShownScreens(), "") << "the lobby's toast is a base screen";
  ProbeA* a = ProbeA::Instance();
  ProbeB* b = ProbeB::Instance();
  EXPECT_EQ(CheckShownScreens(), "") << "built, not opened: hidden";

  // SetActive goes round Open, so the object becomes visible without entering the stack.
  a->gameObject()->SetActive(true);  // shown around its Open
  b->Open();
  b->gameObject()->SetActive(false);  // hidden around its Close
  // Carries no screen component, so it is reported in other words than ProbeA.
  SceneObject::Create("Stray", Engine::Get().FindWithTag("MainCanvas"));
  // The whole text is compared: shown objects come first, then stacked but hidden ones, parted by
  // line breaks with none at the end.
  EXPECT_EQ(CheckShownScreens(),
            "Canvas/ProbeA is shown but not on the popup stack (a screen shows only through its Open)\n"
            "Canvas/Stray is shown on a root canvas but is neither a popup nor a base screen\n"
            "Canvas/ProbeB is on the popup stack but hidden");
}

class ScreenCreation : public EngineFixture {
 protected:
  // Starts in a scene of its own that holds no MainCanvas.
  ScreenCreation() : EngineFixture({.emptyScene = "Bare"}) {}
};

TEST_F(ScreenCreation, WithoutAMainCanvasNothingIsCreated) {
  // The templates are registered so that the canvas is the one thing lacking when the popup is
  // created.
  content::RegisterScreenTemplates();
  try {
    AlertPopup::Instance();
    // FAIL() returns from the test and throws nothing, so the catch below does not swallow it.
    FAIL() << "expected a missing-reference error";
  } catch (const MissingReferenceException& e) {
    EXPECT_STREQ(e.what(), "MainCanvas not found");
  }
  // The failed creation must leave neither a registered instance nor a stray component behind.
  EXPECT_FALSE(AlertPopup::HasInstance());
  EXPECT_EQ(Engine::Get().FindObjectOfType<AlertPopup>(), nullptr);
}

// ---- AlertPopup ----

class AlertPopupTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    LoadLobby();
  }
  // Calls the button directly, with no touch or raycast. The assertion leaves only this helper, so
  // after a failed lookup the calling test carries on.
  static void Press(const std::string& path) {
    SceneObject* o = Engine::Get().FindByPath(path);
    ASSERT_NE(o, nullptr) << path;
    o->GetComponent<Button>()->Press();
  }
};

TEST_F(AlertPopupTest, TwoButtonsRunTheirCallbackBeforeClosing) {
  AlertPopup* alert = AlertPopup::Instance();
  std::vector<std::string> calls;
  // The yes callback notes whether the popup is still active at the moment it runs, which is how
  // the order of callback and close is seen.
  alert->OpenTwoButton(
      "Buy?", [&] { calls.push_back(AlertPopup::Instance()->gameObject()->activeSelf() ? "yes/shown" : "yes/hidden"); },
      [&] { calls.push_back("no"); });
  EXPECT_EQ(alert->textBody->text, "Buy?");
  EXPECT_TRUE(alert->objNo->activeSelf());
  Press("Canvas/AlertPopup/BackGround/ButtonYes");
  EXPECT_EQ(calls, (std::vector<std::string>{"yes/shown"}));
  EXPECT_TRUE(Manager()->CheckPopup());

  // A null yes callback is accepted, and the no callback belongs to this call alone.
  alert->OpenTwoButton("Again?", nullptr, [&] { calls.push_back("no"); });
  Press("Canvas/AlertPopup/BackGround/ButtonNo");
  EXPECT_EQ(calls.back(), "no");
  EXPECT_FALSE(alert->gameObject()->activeSelf());
}

TEST_F(AlertPopupTest, NoCallbackMeansTheNoButtonJustClosesWithOneSound) {
  AlertPopup* alert = AlertPopup::Instance();
  alert->OpenTwoButton("Sure?", nullptr, nullptr);
  ClearSounds();
  Press("Canvas/AlertPopup/BackGround/ButtonNo");
  EXPECT_FALSE(alert->gameObject()->activeSelf());
  EXPECT_TRUE(Manager()->CheckPopup());
  EXPECT_EQ(Played("PopupClose"), 1);
}

TEST_F(AlertPopupTest, OneButtonHidesNoAndKeepsTheOldNoCallback) {
  AlertPopup* alert = AlertPopup::Instance();
  int no = 0;
  alert->OpenTwoButton("a", nullptr, [&] { ++no; });
  alert->Close();
  alert->OpenOneButton("b", nullptr);
  EXPECT_FALSE(alert->objNo->activeSelf());
  EXPECT_TRUE(alert->objYes->activeSelf());
  alert->OnClickNo();  // not reachable by touch, but the callback is left as it was
  // Close did not run the callback, so the count goes from 0 to 1 through the click alone. It is
  // the callback given to OpenTwoButton, which OpenOneButton did not clear.
  EXPECT_EQ(no, 1);
}

// The look follows the question: the primary (the accent, on the right) is
// yes for a plain question and no before a step that cannot be undone; a
// purchase shows its item above the question; the next plain question is
// plain again.
TEST_F(AlertPopupTest, EachLookPutsItsPrimaryOnTheRightAndAPurchaseShowsItsItem) {
  AlertPopup* alert = AlertPopup::Instance();
  SceneObject* item = Engine::Get().FindByPath("Canvas/AlertPopup/BackGround/Item");
  ASSERT_NE(item, nullptr);
  auto x = [](SceneObject* o) { return o->GetComponent<RectTransform>()->anchoredPosition.x; };
  auto fill = [](SceneObject* o) { return o->GetComponent<Button>()->targetGraphic->color; };
  // The cases run in this order on one popup. The last one shows that a plain question undoes the
  // layout, colours and item left by the two before it.
  const struct {
    const char* name;
    std::function<void()> open;
    bool noIsPrimary;
    bool showsItem;
  } cases[] = {
      {"plain", [&] { alert->OpenTwoButton("Sure?", nullptr, nullptr); }, false, false},
      {"destructive", [&] { alert->OpenDestructive("Delete?", nullptr); }, true, false},
      {"purchase",
       [&] {
         AlertPopup::Offer offer;
         offer.bodySprite = "Shape002";
         offer.faceSprite = "Face000";
         offer.name = "Drop";
         offer.price = 500;
         alert->OpenPurchase("Buy?", offer, nullptr);
       },
       false, true},
      {"plain after the others", [&] { alert->OpenOneButton("Done.", nullptr); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    // In the last case the no button is hidden, but its position and colour are still set and can
    // be compared.
    SceneObject* primary = c.noIsPrimary ? alert->objNo : alert->objYes;
    SceneObject* other = c.noIsPrimary ? alert->objYes : alert->objNo;
    EXPECT_GT(x(primary), x(other)) << "the primary on the right";
    EXPECT_NE(fill(primary), fill(other));
    EXPECT_EQ(item->activeSelf(), c.showsItem);
    EXPECT_EQ(alert->look(), c.noIsPrimary  ? AlertPopup::Look::Destructive
                             : c.showsItem ? AlertPopup::Look::Purchase
                                           : AlertPopup::Look::Plain);
    if (c.showsItem) {
      EXPECT_EQ(item->Find("Name")->GetComponent<Text>()->text, "Drop");
      EXPECT_EQ(item->Find("Price/Text")->GetComponent<Text>()->text, "500");
      EXPECT_TRUE(item->Find("Picture")->GetComponent<Image>()->sprite);
    }
    alert->Close();
  }
}

// ---- Toast ----

TEST_F(AlertPopupTest, ANewToastReplacesTheShownOneAndRestartsItsFade) {
  Toast* toast = Engine::Get().FindObjectOfType<Toast>();
  ASSERT_NE(toast, nullptr);
  auto* fade = toast->container->GetComponent<ToastFade>();
  GameEventManager::Instance()->OnEventToast("first");
  Advance(1.0f);
  // A little under the second that was advanced, to leave room for how frames divide the time.
  EXPECT_GT(fade->elapsed(), 0.9f);
  GameEventManager::Instance()->OnEventToast("second");
  EXPECT_EQ(toast->text->text, "second");
  EXPECT_TRUE(toast->container->activeSelf());
  // No frame runs between the event and this check, so the restart must happen inside the event
  // itself.
  EXPECT_EQ(fade->elapsed(), 0) << "the show-and-fade starts again";
  Advance(fade->holdSeconds + fade->fadeSeconds + 0.1f);
  EXPECT_FALSE(toast->container->activeSelf()) << "the fade hides the container at its end";
}

// A toast is as wide as its message, up to the screen less its margins, and
// a line taller for each line it wraps to; it stays where it was put.
TEST_F(AlertPopupTest, AToastIsSizedToItsMessageAtOnePlace) {
  Toast* toast = Engine::Get().FindObjectOfType<Toast>();
  ASSERT_NE(toast, nullptr);
  auto* rt = toast->GetComponent<RectTransform>();
  // Taken before the first message, so that a shift caused by any of the three would show at the
  // end.
  const Vec2 place = rt->anchoredPosition;
  GameEventManager::Instance()->OnEventToast("Saved.");
  const Vec2 small = rt->sizeDelta;
  GameEventManager::Instance()->OnEventToast("Your ID was copied to the clipboard.");
  const Vec2 line = rt->sizeDelta;
  GameEventManager::Instance()->OnEventToast(
      "A message long enough to need more than one line on the phone's screen, and then some more words.");
  const Vec2 wrapped = rt->sizeDelta;
  EXPECT_LT(small.x, line.x);
  EXPECT_EQ(small.y, line.y);
  // 1080 wide less a margin of 60 on each side leaves 960.
  EXPECT_LE(wrapped.x, 1080 - 2 * 60);
  EXPECT_GT(wrapped.y, line.y);
  EXPECT_EQ(rt->anchoredPosition, place);
}

// ---- busy indicator ----

TEST_F(AlertPopupTest, TheIndicatorIsOneSharedScreen) {
  ServerIndicatorPopup::Instance()->Open();
  ServerIndicatorPopup::Instance()->Open();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ServerIndicatorPopup"}));
  // One Close undoes both Opens: the indicator keeps no count of its callers, so the first to
  // close it hides it for the others too.
  ServerIndicatorPopup::Instance()->Close();
  EXPECT_FALSE(ServerIndicatorPopup::Instance()->gameObject()->activeSelf());
  EXPECT_TRUE(Manager()->CheckPopup());
  ServerIndicatorPopup::Instance()->Open();
  BackKey();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ServerIndicatorPopup"}))
      << "the back key does not dismiss the busy indicator";
}

// ---- buttoTEmp ----

TEST_F(AlertPopupTest, TransparentPixelsLetTouchesThroughOnceButtoTEmpStarts) {
  SceneObject* canvas = Engine::Get().FindWithTag("MainCanvas");
  SceneObject* under = SceneObject::Create("Under", canvas);
  under->AddComponent<RectTransform>()->sizeDelta = {400, 400};
  under->AddComponent<Image>();
  // Created after "Under" with the same parent and size, so it lies on top and is hit first
  // wherever it accepts the touch.
  SceneObject* over = SceneObject::Create("Over", canvas);
  over->AddComponent<RectTransform>()->sizeDelta = {400, 400};
  // Left half opaque, right half clear.
  auto texture = std::make_shared<Texture>("Half", 4, 4, [](Texture& t) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) t.SetPixel(x, y, x < 2 ? Color::White() : Color::Clear());
  });
  auto* image = over->AddComponent<Image>();
  image->sprite = std::make_shared<Sprite>("Half", texture, Rect(0, 0, 4, 4));
  // The image spans x 340 to 740 around the centre at 540, so each of its 4 texels covers 100.
  // Point 690 is 350 in, on texel 3, which is clear; point 390, used below, is 50 in, on texel 0,
  // which is opaque.
  const Vec2 clearPoint{540 + 150, 960};
  EXPECT_EQ(EventSystem::Raycast(clearPoint), image) << "before Start every pixel takes touches";
  over->AddComponent<buttoTEmp>();
  // The threshold is set when the component starts, which takes a frame after it is added.
  Frame();
  EXPECT_FLOAT_EQ(image->alphaHitTestMinimumThreshold, 0.1f);
  // The clear texel's alpha of 0 is below 0.1, so the touch falls through to the image underneath,
  // while the opaque half with alpha 1 still takes it.
  EXPECT_EQ(EventSystem::Raycast(clearPoint), under->GetComponent<Image>());
  EXPECT_EQ(EventSystem::Raycast({540 - 150, 960}), image);
}

}  // namespace chroma::testing

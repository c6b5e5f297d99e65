#include <gtest/gtest.h>

#include "game/platform/Engine.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

class UiTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    // Half the canvas size on both axes, so one scale of 0.5 applies. Screen y runs down and
    // canvas y runs up: screen (x, y) is canvas (2x, 1920 - 2y).
    Engine::Get().screenWidth = 540;
    Engine::Get().screenHeight = 960;
    root = SceneObject::Create("Canvas");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>();
  }
  // Anchors and pivot at (0, 0) let r be read directly as an offset from the parent's lower left
  // corner plus a size. The listener keeps the raw clicks pointer, so the counter must live as
  // long as clicks can arrive.
  SceneObject* MakeButton(const std::string& name, SceneObject* parent, Rect r, int* clicks) {
    SceneObject* o = SceneObject::Create(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = r.min();
    rt->sizeDelta = r.size();
    o->AddComponent<Image>();
    o->AddComponent<Button>()->onClick.AddListener([clicks] { ++*clicks; });
    return o;
  }
  SceneObject* root = nullptr;
};

TEST_F(UiTest, ClickHitsTheTopmostCanvasByDrawOrder) {
  int back = 0, front = 0;
  SceneObject* low = SceneObject::Create("Low", root);
  low->AddComponent<Canvas>()->overrideSorting = true;
  low->AddComponent<RectTransform>()->Stretch();
  SceneObject* high = SceneObject::Create("High", root);
  auto* hc = high->AddComponent<Canvas>();
  hc->overrideSorting = true;
  hc->sortingOrder = 4;
  high->AddComponent<RectTransform>()->Stretch();
  // High is created second but its order decides; swap orders to prove it.
  MakeButton("Front", high, Rect(100, 100, 200, 200), &front);
  // Created after Front, so going by creation order would wrongly favour this one.
  MakeButton("Back", low, Rect(100, 100, 200, 200), &back);
  low->GetComponent<Canvas>()->sortingOrder = 2;
  // Canvas (1080x1920) on a 540x960 screen: scale 0.5; (200,200) canvas is
  // screen (100, 960-100).
  EventSystem::PointerDown({100, 860});
  EventSystem::PointerUp({100, 860});
  EXPECT_EQ(front, 1);
  EXPECT_EQ(back, 0);
  // The same point now has to reach the button underneath, which shows that Back was hit by the
  // ray but covered before.
  high->SetActive(false);
  EventSystem::PointerDown({100, 860});
  EventSystem::PointerUp({100, 860});
  EXPECT_EQ(back, 1);
}

TEST_F(UiTest, ReleaseOutsideThePressedButtonIsNoClick) {
  int clicks = 0;
  MakeButton("B", root, Rect(0, 0, 100, 100), &clicks);
  // Screen (10, 950) is canvas (20, 20), inside the 100x100 button; the release at (500, 10) is
  // canvas (1000, 1900), far outside it.
  EventSystem::PointerDown({10, 950});
  EventSystem::PointerUp({500, 10});
  EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, AlphaThresholdLetsTransparentPixelsThrough) {
  int back = 0, front = 0;
  MakeButton("Back", root, Rect(0, 0, 200, 200), &back);
  // Same parent and same rectangle as Back, but created later, so it is drawn on top and gets the
  // first chance at a hit.
  SceneObject* f = MakeButton("Front", root, Rect(0, 0, 200, 200), &front);
  auto tex = std::make_shared<Texture>("half", 2, 1, [](Texture& t) {
    t.SetPixel(0, 0, Color(1, 1, 1, 0.05f));  // left half nearly transparent
    t.SetPixel(1, 0, Color(1, 1, 1, 1));
  });
  auto* img = f->GetComponent<Image>();
  img->sprite = std::make_shared<Sprite>("half", tex);
  img->alphaHitTestMinimumThreshold = 0.1f;
  // x = 20 of 200 falls in the left pixel, whose alpha 0.05 is below the 0.1 threshold, so the
  // click goes to Back. x = 180 falls in the opaque right pixel and stops at Front.
  Vec2 left = EventSystem::CanvasToScreen({20, 100});
  Vec2 right = EventSystem::CanvasToScreen({180, 100});
  EventSystem::PointerDown(left);
  EventSystem::PointerUp(left);
  EventSystem::PointerDown(right);
  EventSystem::PointerUp(right);
  EXPECT_EQ(back, 1);
  EXPECT_EQ(front, 1);
}

TEST_F(UiTest, LayoutFollowsAnchorsPivotAndOffsets) {
  SceneObject* o = SceneObject::Create("Panel", root);
  auto* rt = o->AddComponent<RectTransform>();
  rt->Stretch();
  rt->anchoredPosition = {0, 50};
  rt->sizeDelta = {0, -100};  // shortened by 100 and moved up by half of it
  Rect r = rt->WorldRect();
  // The height is 1920 - 100 = 1820 and the centre 960 + 50 = 1010, so the lower edge is 1010 -
  // 910 = 100.
  EXPECT_FLOAT_EQ(r.y, 100);
  EXPECT_FLOAT_EQ(r.height, 1820);
  EXPECT_FLOAT_EQ(r.width, 1080);
}

TEST_F(UiTest, ToggleGroupKeepsOneOn) {
  SceneObject* g = SceneObject::Create("Group", root);
  auto* group = g->AddComponent<ToggleGroup>();
  std::vector<Toggle*> ts;
  std::vector<int> changes(3, 0);
  for (int i = 0; i < 3; ++i) {
    auto* t = SceneObject::Create("T" + std::to_string(i), g)->AddComponent<Toggle>();
    t->group = group;
    group->Register(t);
    // i is captured by value because the loop variable is gone when the listener runs; changes has
    // its full size from the start.
    t->onValueChanged.AddListener([&changes, i](bool) { ++changes[static_cast<size_t>(i)]; });
    ts.push_back(t);
  }
  ts[0]->isOn(true);
  ts[1]->Press();
  EXPECT_FALSE(ts[0]->isOn());
  EXPECT_TRUE(ts[1]->isOn());
  ts[1]->Press();  // cannot switch the last one off
  EXPECT_TRUE(ts[1]->isOn());
  // T0 changes twice, on and then off when T1 is pressed. T1 changes once, since its refused
  // second press raises no event, and T2 stays untouched.
  EXPECT_EQ(changes, (std::vector<int>{2, 1, 0}));
}

TEST_F(UiTest, SliderClampsAndInputFieldCountsUtf16Units) {
  auto* s = SceneObject::Create("S", root)->AddComponent<Slider>();
  s->value(1.5f);
  EXPECT_FLOAT_EQ(s->value(), 1);
  s->value(-3);
  EXPECT_FLOAT_EQ(s->value(), 0);
  auto* in = SceneObject::Create("In", root)->AddComponent<InputField>();
  in->characterLimit = 3;
  // The literal is split because a hex escape takes in as many hex digits as follow, and b and c
  // are hex digits.
  in->Type("a\xF0\x9F\x98\x80" "bc");  // a + emoji (two units) fills the limit
  EXPECT_EQ(in->text(), "a\xF0\x9F\x98\x80");
}

// A screen taller than the reference keeps the reference width and lays the
// canvas out over its whole height: what is anchored to the top and the
// bottom reaches the screen's edges, the centre stays the centre, and a
// press lands on what is drawn there. A wider screen keeps the reference.
TEST_F(UiTest, ATallScreenLaysTheCanvasOutOverItsWholeHeight) {
  auto* canvas = root->GetComponent<Canvas>();
  const struct {
    int w, h;
    Vec2 layout;
  } cases[] = {{540, 960, {1080, 1920}}, {480, 1040, {1080, 2340}}, {960, 540, {1080, 1920}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Engine::Get().screenWidth = c.w;
    Engine::Get().screenHeight = c.h;
    const Vec2 layout = canvas->LayoutSize();
    EXPECT_NEAR(layout.x, c.layout.x, 0.5f);
    EXPECT_NEAR(layout.y, c.layout.y, 0.5f);
    // The canvas's corners are the screen's corners along its height.
    const Vec2 bottom = EventSystem::CanvasToScreen({0, 0});
    const Vec2 top = EventSystem::CanvasToScreen({layout.x, layout.y});
    if (c.h * 1080 >= c.w * 1920) {
      EXPECT_NEAR(bottom.y, static_cast<float>(c.h), 0.5f);
      EXPECT_NEAR(top.y, 0, 0.5f);
    }
    const Vec2 centre = EventSystem::CanvasToScreen({layout.x / 2, layout.y / 2});
    EXPECT_NEAR(centre.x, c.w / 2.0f, 0.5f);
    EXPECT_NEAR(centre.y, c.h / 2.0f, 0.5f);
  }

  // A button anchored to the top edge takes a press at the screen's top.
  Engine::Get().screenWidth = 480;
  Engine::Get().screenHeight = 1040;
  int clicks = 0;
  SceneObject* o = SceneObject::Create("Top", root);
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 1};
  rt->sizeDelta = {200, 100};
  rt->anchoredPosition = {0, -50};
  o->AddComponent<Image>();
  o->AddComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
  EventSystem::PointerDown({240, 10});
  EventSystem::PointerUp({240, 10});
  EXPECT_EQ(clicks, 1);
}

// The camera of a reference aspect shows a tall view as wide as the
// reference one, and more height; views of the reference shape and wider
// keep the height.
TEST(CameraView, ATallViewKeepsTheReferenceWidthAndShowsMoreHeight) {
  Camera cam;
  cam.orthographicSize = 5;
  EXPECT_FLOAT_EQ(cam.HalfHeight(9.0f / 19.5f), 5) << "no reference aspect: the height is fixed";
  cam.referenceAspect = 9.0f / 16.0f;
  for (const float aspect : {9.0f / 16.0f, 16.0f / 9.0f, 9.0f / 19.5f, 9.0f / 22.0f}) {
    SCOPED_TRACE(aspect);
    const float halfH = cam.HalfHeight(aspect);
    EXPECT_GE(halfH, 5.0f);
    if (aspect < cam.referenceAspect) EXPECT_NEAR(2 * halfH * aspect, 10 * 9.0f / 16.0f, 1e-4f) << "the width";
    else EXPECT_FLOAT_EQ(halfH, 5);
  }
}

}  // namespace
}  // namespace chroma

/*
 * Checks layout, pointer hit testing and the behaviour of widgets on a canvas of 1080x1920 units
 * shown on a 540x960 screen. The fixture sets the screen size and builds the root canvas, and each
 * test hangs its own objects under it. Pointer tests send a press and then a release in screen
 * pixels through EventSystem and read click counters. The toggle, slider and input field tests
 * call the components directly and read their state.
 */
#include <gtest/gtest.h>

#include "game/platform/Engine.h"
#include "game/platform/UI.h"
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

}  // namespace
}  // namespace chroma

// The walk's record of what it drew, screen by screen: what counts as drawn,
// the boxes in output pixels, the order front first.
#include "game/platform/draw/DrawnScreens.h"

#include <gtest/gtest.h>

#include "game/platform/Engine.h"
#include "game/platform/UI.h"
#include "support/EngineFixture.h"

namespace chroma::draw {
namespace {

class DrawnScreensTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    // A 1080 x 1920 canvas on a 540 x 960 output: one unit is half a pixel.
    Engine::Get().screenWidth = 540;
    Engine::Get().screenHeight = 960;
    SceneObject* root = SceneObject::Create("Canvas");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>();
    canvas = root;
  }
  // A screen stretched over the canvas, drawn at `order`.
  SceneObject* Screen(const std::string& name, int order) {
    SceneObject* s = SceneObject::Create(name, canvas);
    s->AddComponent<RectTransform>()->Stretch();
    auto* c = s->AddComponent<Canvas>();
    c->overrideSorting = true;
    c->sortingOrder = order;
    return s;
  }
  // A graphic of `size` canvas units with its lower-left corner at `at`.
  template <typename G>
  G* Add(SceneObject* parent, const std::string& name, Vec2 at, Vec2 size) {
    SceneObject* o = SceneObject::Create(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = at;
    rt->sizeDelta = size;
    return o->AddComponent<G>();
  }
  SceneObject* canvas = nullptr;
};

TEST_F(DrawnScreensTest, OnlyWhatGaveDrawsCountsAndTheFrontScreenLeads) {
  SceneObject* back = Screen("Back", 0);
  SceneObject* front = Screen("Front", 4);
  Add<Image>(back, "Wall", {0, 0}, {1080, 1920});
  Add<Image>(front, "Panel", {200, 400}, {400, 200});
  Add<Text>(front, "Title", {200, 800}, {400, 100})->text = "<color=#ff0000>Hi</color>";
  // Not drawn: transparent, empty, no size, hidden.
  Add<Image>(front, "Clear", {0, 0}, {100, 100})->color = Color::Clear();
  Add<Text>(front, "Empty", {0, 0}, {100, 100});
  Add<Image>(front, "Flat", {0, 0}, {100, 0});
  Add<Image>(front, "Hidden", {0, 0}, {100, 100})->gameObject()->SetActive(false);
  // Hidden with its screen: not listed at all.
  Add<Image>(Screen("Gone", 9), "Thing", {0, 0}, {100, 100})->gameObject()->parent()->SetActive(false);

  const std::vector<DrawnScreen> screens = DrawnScreens(540, 960);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].screen, front);
  EXPECT_EQ(screens[1].screen, back);

  const DrawnScreen& f = screens[0];
  ASSERT_EQ(f.graphics.size(), 2u);
  EXPECT_EQ(f.graphics[0].graphic->gameObject()->name(), "Panel");
  // (200, 400)-(600, 600) in canvas units, y up: x 100-300, y 660-760 in pixels.
  EXPECT_FLOAT_EQ(f.graphics[0].box.x, 100);
  EXPECT_FLOAT_EQ(f.graphics[0].box.y, 660);
  EXPECT_FLOAT_EQ(f.graphics[0].box.w, 200);
  EXPECT_FLOAT_EQ(f.graphics[0].box.h, 100);
  EXPECT_EQ(f.graphics[1].text, "Hi") << "a label's text as drawn, its tags taken out";
  EXPECT_TRUE(f.graphics[0].text.empty());
  // The screen's box covers its panel and its label.
  EXPECT_LE(f.box.x, 100);
  EXPECT_LE(f.box.y, f.graphics[1].box.y);
  EXPECT_GE(f.box.y + f.box.h, 760);

  EXPECT_FLOAT_EQ(screens[1].box.w, 540);
  EXPECT_FLOAT_EQ(screens[1].box.h, 960);
}

TEST_F(DrawnScreensTest, AScreenDrawnAboveByOrderLeadsWhateverItsPlaceInTheTree) {
  SceneObject* first = Screen("First", 6);
  SceneObject* second = Screen("Second", 2);
  Add<Image>(first, "A", {0, 0}, {10, 10});
  Add<Image>(second, "B", {0, 0}, {10, 10});
  const std::vector<DrawnScreen> screens = DrawnScreens(540, 960);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].screen, first);
  // A graphic on the root canvas itself is the canvas's own screen.
  canvas->AddComponent<Image>();
  EXPECT_EQ(DrawnScreens(540, 960).back().screen, canvas);
}

}  // namespace
}  // namespace chroma::draw

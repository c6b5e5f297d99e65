/*
 * Checks the ExtendMethod helpers in two groups. The fixture tests cover name checking against a
 * word sheet loaded through Resources, and the shortcuts that act on scene objects, images and
 * labels, null targets included. The word list is kept between calls, so the fixture resets it and
 * the asset registry before each test, and it gathers error log lines in errors. The pure tests
 * cover parsing, lists, placeholders and enums without the fixture.
 */
#include <gtest/gtest.h>

#include "game/framework/ExtendMethod.h"
#include "game/framework/ResourceManager.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/UI.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

class ExtendMethodTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    Resources::ClearRegistry();
    // Without this a word list read by an earlier test would still be in use, and the sheet a test
    // registers would not be loaded.
    ExtendMethod::ResetFilteringForTests();
    Debug::SetSink([this](LogLevel level, std::string_view m) {
      if (level == LogLevel::Error) errors.emplace_back(m);
    });
  }
  // The sink captured this, so it must be gone before the fixture is destroyed.
  void TearDown() override { Debug::SetSink({}); }
  void Sheet(std::string text) {
    Resources::Register("FilteringSheet", [text] { return std::make_shared<TextAsset>("FilteringSheet", text); });
  }
  std::vector<std::string> errors;
};

TEST_F(ExtendMethodTest, SheetIsReadOnceThroughTheAssetLoader) {
  int loads = 0;
  // The first row is a header and adds no word. The second gives two, badword and x,y, and the
  // third is dropped, hence a size of 2. A word is refused anywhere inside the name but only in
  // its exact case, so abadwordz fails and aBadWordz passes.
  Resources::Register("FilteringSheet", [&loads] {
    ++loads;
    return std::make_shared<TextAsset>("FilteringSheet", "en,ko\nbadword,\"x,y\"\n,ignored\n");
  });
  EXPECT_TRUE(ExtendMethod::CheckText("goodname", 10));
  EXPECT_FALSE(ExtendMethod::CheckText("abadwordz", 10));
  EXPECT_TRUE(ExtendMethod::CheckText("aBadWordz", 10));
  EXPECT_FALSE(ExtendMethod::CheckText("ax,yb", 10));  // a quoted cell with a comma is one word
  EXPECT_TRUE(ExtendMethod::CheckText("ignored", 10));  // its line's first cell is empty
  EXPECT_EQ(loads, 1);
  ASSERT_NE(ExtendMethod::filteringList(), nullptr);
  EXPECT_EQ(ExtendMethod::filteringList()->size(), 2u);
}

TEST_F(ExtendMethodTest, ShippedSheetRefusesReservedNames) {
  Resources::AddTextFolder(CHROMA_SOURCE_DIR "/assets");
  EXPECT_FALSE(ExtendMethod::CheckText("admin", 10));
  EXPECT_FALSE(ExtendMethod::CheckText("Moderator", 10));
  EXPECT_TRUE(ExtendMethod::CheckText("Climber7", 10));
  EXPECT_GT(ExtendMethod::filteringList()->size(), 50u);
}

TEST_F(ExtendMethodTest, MissingTargetsAreIgnoredAndOnlyShowHideReportThem) {
  // Of these six calls on null only the first two add an error, one each. The casts name the
  // overload that a bare nullptr would leave open.
  ExtendMethod::SetActive(static_cast<Component*>(nullptr), true);
  ExtendMethod::SetReactive(static_cast<SceneObject*>(nullptr), true);
  ExtendMethod::SetText(nullptr, 5);
  ExtendMethod::SetAlpha(nullptr, 0.5f);
  ExtendMethod::SetSprite(static_cast<Image*>(nullptr), "Shape000");
  ExtendMethod::OnClick(nullptr, [] {});
  EXPECT_EQ(errors, (std::vector<std::string>{ExtendMethod::kMissingComponent, ExtendMethod::kMissingComponent}));
}

TEST_F(ExtendMethodTest, SetReactiveRestartsAShownObjectSetActiveDoesNot) {
  struct Counter : Component {
    int enables = 0;
    void OnEnable() override { ++enables; }
  };
  SceneObject* o = SceneObject::Create("O");
  auto* c = o->AddComponent<Counter>();
  ExtendMethod::SetActive(c, true);
  // The component was enabled once when added to the active object. SetActive(true) then changes
  // nothing, while SetReactive(true) turns the object off and on, which enables it a second time.
  EXPECT_EQ(c->enables, 1);
  ExtendMethod::SetReactive(c, true);
  EXPECT_EQ(c->enables, 2);
  ExtendMethod::SetReactive(o, false);
  EXPECT_FALSE(o->activeSelf());
}

TEST_F(ExtendMethodTest, ColourShortcutsKeepAlphaWhenAsked) {
  auto* img = SceneObject::Create("I")->AddComponent<Image>();
  img->color = Color(1, 1, 1, 0.25f);
  // The false keeps the image's own alpha, so 0.25 stays although the new colour has 1; without
  // that argument the alpha is replaced too.
  ExtendMethod::SetColor(static_cast<Graphic*>(img), Color(1, 0, 0, 1), false);
  EXPECT_EQ(img->color, Color(1, 0, 0, 0.25f));
  ExtendMethod::SetAlpha(img, 0.75f);
  EXPECT_EQ(img->color, Color(1, 0, 0, 0.75f));
  ExtendMethod::SetColor(img, Color(0, 1, 0, 1));
  EXPECT_EQ(img->color, Color(0, 1, 0, 1));
  auto* label = SceneObject::Create("T")->AddComponent<Text>();
  ExtendMethod::SetText(label, 0.5f);
  EXPECT_EQ(label->text, "0.5");
  ExtendMethod::SetText(label, 1234567890123LL);
  EXPECT_EQ(label->text, "1234567890123");
}

TEST(ExtendMethodPure, ParsingListsAndSwaps) {
  auto ok = ExtendMethod::ParseIntListFromString("1,-2,30", ',');
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value(), (std::vector<int>{1, -2, 30}));
  EXPECT_TRUE(ExtendMethod::ParseIntListFromString("", ',').value().empty());
  // An empty field, a non-digit, a trailing separator and a value above the int range each fail
  // the whole parse, whereas the empty string above is a valid empty list.
  for (const char* bad : {"1,,2", "1,x", "1,", "99999999999"}) EXPECT_FALSE(ExtendMethod::ParseIntListFromString(bad, ',')) << bad;

  std::vector<int> a{1, 2, 3};
  EXPECT_FALSE(ExtendMethod::Swap(a, 0, 3));
  EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ExtendMethod::Swap(a, 0, 2));
  EXPECT_EQ(a, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(ExtendMethod::RandomValue(std::vector<std::string>{}), "");
  std::vector<int> s{1, 2, 3, 4, 5, 6, 7, 8};
  ExtendMethod::Shuffle(s);
  // A shuffle may give any order, so sorting first checks only that no item was lost or doubled.
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(ExtendMethod::SetParameter("Day {day} of {day}", "day", "3"), "Day 3 of 3");
}

// Blue is 5, not 2, so parsing by number has to use the value and not the position in the member
// list.
enum class eColour { Red = 0, Green = 1, Blue = 5 };
inline const std::vector<std::pair<std::string_view, eColour>>& EnumMembers(eColour) {
  static const std::vector<std::pair<std::string_view, eColour>> m{
      {"Red", eColour::Red}, {"Green", eColour::Green}, {"Blue", eColour::Blue}};
  return m;
}

TEST(ExtendMethodPure, ParseToEnumByNameWithCaseOrByNumber) {
  EXPECT_EQ(ExtendMethod::ParseToEnum<eColour>("Blue").value(), eColour::Blue);
  EXPECT_EQ(ExtendMethod::ParseToEnum<eColour>("1").value(), eColour::Green);
  EXPECT_FALSE(ExtendMethod::ParseToEnum<eColour>("blue"));
  EXPECT_FALSE(ExtendMethod::ParseToEnum<eColour>(""));
  auto many = ExtendMethod::ParseToEnums<eColour>({"Red", "5"});
  ASSERT_TRUE(many);
  EXPECT_EQ(many.value(), (std::vector<eColour>{eColour::Red, eColour::Blue}));
}

}  // namespace
}  // namespace chroma

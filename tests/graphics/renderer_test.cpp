// Pixel facts of the SDL renderer on small scenes built here.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>

#include "GraphicsFixture.h"

namespace chroma::test {
namespace {

MATCHER_P2(ColorNear, want, tol, "") {
  return std::fabs(arg.r - want.r) <= tol && std::fabs(arg.g - want.g) <= tol && std::fabs(arg.b - want.b) <= tol;
}

TEST_F(GraphicsTest, WorldSpriteTakesItsTintAtItsPlaceAndFollowsTheCamera) {
  SpriteRenderer* tile = AddSprite("Tile", {0, 0, 0}, Color::Hex(0x3ddbd9));
  tile->size = {3, 0.8f};
  Draw();
  // The centre of the screen is the tile's centre; its body is the tint
  // (shaded a little towards the bottom).
  Color c = At({W / 2.0f, H / 2.0f});
  EXPECT_THAT(c, ColorNear(Color::Hex(0x3ddbd9), 0.1f));
  // 3 units wide = 288 px: 130 px to the side is still tile, 160 px is background.
  EXPECT_THAT(At({W / 2.0f + 130, H / 2.0f}), ColorNear(Color::Hex(0x3ddbd9), 0.12f));
  EXPECT_THAT(At({W / 2.0f + 160, H / 2.0f}), ColorNear(Color::Hex(0x202020), 0.02f));

  // The camera moves up two units: the tile moves down 192 px on screen.
  camera->gameObject()->transform().localPosition = {0, 2, 0};
  Draw();
  EXPECT_THAT(At({W / 2.0f, H / 2.0f}), ColorNear(Color::Hex(0x202020), 0.02f));
  EXPECT_THAT(At({W / 2.0f, H / 2.0f + 192}), ColorNear(Color::Hex(0x3ddbd9), 0.1f));
}

TEST_F(GraphicsTest, SortingOrderDecidesWhichSpriteIsOnTop) {
  SpriteRenderer* a = AddSprite("Tile", {0, 0, 0}, Color(1, 0, 0));
  SpriteRenderer* b = AddSprite("Tile", {0, 0, 0}, Color(0, 0, 1));
  a->sortingOrder = 5;
  Draw();
  EXPECT_GT(At({W / 2.0f, H / 2.0f}).r, 0.7f);
  a->sortingOrder = 0;
  b->sortingOrder = 0;
  Draw();  // same order: tree order, the later one on top
  EXPECT_GT(At({W / 2.0f, H / 2.0f}).b, 0.7f);
}

TEST_F(GraphicsTest, GlowLightsTheSurroundingsOnlyWhenSwitchedOn) {
  SpriteRenderer* tile = AddSprite("Tile", {0, 0, 0}, Color(1, 0.2f, 0.4f));
  tile->size = {3, 0.8f};
  Vec2 beside{W / 2.0f, H / 2.0f - 0.4f * 96 - 12};  // 12 px above the tile's top edge
  Draw();
  float before = Luma(At(beside));
  tile->material->SetColor("_GlowColor", Color(1, 0.2f, 0.4f));
  tile->material->EnableKeyword("GLOW_ON");
  Draw();
  EXPECT_GT(Luma(At(beside)), before + 0.05f);
  EXPECT_GT(renderer->stats().glows, 0);
}

TEST_F(GraphicsTest, DimLayerDarkensWhatIsBehindAPopupButNotThePopup) {
  AddImage("Lobby", Rect(0, 0, 1080, 1920), Color::White());
  AddImage("Dim", Rect(0, 0, 1080, 1920), Color(0, 0, 0, 0.6f), nullptr, 10);
  Image* popup = AddImage("Popup", Rect(240, 760, 600, 400), Color::White(), nullptr, 11);
  popup->sprite = content::ArtSprite("Panel");
  popup->type = ImageType::Sliced;
  Draw();
  Color behind = At(CanvasPx(100, 100));
  EXPECT_NEAR(behind.r, 0.4f, 0.02f);
  EXPECT_THAT(At(CanvasPx(540, 960)), ColorNear(Color::White(), 0.02f));
  // Sliced corners stay round: the very corner of the popup shows the dim layer.
  EXPECT_NEAR(At(CanvasPx(242, 1158)).r, 0.4f, 0.05f);
}

TEST_F(GraphicsTest, CanvasDrawOrderBeatsTreeOrder) {
  AddImage("Front", Rect(0, 0, 1080, 1920), Color(0, 1, 0), nullptr, 20);
  AddImage("Back", Rect(0, 0, 1080, 1920), Color(1, 0, 0));
  Draw();
  EXPECT_THAT(At(CanvasPx(540, 960)), ColorNear(Color(0, 1, 0), 0.01f));
}

struct FillCase {
  FillMethod method;
  float amount;
  Vec2 filled, empty;  // canvas points inside the 400 x 400 square at (340, 760)
};

class FillTest : public GraphicsTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, FilledImagesCoverTheirShare) {
  const FillCase& c = GetParam();
  Image* img = AddImage("Gauge", Rect(340, 760, 400, 400), Color(1, 1, 0));
  img->sprite = content::ArtSprite("White");
  img->type = ImageType::Filled;
  img->fillMethod = c.method;
  img->fillAmount = c.amount;
  Draw();
  EXPECT_THAT(At(CanvasPx(c.filled.x, c.filled.y)), ColorNear(Color(1, 1, 0), 0.02f));
  EXPECT_THAT(At(CanvasPx(c.empty.x, c.empty.y)), ColorNear(Color::Hex(0x202020), 0.02f));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, FillTest,
    ::testing::Values(FillCase{FillMethod::Horizontal, 0.5f, {400, 960}, {680, 960}},   // from the left
                      FillCase{FillMethod::Vertical, 0.25f, {540, 800}, {540, 1000}},   // from the bottom
                      FillCase{FillMethod::Radial360, 0.25f, {660, 1100}, {420, 1100}}, // clockwise from the top
                      FillCase{FillMethod::Radial360, 0.75f, {420, 820}, {420, 1100}},
                      FillCase{FillMethod::Horizontal, 1.5f, {730, 960}, {300, 960}}));  // clamped to full

TEST_F(GraphicsTest, ImagesTurnAboutTheirPivot) {
  // A wide bar turned by 90 degrees stands upright around its centre.
  Image* bar = AddImage("Bar", Rect(340, 910, 400, 100), Color(0, 0, 1));
  bar->gameObject()->GetComponent<RectTransform>()->pivot = {0.5f, 0.5f};
  bar->gameObject()->GetComponent<RectTransform>()->anchoredPosition = {540, 960};
  Draw();
  EXPECT_THAT(At(CanvasPx(700, 960)), ColorNear(Color(0, 0, 1), 0.02f));
  bar->gameObject()->transform().localRotation = 90;
  Draw();
  EXPECT_THAT(At(CanvasPx(700, 960)), ColorNear(Color::Hex(0x202020), 0.02f));
  EXPECT_THAT(At(CanvasPx(540, 1120)), ColorNear(Color(0, 0, 1), 0.02f));
}

TEST_F(GraphicsTest, GradientEffectRunsFromTopToBottom) {
  Image* bg = AddImage("Background", Rect(0, 0, 1080, 1920), Color::White());
  auto* ge = bg->gameObject()->AddComponent<GradientEffect>();
  ge->effectGradient.keys = {{0, Color(1, 0, 0)}, {1, Color(0, 0, 1)}};
  Draw();
  EXPECT_GT(At(CanvasPx(540, 1900)).r, 0.9f);
  EXPECT_GT(At(CanvasPx(540, 20)).b, 0.9f);
}

// Counts pixels in a canvas rectangle that differ from the background.
int InkIn(const sdl::Renderer& r, Rect canvasRect) {
  int ink = 0;
  for (float y = canvasRect.y; y < canvasRect.y + canvasRect.height; y += 4)
    for (float x = canvasRect.x; x < canvasRect.x + canvasRect.width; x += 4) {
      Vec2 p = GraphicsTest::CanvasPx(x, y);
      if (r.PixelAt(static_cast<int>(p.x), static_cast<int>(p.y)).r > 0.5f) ++ink;
    }
  return ink;
}

TEST_F(GraphicsTest, LabelsRenderKoreanCyrillicAndLatinFromOneFace) {
  struct Case {
    const char* text;
    float y;
  } cases[] = {{"안녕하세요", 1500}, {"Привет", 1100}, {"Hello", 700}, {"<color=#ffffff>Rich</color>", 300}};
  for (auto& c : cases) {
    SceneObject* o = SceneObject::Create(c.text, canvas->gameObject());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = {100, c.y};
    rt->sizeDelta = {880, 200};
    auto* t = o->AddComponent<Text>();
    t->text = c.text;
    t->fontSize = 96;
  }
  Draw();
  EXPECT_GT(renderer->stats().texts, 3);
  for (auto& c : cases) EXPECT_GT(InkIn(*renderer, Rect(100, c.y, 880, 200)), 40) << c.text;
  // Tags are not shown: "Rich" is narrower than its markup would be.
  EXPECT_EQ(InkIn(*renderer, Rect(700, 300, 280, 200)), 0);
}

TEST_F(GraphicsTest, TextGradientPresetColoursTheGlyphs) {
  SceneObject* o = SceneObject::Create("Score", canvas->gameObject());
  auto* rt = o->AddComponent<RectTransform>();
  rt->Stretch();
  auto* t = o->AddComponent<Text>();
  t->text = "■■■";
  t->fontSize = 400;
  t->gradientPreset = "Red";
  Draw();
  // Somewhere in the glyphs red dominates.
  bool red = false;
  for (int y = 0; y < H && !red; y += 8)
    for (int x = 0; x < W; x += 8) {
      Color c = renderer->PixelAt(x, y);
      if (c.r > 0.6f && c.g < 0.45f) {
        red = true;
        break;
      }
    }
  EXPECT_TRUE(red);
}

TEST_F(GraphicsTest, SavesThePictureAsPng) {
  AddImage("Back", Rect(0, 0, 1080, 1920), Color(0, 1, 0));
  Draw();
  std::string path = std::string(CHROMA_BINARY_DIR) + "/graphics_save_test.png";
  std::string error;
  ASSERT_TRUE(renderer->SavePNG(path, &error)) << error;
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
  std::remove(path.c_str());
}

}  // namespace
}  // namespace chroma::test

namespace chroma::test {
namespace {

TEST_F(GraphicsTest, FocusedFieldShowsACaretAndItsTextAsTyped) {
  SceneObject* o = SceneObject::Create("NameField", canvas->gameObject());
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0, 0};
  rt->pivot = {0, 0};
  rt->anchoredPosition = {100, 900};
  rt->sizeDelta = {880, 120};
  auto* field = o->AddComponent<InputField>();
  SceneObject* to = SceneObject::Create("Text", o);
  to->AddComponent<RectTransform>()->Stretch();
  auto* label = to->AddComponent<Text>();
  label->alignment = TextAnchor::MiddleLeft;
  label->fontSize = 80;
  field->textComponent = label;
  Vec2 caret = CanvasPx(102, 960);
  Draw();
  EXPECT_LT(At(caret).r, 0.5f);  // not focused: no caret
  field->Focus();
  Draw();
  EXPECT_GT(At(caret).r, 0.9f);
  // Typed angle brackets are text, not markup.
  field->Type("<b>");
  Draw();
  EXPECT_GT(InkIn(*renderer, Rect(100, 900, 200, 120)), 10);
}

// The caret stands just after the typed text, wherever the label's alignment
// puts it: a wrapped rendering is as wide as its rectangle, so the end of the
// drawn texture is the field's edge, not the end of the text.
TEST_F(GraphicsTest, TheCaretFollowsTheTypedTextInLeftAndCentredFields) {
  SceneObject* o = SceneObject::Create("NameField", canvas->gameObject());
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0, 0};
  rt->pivot = {0, 0};
  rt->anchoredPosition = {100, 900};
  rt->sizeDelta = {880, 120};
  auto* field = o->AddComponent<InputField>();
  SceneObject* to = SceneObject::Create("Text", o);
  to->AddComponent<RectTransform>()->Stretch();
  auto* label = to->AddComponent<Text>();
  label->fontSize = 80;
  field->textComponent = label;
  field->Type("Ann");

  const int row0 = static_cast<int>(CanvasPx(0, 1010).y), row1 = static_cast<int>(CanvasPx(0, 910).y);
  // Columns of the field with a bright pixel.
  auto lit = [&] {
    std::vector<bool> cols(W, false);
    for (int x = 0; x < W; ++x)
      for (int y = row0; y <= row1 && !cols[static_cast<size_t>(x)]; ++y)
        cols[static_cast<size_t>(x)] = Luma(At({static_cast<float>(x), static_cast<float>(y)})) > 0.6f;
    return cols;
  };
  auto lastLit = [](const std::vector<bool>& cols) {
    for (int x = static_cast<int>(cols.size()) - 1; x >= 0; --x)
      if (cols[static_cast<size_t>(x)]) return x;
    return -1;
  };
  for (TextAnchor anchor : {TextAnchor::MiddleLeft, TextAnchor::MiddleCenter}) {
    SCOPED_TRACE(anchor == TextAnchor::MiddleLeft ? "left" : "centre");
    label->alignment = anchor;
    field->text("Ann");
    Draw();
    const int textEnd = lastLit(lit());  // not focused: the text alone
    ASSERT_GT(textEnd, 0);
    field->Focus();
    Draw();
    const int caretEnd = lastLit(lit());
    EXPECT_GT(caretEnd, textEnd);                     // a caret is drawn after the text...
    EXPECT_LT(caretEnd, textEnd + 80 * W / 1080 / 4);  // ...within a quarter em of it
    EXPECT_LT(caretEnd, static_cast<int>(CanvasPx(900, 0).x));  // not at the field's right edge
    field->Submit();  // the focus leaves
  }
}

}  // namespace
}  // namespace chroma::test

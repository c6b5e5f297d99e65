// Contrast: every shown text of every screen, rendered to PNG by the SDL
// renderer, against what is drawn behind it, meets WCAG AA (4.5:1, 3:1 for
// large text). Each frame is drawn twice, with its texts and with them made
// invisible; the pixels inside a text's drawn ink box (the renderer's record
// of the labels it drew) that the text changes are its glyphs, and the
// second picture holds the exact background behind them. A text with an
// opaque outline is measured against its outline, which surrounds every
// glyph whatever is behind it.
//
// The screens are measured once each; the run, whose texts sit over the
// moving column, in real play: every colour of the colour table on the
// column (colour sets of three in turn) in every colour-blind mode, at the
// run's start, part way up and in the fever. Its top bar must hide the
// column: the HUD's bars look the same with the tiles hidden.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "game/content/art/TextPresets.h"
#include "game/data/ColorManager.h"
#include "game/data/DataManager.h"
#include "game/run/GameManager.h"
#include "game/run/TileObject.h"
#include "game/driver/ScriptRunner.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "support/GameHarness.h"
#include "Pictures.h"

namespace chroma::test {
namespace {

constexpr int W = 540, H = 960;

// The canvas is laid out at three units per density-independent pixel (1080
// units across a 360 dp phone), so WCAG's large text, 18 pt (24 px) or 14 pt
// bold (18.7 px), is 72 units, or 56 units bold.
bool IsLarge(const Text& t) { return t.fontSize >= 72 || (t.bold && t.fontSize >= 56); }

struct ScreenCase {
  const char* name;
  const char* script;  // driver commands from the signed-in lobby
  const char* root;    // the screen's object: its texts are measured
};

constexpr const char* kRun = R"({"call":"GameManager.GameStart"}
{"advance":2}
)";
constexpr const char* kSteps = R"({"key":"F"}
{"frames":3}
{"key":"F"}
{"frames":3}
{"key":"F"}
{"frames":3}
)";

const std::string kDeath = std::string(kRun) + kSteps + R"({"call":"GameManager.GameOver"}
{"advance":1.1}
)";
const std::string kResult = kDeath + R"({"call":"ContinuePopup.Close"}
{"frames":3}
)";
const std::string kHud = std::string(kRun) + kSteps;
const std::string kPause = std::string(kRun) + R"({"call":"PausePopup.Open"}
{"frames":3})";

const ScreenCase kScreens[] = {
    {"lobby", R"({"advance":1})", "Canvas/Lobby"},
    {"HUD", kHud.c_str(), "Canvas/HUD"},
    {"continue", kDeath.c_str(), "Canvas/ContinuePopup"},
    {"result", kResult.c_str(), "Canvas/ResultPopup"},
    {"pause", kPause.c_str(), "Canvas/PausePopup"},
    {"shop", R"({"call":"ShopPopup.Open"}
{"advance":1})", "Canvas/ShopPopup"},
    {"coin shop", R"({"click":"Canvas/Lobby/CoinShopButton"}
{"advance":1})", "Canvas/CoinShopPopup"},
    {"daily missions", R"({"call":"DailyMissionPopup.Open"}
{"advance":1})", "Canvas/DailyMissionPopup"},
    {"daily rewards", R"({"call":"DailyRewardPopup.Open"}
{"advance":1})", "Canvas/DailyRewardPopup"},
    {"options", R"({"call":"OptionPopup.Open"}
{"advance":1})", "Canvas/OptionPopup"},
    {"leaderboard", R"({"call":"LeaderBoardPopup.Open"}
{"advance":1})", "Canvas/LeaderBoardPopup"},
    {"alert", R"({"call":"AlertPopup.OpenOneButton","args":["Not enough coins."]}
{"advance":1})", "Canvas/AlertPopup"},
    {"toast", R"({"call":"GameEventManager.OnEventToast","args":["The account id is copied."]}
{"frames":20})", "Canvas/Toast"},
};

std::unique_ptr<sdl::Renderer> MakeRenderer() {
  sdl::RendererOptions options;
  options.textGradient = [](std::string_view n) { return content::TextGradientPreset(n); };
  std::string error;
  auto r = sdl::Renderer::CreateOffscreen(W, H, options, &error);
  EXPECT_TRUE(r) << error;
  return r;
}

void ShownTexts(SceneObject* o, std::vector<Text*>& out) {
  if (!o->activeInHierarchy()) return;
  if (auto* t = o->GetComponent<Text>(); t && t->enabled() && !t->text.empty() && t->color.a > 0.01f)
    out.push_back(t);
  for (SceneObject* c : o->children()) ShownTexts(c, out);
}

std::string PathOf(const SceneObject* o) {
  std::string path = o->name();
  for (const SceneObject* p = o->parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

struct Measure {
  bool drawn = false;
  float ratio = 0;
};

// The text's drawn ink box in the picture's pixels (the renderer's record),
// or its rectangle when the renderer did not draw it.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
PixelBox BoxOf(const Text& t, const sdl::Renderer& renderer, const Picture& with) {
  for (const draw::DrawnText& d : renderer.drawnTexts())
    if (d.text == &t)
      return {std::max(0, static_cast<int>(d.ink.x)), std::max(0, static_cast<int>(d.ink.y)),
              std::min(with.width - 1, static_cast<int>(std::ceil(d.ink.x + d.ink.w))),
              std::min(with.height - 1, static_cast<int>(std::ceil(d.ink.y + d.ink.h)))};
  const Rect r = t.rectTransform()->WorldRect();
  const Vec2 a = CanvasToPixel({r.x, r.y + r.height}, with), b = CanvasToPixel({r.x + r.width, r.y}, with);
  return {std::max(0, static_cast<int>(a.x)), std::max(0, static_cast<int>(a.y)),
          std::min(with.width - 1, static_cast<int>(b.x)), std::min(with.height - 1, static_cast<int>(b.y))};
}

Color Over(Color top, Color under) {
  return {top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
          top.b * top.a + under.b * (1 - top.a), 1};
}

// The median contrast of a text's glyph cores (the pixels it changes most)
// against the background at the same pixels: what is drawn behind, or its
// outline over that.
// `fill` is the frame with the texts' fills but no outlines: the glyphs are
// found there, and measured in `with`.
Measure MeasureText(const Text& t, const PixelBox& box, const Picture& with, const Picture& fill,
                    const Picture& without) {
  Measure m;
  const bool outlined = t.outlineColor.a > 0.001f;
  struct Px {
    float change;
    float ratio;
  };
  std::vector<Px> changed;
  float most = 0;
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      const Color f = fill.At(x, y), q = without.At(x, y);
      const float change = std::fabs(f.r - q.r) + std::fabs(f.g - q.g) + std::fabs(f.b - q.b);
      if (change < 0.06f) continue;
      changed.push_back({change, ContrastRatio(with.At(x, y), outlined ? Over(t.outlineColor, q) : q)});
      most = std::max(most, change);
    }
  std::vector<float> core;
  for (const Px& p : changed)
    if (p.change >= 0.75f * most) core.push_back(p.ratio);
  if (core.size() < 4) return m;
  std::nth_element(core.begin(), core.begin() + static_cast<long>(core.size() / 2), core.end());
  m.drawn = true;
  m.ratio = core[core.size() / 2];
  return m;
}

// Renders the frame with and without the texts under `root` and checks each
// shown text; `where` names the frame in messages. The lowest ratio found
// goes to `lowest`.
void CheckTexts(sdl::Renderer& renderer, SceneObject* root, const std::string& where, float* lowest = nullptr,
                bool print = true) {
  std::vector<Text*> texts;
  ShownTexts(root, texts);
  ASSERT_FALSE(texts.empty()) << where;
  const Picture with = RenderToPng(renderer, "with");
  std::vector<PixelBox> boxes;
  for (Text* t : texts) boxes.push_back(BoxOf(*t, renderer, with));
  bool anyOutline = false;
  std::vector<float> outlines;
  for (Text* t : texts) {
    outlines.push_back(t->outlineColor.a);
    anyOutline = anyOutline || t->outlineColor.a > 0.001f;
    t->outlineColor.a = 0;
  }
  const Picture fill = anyOutline ? RenderToPng(renderer, "fill") : with;
  for (size_t i = 0; i < texts.size(); ++i) texts[i]->outlineColor.a = outlines[i];
  std::vector<float> alphas;
  for (Text* t : texts) {
    alphas.push_back(t->color.a);
    t->color.a = 0;
  }
  const Picture without = RenderToPng(renderer, "without");
  for (size_t i = 0; i < texts.size(); ++i) texts[i]->color.a = alphas[i];
  ASSERT_EQ(with.width, W);
  ASSERT_EQ(without.width, W);
  for (size_t i = 0; i < texts.size(); ++i) {
    const Text* t = texts[i];
    const Measure m = MeasureText(*t, boxes[i], with, fill, without);
    if (!m.drawn) continue;  // off screen or covered
    const float needed = IsLarge(*t) ? 3.0f : 4.5f;
    if (lowest) *lowest = std::min(*lowest, m.ratio / needed);
    if (print)
      std::printf("[ contrast ] %-15s %5.2f (needs %.1f)  %s \"%s\"\n", where.c_str(), m.ratio, needed,
                  PathOf(t->gameObject()).c_str(), t->text.substr(0, 30).c_str());
    EXPECT_GE(m.ratio, needed) << where << ": " << PathOf(t->gameObject()) << " \"" << t->text << "\"";
  }
}

TEST(Contrast, EveryShownTextOfEveryScreenMeetsWcagAA) {
  auto renderer = MakeRenderer();
  ASSERT_TRUE(renderer);
  for (const ScreenCase& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    testing::GameHarness game(3);
    game.Advance(5);
    std::ostringstream sink;
    driver::ScriptRunner runner(sink);
    std::istringstream script(screen.script);
    std::ostringstream errors;
    ASSERT_EQ(runner.Run(script, errors), 0) << errors.str();
    SceneObject* root = game.Find(screen.root);
    ASSERT_TRUE(root && root->activeInHierarchy()) << screen.root << " is not shown";

    CheckTexts(*renderer, root, screen.name);
  }
}

// The HUD's bars (their boxes in the picture) look the same with the
// column's tiles hidden: no tile shows under them.
void CheckBarsHideTheColumn(sdl::Renderer& renderer, testing::GameHarness& game, const std::string& where) {
  const Picture with = RenderToPng(renderer, "bars");
  std::vector<SceneObject*> hidden;
  for (TileObject* tile : GameManager::Instance()->queseTiles)
    if (tile && tile->gameObject()->activeSelf()) {
      tile->gameObject()->SetActive(false);
      hidden.push_back(tile->gameObject());
    }
  const Picture without = RenderToPng(renderer, "nobars");
  for (SceneObject* o : hidden) o->SetActive(true);
  ASSERT_FALSE(hidden.empty()) << where;
  for (const char* bar : {"Canvas/HUD/HpGauge", "Canvas/HUD/FeverGauge", "Canvas/HUD/Coin", "Canvas/HUD/PauseButton",
                          "Canvas/HUD/Heart"}) {
    SceneObject* o = game.Find(bar);
    ASSERT_TRUE(o) << bar;
    const Rect r = o->GetComponent<RectTransform>()->WorldRect();
    const Vec2 a = CanvasToPixel({r.x, r.y + r.height}, with), b = CanvasToPixel({r.x + r.width, r.y}, with);
    int differ = 0;
    for (int y = static_cast<int>(a.y); y <= static_cast<int>(b.y); ++y)
      for (int x = static_cast<int>(a.x); x <= static_cast<int>(b.x); ++x) {
        const Color p = with.At(x, y), q = without.At(x, y);
        differ += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.02f;
      }
    EXPECT_EQ(differ, 0) << where << ": the column shows under " << bar;
  }
}

TEST(Contrast, TheRunsTextsMeetWcagAAOverTheColumnInEveryColourAndMode) {
  auto renderer = MakeRenderer();
  ASSERT_TRUE(renderer);
  int colours = 0;
  {
    testing::GameHarness probe(3);
    probe.Advance(5);
    colours = static_cast<int>(ColorManager::Instance()->colorSettings.size());
  }
  ASSERT_GE(colours, 3);
  float lowest = 1e9f;
  for (int mode = 0; mode < ColorManager::MODE_COUNT; ++mode)
    for (int first = 0; first < colours; first += 3) {
      const std::string where = std::string(ColorManager::NameOf(static_cast<eColorBlindMode>(mode))) + " colours " +
                                std::to_string(first) + "-" + std::to_string(std::min(first + 2, colours - 1));
      SCOPED_TRACE(where);
      testing::GameHarness game(3);
      game.Advance(5);
      ColorManager::Instance()->colorBlindMode(static_cast<eColorBlindMode>(mode));
      DataManager::Instance()->color3 = {first % colours, (first + 1) % colours, (first + 2) % colours};
      GameManager::Instance()->GameStart();
      game.Advance(2);
      SceneObject* hud = game.Find("Canvas/HUD");
      ASSERT_TRUE(hud && hud->activeInHierarchy());
      // The start (help captions and the fever button), part way up, and the
      // fever that thirty correct steps start.
      CheckTexts(*renderer, hud, where + ", start", &lowest, false);
      int steps = 0;
      for (int target : {12, 31}) {
        for (; steps < target; ++steps) {
          game.Key(KeyCode::F);
          game.Frames(3);
        }
        CheckTexts(*renderer, hud, where + ", step " + std::to_string(steps), &lowest, false);
        CheckBarsHideTheColumn(*renderer, game, where + ", step " + std::to_string(steps));
      }
      EXPECT_TRUE(GameManager::Instance()->isFeverMode) << "thirty steps start the fever";
    }
  std::printf("[ contrast ] the run's lowest ratio over what it needs: %.2f\n", lowest);
}

}  // namespace
}  // namespace chroma::test

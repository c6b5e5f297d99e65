// Contrast: every shown text of every screen, rendered to PNG by the SDL
// renderer, against what is drawn behind it, meets WCAG AA (4.5:1, 3:1 for
// large text). Each screen is drawn twice, with its texts and with them made
// invisible; the pixels a text's rectangle changes are its glyphs, and the
// second picture holds the exact background behind them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "game/content/art/TextPresets.h"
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

// The median contrast of a text's glyph cores (the pixels it changes most)
// against the background at the same pixels.
Measure MeasureText(const Text& t, const Picture& with, const Picture& without) {
  Measure m;
  const Rect r = t.rectTransform()->WorldRect();
  const Vec2 a = CanvasToPixel({r.x, r.y + r.height}, with), b = CanvasToPixel({r.x + r.width, r.y}, with);
  const int x0 = std::max(0, static_cast<int>(a.x)), x1 = std::min(with.width - 1, static_cast<int>(b.x));
  const int y0 = std::max(0, static_cast<int>(a.y)), y1 = std::min(with.height - 1, static_cast<int>(b.y));
  struct Px {
    float change;
    float ratio;
  };
  std::vector<Px> changed;
  float most = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Color p = with.At(x, y), q = without.At(x, y);
      const float change = std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b);
      if (change < 0.06f) continue;
      changed.push_back({change, ContrastRatio(p, q)});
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

    std::vector<Text*> texts;
    ShownTexts(root, texts);
    ASSERT_FALSE(texts.empty());
    const Picture with = RenderToPng(*renderer, "with");
    std::vector<float> alphas;
    for (Text* t : texts) {
      alphas.push_back(t->color.a);
      t->color.a = 0;
    }
    const Picture without = RenderToPng(*renderer, "without");
    for (size_t i = 0; i < texts.size(); ++i) texts[i]->color.a = alphas[i];
    ASSERT_EQ(with.width, W);
    ASSERT_EQ(without.width, W);

    for (Text* t : texts) {
      const Measure m = MeasureText(*t, with, without);
      if (!m.drawn) continue;  // off screen or covered
      const float needed = IsLarge(*t) ? 3.0f : 4.5f;
      std::printf("[ contrast ] %-15s %5.2f (needs %.1f)  %s \"%s\"\n", screen.name, m.ratio, needed,
                  PathOf(t->gameObject()).c_str(), t->text.substr(0, 30).c_str());
      EXPECT_GE(m.ratio, needed) << PathOf(t->gameObject()) << " \"" << t->text << "\"";
    }
  }
}

}  // namespace
}  // namespace chroma::test

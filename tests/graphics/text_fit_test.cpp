// Every screen in every language, rendered by the SDL renderer with the
// real font: each label's fitted lines (draw/TextFit.h) stay inside its
// rectangle at a legible size, keep off the picture's edge, break no word of
// a language written with spaces, and cross no other element of their
// screen: no other label, and no image drawn over them or button under them
// that they are neither wholly on nor wholly off, nor closer than 2 dp to (a
// close button beside a title, a badge on a caption, a label spilling over
// its button's edge).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/ads/RewardConfirmPopup.h"
#include "game/content/art/TextPresets.h"
#include "game/data/DataManager.h"
#include "game/data/eItemPriceType.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/UIManager.h"
#include "game/platform/Localization.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "game/platform/draw/DrawnScreens.h"
#include "game/platform/sdl/FrontEnd.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/PausePopup.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "game/screens/CoinShopPopup.h"
#include "game/screens/ColorSelectPopup.h"
#include "game/screens/DailyMissionPopup.h"
#include "game/screens/DailyRewardPopup.h"
#include "game/screens/DisplayNamePopup.h"
#include "game/screens/LeaderBoardPopup.h"
#include "game/screens/OptionPopup.h"
#include "game/screens/QuitPopup.h"
#include "game/screens/ReviewPopup.h"
#include "game/screens/ShopPopup.h"
#include "game/screens/TutorialPopup.h"
#include "support/GameHarness.h"
#include "GraphicsFixture.h"

namespace chroma::test {
namespace {

constexpr int W = GraphicsTest::W;
// A label's ink keeps this far from the picture's edges: 8 dp (the canvas'
// 1080 units are 360 dp).
constexpr float kEdgeMargin = 8.0f * W / 360.0f;
// Overlaps smaller than this in either direction are anti-aliasing and
// the glyphs' side bearings.
constexpr float kSlack = 3.0f;

struct Moment {
  const char* what;
  std::function<void(testing::GameHarness&)> open;
};

template <typename T>
std::function<void(testing::GameHarness&)> Open() {
  return [](testing::GameHarness&) { T::Instance()->Open(); };
}

const std::vector<Moment>& LobbyMoments() {
  static const std::vector<Moment> moments = {
      {"lobby", [](testing::GameHarness&) {}},
      {"options", Open<OptionPopup>()},
      {"options' controls", [](testing::GameHarness&) {
         OptionPopup::Instance()->Open();
         OptionPopup::Instance()->OnClickJoystickOpen();
       }},
      {"tutorial", Open<TutorialPopup>()},
      {"quit", [](testing::GameHarness& g) { g.Key(KeyCode::Escape); }},
      {"review", Open<ReviewPopup>()},
      {"leaderboard", [](testing::GameHarness& g) { g.Click("Canvas/Lobby/Menu/LeaderBoardButton"); }},
      {"nickname", Open<DisplayNamePopup>()},
      {"shop", Open<ShopPopup>()},
      {"colour sets", Open<ColorSelectPopup>()},
      {"coin shop", [](testing::GameHarness& g) { g.Click("Canvas/Lobby/CoinShopButton"); }},
      {"daily missions", Open<DailyMissionPopup>()},
      {"daily rewards", Open<DailyRewardPopup>()},
      {"alert", [](testing::GameHarness&) {
         AlertPopup::Instance()->OpenTwoButton(Localization::Get().GetTranslation("name_purchase"), nullptr, nullptr);
       }},
      {"coins received", [](testing::GameHarness&) { RewardConfirmPopup::Instance()->Open(eItemPriceType::Coin, 50); }},
  };
  return moments;
}

const std::vector<Moment>& RunMoments() {
  static const std::vector<Moment> moments = {
      {"run", [](testing::GameHarness&) {}},
      {"run, 12 steps", [](testing::GameHarness& g) {
         for (int i = 0; i < 12; ++i) {
           g.Key(KeyCode::F);
           g.Frames(3);
         }
       }},
      {"pause", [](testing::GameHarness& g) { g.Key(KeyCode::Escape); }},
      {"continue", [](testing::GameHarness& g) {
         PausePopup::Instance()->Close();
         GameManager* gm = GameManager::Instance();
         gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
         g.Advance(1.1f);
       }},
      {"result", [](testing::GameHarness& g) {
         ContinuePopup::Instance()->Close();
         g.Frames(2);
       }},
      // A second run, to its fever: its caption over the column.
      {"fever", [](testing::GameHarness& g) {
         ResultPopup::Instance()->Close();
         g.Advance(2);
         GameManager::Instance()->GameStart();
         g.Advance(2);
         for (int i = 0; i < 31; ++i) {
           g.Key(KeyCode::F);
           g.Frames(3);
         }
         EXPECT_TRUE(GameManager::Instance()->isFeverMode);
       }},
  };
  return moments;
}

bool Crosses(draw::FRect a, draw::FRect b) {
  const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > kSlack && h > kSlack;
}
// A label keeps this clear of an image beside it: 2 dp.
constexpr float kClearance = 2.0f * W / 360.0f;
// Whether `a`, grown by the clearance, meets `b`.
bool Near(draw::FRect a, draw::FRect b) {
  const float w = std::min(a.x + a.w + kClearance, b.x + b.w) - std::max(a.x - kClearance, b.x);
  const float h = std::min(a.y + a.h + kClearance, b.y + b.h) - std::max(a.y - kClearance, b.y);
  return w > 0 && h > 0;
}
bool Holds(draw::FRect outer, draw::FRect inner) {
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
         inner.x + inner.w <= outer.x + outer.w + kSlack && inner.y + inner.h <= outer.y + outer.h + kSlack;
}
std::string BoxText(draw::FRect r) {
  char b[96];
  std::snprintf(b, sizeof b, "[%.0f,%.0f %.0fx%.0f]", r.x, r.y, r.w, r.h);
  return b;
}

// Whether `a` is `b` or one of its ancestors.
bool Encloses(const SceneObject* a, const SceneObject* b) {
  for (; b; b = b->parent())
    if (a == b) return true;
  return false;
}

// The faults of the labels drawn now, one line each.
std::vector<std::string> Faults(sdl::Renderer& renderer, bool wordsHaveSpaces) {
  renderer.Render();
  std::map<const Text*, const draw::DrawnText*> fitted;
  for (const draw::DrawnText& t : renderer.drawnTexts()) fitted[t.text] = &t;
  std::vector<std::string> faults;
  for (const draw::DrawnScreen& screen : draw::DrawnScreens(renderer.width(), renderer.height())) {
    // What a later image of the screen covers (a panel over the screen, a
    // dim behind a panel of it) is out of sight: neither checked nor
    // counted as a neighbour.
    const auto& graphics = screen.graphics;
    std::vector<bool> covered(graphics.size(), false);
    for (size_t i = 0; i < graphics.size(); ++i)
      for (size_t j = i + 1; j < graphics.size() && !covered[i]; ++j) {
        const auto* over = dynamic_cast<const Image*>(graphics[j].graphic);
        covered[i] = over && over->color.a >= 0.3f && !Encloses(graphics[i].graphic->gameObject(), over->gameObject()) &&
                     Holds(graphics[j].box, graphics[i].box) &&
                     graphics[j].box.w * graphics[j].box.h > 1.5f * graphics[i].box.w * graphics[i].box.h;
      }
    std::vector<const draw::DrawnText*> labels;
    for (size_t i = 0; i < graphics.size(); ++i)
      if (auto it = fitted.find(dynamic_cast<const Text*>(graphics[i].graphic)); it != fitted.end() && !covered[i])
        labels.push_back(it->second);
    for (const draw::DrawnText* t : labels) {
      const std::string who = t->text->gameObject()->Path() + " \"" + t->drawn + "\"";
      if (t->fit.belowMinimum)
        faults.push_back(who + " does not fit its box " + BoxText(t->rect) + " at a legible size (drawn at " +
                         std::to_string(t->fit.px) + " px of " + std::to_string(t->authoredPx) + ")");
      if (!Holds(t->rect, t->ink)) faults.push_back(who + " " + BoxText(t->ink) + " is outside its box " + BoxText(t->rect));
      if (wordsHaveSpaces && t->fit.splitWord) faults.push_back(who + " breaks inside a word");
      const draw::FRect safe{kEdgeMargin, kEdgeMargin, renderer.width() - 2 * kEdgeMargin,
                             renderer.height() - 2 * kEdgeMargin};
      if (Crosses(t->ink, {0, 0, static_cast<float>(renderer.width()), static_cast<float>(renderer.height())}) &&
          !Holds(safe, t->ink))
        faults.push_back(who + " " + BoxText(t->ink) + " is closer than 8 dp to the picture's edge");
      for (const draw::DrawnText* o : labels)
        if (o < t && Crosses(t->ink, o->ink))
          faults.push_back(who + " overlaps " + o->text->gameObject()->Path() + " \"" + o->drawn + "\"");
      // Images drawn over the label (a badge, a close button), and the
      // buttons under it: a label must be wholly on them or wholly off.
      // Backdrops under it and faint glows over it (below half opacity) may
      // reach past it.
      const size_t self = static_cast<size_t>(
          std::find_if(graphics.begin(), graphics.end(), [&](const draw::DrawnGraphic& g) { return g.graphic == t->text; }) -
          graphics.begin());
      for (size_t i = 0; i < graphics.size(); ++i) {
        const auto* image = dynamic_cast<const Image*>(graphics[i].graphic);
        if (!image || covered[i] || image->color.a < 0.05f) continue;
        if (i < self ? !image->raycastTarget : image->color.a < 0.5f) continue;
        if (Encloses(image->gameObject(), t->text->gameObject())) continue;  // its own backing
        if (Near(t->ink, graphics[i].box) && !Holds(graphics[i].box, t->ink))
          faults.push_back(who + " " + BoxText(t->ink) + " crosses or touches " + image->gameObject()->Path() + " " +
                           BoxText(graphics[i].box));
      }
    }
  }
  return faults;
}

TEST(TextFit, EveryLabelOfEveryScreenFitsInEveryLanguage) {
  std::string error;
  auto renderer = GraphicsTest::Offscreen(&error);
  ASSERT_TRUE(renderer) << error;
  std::set<std::string> reported;
  for (const char* language : {"English", "Korean", "Italian", "Russian"}) {
    SCOPED_TRACE(language);
    const bool spaces = std::string(language) != "Korean";
    testing::GameHarness game(3);
    ASSERT_TRUE(Localization::Get().SetCurrentLanguage(language));
    game.Advance(5);
    auto check = [&](const Moment& m) {
      m.open(game);
      game.Frames(2);
      for (const std::string& f : Faults(*renderer, spaces))
        if (reported.insert(std::string(language) + ": " + f).second)
          ADD_FAILURE() << language << ", " << m.what << ": " << f;
    };
    for (const Moment& m : LobbyMoments()) {
      check(m);
      UIManager::Instance()->OnEventSceneChanged();
      game.Advance(1);
    }
    ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
    game.Advance(1.5f);
    for (const Moment& m : RunMoments()) check(m);
    Localization::Get().SetCurrentLanguage("English");
  }
}

// The fit's own rules on a font of fixed advances: one unit a character.
draw::TextMeasure FixedFont() {
  return {[](std::string_view line, int px) {
            int n = 0;
            for (unsigned char c : line) n += (c & 0xC0) != 0x80;
            return n * px;
          },
          [](int px) { return draw::FontMetrics{px, px + px / 4}; }};
}

TEST(TextFit, WordsWrapThenTheSizeShrinksAndOnlyHangulBreaksBetweenSyllables) {
  struct Case {
    const char* text;
    int px, boxW, boxH, minPx;
    const char* lines;
    int drawnPx;
    bool split, below;
  };
  const Case cases[] = {
      // Fits as it stands.
      {"Get bonus", 10, 100, 20, 6, "Get bonus", 10, false, false},
      // Two words wrap before anything shrinks.
      {"Get bonus", 10, 50, 40, 6, "Get\nbonus", 10, false, false},
      // A word wider than the box shrinks the text, never breaks.
      {"БЕСПЛАТНО", 10, 60, 20, 6, "БЕСПЛАТНО", 6, false, false},
      // Too tall for two lines: smaller, on one line if that fits.
      {"Free coins", 10, 60, 15, 5, "Free coins", 6, false, false},
      // Hangul wraps at its spaces like any text; a phrase without spaces
      // breaks between syllables only when no legible size fits it whole.
      {"무료 피버 티켓 받기", 10, 50, 40, 8, "무료 피버\n티켓 받기", 10, false, false},
      {"무료피버티켓받기", 10, 40, 40, 8, "무료피버\n티켓받기", 10, true, false},
      // A Latin word that cannot fit at the legible minimum is drawn
      // smaller, and says so.
      {"Leaderboard", 10, 40, 20, 8, "Leaderboard", 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const draw::TextFit f = draw::FitText(c.text, c.px, {c.boxW, c.boxH, c.minPx}, FixedFont());
    EXPECT_EQ(f.text, c.lines);
    EXPECT_EQ(f.px, c.drawnPx);
    EXPECT_EQ(f.splitWord, c.split);
    EXPECT_EQ(f.belowMinimum, c.below);
    if (!c.below) {
      EXPECT_LE(f.widest, c.boxW);
    }
  }
}

}  // namespace
}  // namespace chroma::test

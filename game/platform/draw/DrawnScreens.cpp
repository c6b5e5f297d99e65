/*
 * Runs the ordinary scene walk against a target that paints nothing and sorts what the walk
 * reports into one record per root canvas. Two callbacks fill the records while SceneDrawer::Draw
 * runs, so the result is complete once that call returns. The position of each screen's latest
 * draw is kept in a parallel vector and decides the final order. Label sizes come from arithmetic
 * on the bytes of the text.
 */
#include "game/platform/draw/DrawnScreens.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "game/platform/UI.h"
#include "game/platform/draw/SceneDraw.h"

namespace chroma::draw {
namespace {

// Textures are never sampled: one stand-in names them all.
int g_token = 0;
TextureRef Token() { return &g_token; }

// A target that draws nothing and measures labels roughly.
class MeasuringTarget final : public DrawTarget {
 public:
  // A non-null answer keeps the walk going: SceneDrawer gives up on a sprite or image whose
  // texture comes back null, and it would be missing from the record.
  TextureRef TextureOf(const std::shared_ptr<Texture>& tex, float) override { return tex ? Token() : nullptr; }
  TextureRef GlowOf(const std::shared_ptr<Texture>& tex, Rect) override { return tex ? Token() : nullptr; }
  // False: a plain white texture then draws as a copy of the same box as its
  // fill, and no texture is painted to find out.
  bool IsPlainWhite(const std::shared_ptr<Texture>&) override { return false; }
  TextureRef GradientStrip(const Gradient&, bool) override { return Token(); }
  void SizeOf(TextureRef tex, int& width, int& height) override { width = height = tex ? 1 : 0; }
  // Each character advances by a share of the font size: "Ab" at 20 px is 2 * 0.55 * 20 = 22 wide
  // and 20 * 1.25 = 25 high.
  TextLine TextOf(const std::string& text, int px, bool, int wrapPx, int, int outlinePx) override {
    float widest = 0, width = 0, last = 0;
    int lines = 1;
    auto endLine = [&] {
      // A line of 250 with a wrap of 100 counts as ceil(2.5) = 3 lines: two are added, the last is
      // 50 wide and the widest is 100.
      if (wrapPx > 0 && width > static_cast<float>(wrapPx)) {
        lines += static_cast<int>(std::ceil(width / static_cast<float>(wrapPx))) - 1;
        last = std::fmod(width, static_cast<float>(wrapPx));
        width = static_cast<float>(wrapPx);
      } else {
        last = width;
      }
      widest = std::max(widest, width);
    };
    for (size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      // The lead byte gives the UTF-8 length, so a character counts once however many bytes it
      // has.
      const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (lead == '\n') {
        endLine();
        width = 0;
        ++lines;
      } else {
        // Three-byte and longer sequences from U+1100 on: Hangul, CJK.
        const bool wide = length >= 3 && !(length == 3 && lead == 0xE2);
        width += static_cast<float>(px) * (wide ? 1.0f : 0.55f);
      }
      i += static_cast<size_t>(length);
    }
    endLine();
    const int grow = 2 * outlinePx;
    return TextLine{Token(), static_cast<int>(std::ceil(widest)) + grow,
                    static_cast<int>(std::ceil(static_cast<float>(lines * px) * 1.25f)) + grow,
                    static_cast<int>(std::ceil(last))};
  }
  int TextWidth(const std::string& line, int px, bool bold) override {
    return TextOf(line, px, bold, 0, 0, 0).width;
  }
  FontMetrics MetricsOf(int px, bool) override {
    return FontMetrics{static_cast<int>(std::lround(px * 1.16f)), static_cast<int>(std::lround(px * 1.25f))};
  }
  void DrawLayer(const Layer&) override {}
  TextureRef Blur() override { return nullptr; }
};

FRect Union(FRect a, FRect b) {
  // A box without width and height is the empty start value; merging it would stretch the result
  // to the origin.
  if (a.w <= 0 && a.h <= 0) return b;
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return FRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::vector<DrawnScreen> DrawnScreens(int outW, int outH) {
  MeasuringTarget target;
  SceneDrawer drawer(target);
  std::vector<DrawnScreen> screens;
  std::map<SceneObject*, size_t> indexOf;
  std::vector<size_t> lastDraw;
  size_t count = 0;
  drawer.onGraphicDrawn = [&](Graphic& g, FRect box, const std::string& text) {
    SceneObject* screen = Canvas::ScreenOf(g.gameObject());
    // The size is read before the push below, so a new screen's index is that of the element about
    // to be added.
    auto [it, added] = indexOf.try_emplace(screen, screens.size());
    if (added) {
      screens.push_back(DrawnScreen{screen, {}, {}, {}});
      lastDraw.push_back(0);
    }
    DrawnScreen& s = screens[it->second];
    s.graphics.push_back(DrawnGraphic{&g, box, text});
    s.box = Union(s.box, box);
    lastDraw[it->second] = ++count;
  };
  drawer.onTextDrawn = [&](const DrawnText& t) {
    if (auto it = indexOf.find(Canvas::ScreenOf(t.text->gameObject())); it != indexOf.end())
      screens[it->second].texts.push_back(t);
  };
  drawer.Draw(outW, outH, false);
  std::vector<size_t> order(screens.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The counts are all different, so no tie can occur.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lastDraw[a] > lastDraw[b]; });
  std::vector<DrawnScreen> out;
  out.reserve(screens.size());
  for (size_t i : order) out.push_back(std::move(screens[i]));
  return out;
}

}  // namespace chroma::draw

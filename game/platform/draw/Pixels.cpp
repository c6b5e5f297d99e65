/*
 * Computes pixel arrays on the CPU, handing back a new vector and its size through reference
 * parameters. MipLevelFor chooses a level and MipPixels reaches it by running Halve repeatedly.
 * GlowPixels reduces a region's alpha to a small padded grid and softens it with BoxBlur, while
 * BlurPixels shrinks a frame and runs its own blur over three colour channels. Nothing is cached
 * here; GradientKey gives a caller the text to store a strip under.
 */
#include "game/platform/draw/Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/platform/Assets.h"
#include "game/platform/World.h"
#include "game/platform/draw/DrawList.h"

namespace chroma::draw {
namespace {

// Colours are weighted by their alpha. One opaque red pixel among three transparent ones gives
// alpha 64 and still full red, where a plain average would darken it.
std::vector<uint32_t> Halve(const std::vector<uint32_t>& src, int w, int h, int& ow, int& oh) {
  // A side of 1 stays 1, and an odd side rounds down: 5 becomes 2.
  ow = std::max(1, w / 2);
  oh = std::max(1, h / 2);
  std::vector<uint32_t> out(static_cast<size_t>(ow) * static_cast<size_t>(oh));
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      float a = 0, r = 0, g = 0, b = 0;
      int n = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          // The clamp matters for a side of 1, where the same pixel is read twice.
          int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
          uint32_t p = src[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)];
          float pa = static_cast<float>(p >> 24);
          a += pa;
          r += static_cast<float>((p >> 16) & 0xff) * pa;
          g += static_cast<float>((p >> 8) & 0xff) * pa;
          b += static_cast<float>(p & 0xff) * pa;
          ++n;
        }
      uint32_t A = static_cast<uint32_t>(a / static_cast<float>(n) + 0.5f);
      // A fully transparent block has no weight to divide by and becomes zero.
      uint32_t R = a > 0 ? static_cast<uint32_t>(r / a + 0.5f) : 0;
      uint32_t G = a > 0 ? static_cast<uint32_t>(g / a + 0.5f) : 0;
      uint32_t B = a > 0 ? static_cast<uint32_t>(b / a + 0.5f) : 0;
      out[static_cast<size_t>(y) * static_cast<size_t>(ow) + static_cast<size_t>(x)] = (A << 24) | (R << 16) | (G << 8) | B;
    }
  return out;
}

// Three box passes come close to a Gaussian. A running sum makes the cost per cell independent of
// the radius; v must hold w * h values.
void BoxBlur(std::vector<float>& v, int w, int h, int radius) {
  if (radius < 1) return;
  std::vector<float> tmp(v.size());
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      float acc = 0;
      // The first window is centred on x = 0; positions outside the row repeat its edge value.
      for (int x = -radius; x <= radius; ++x) acc += v[static_cast<size_t>(y * w + std::clamp(x, 0, w - 1))];
      for (int x = 0; x < w; ++x) {
        tmp[static_cast<size_t>(y * w + x)] = acc / static_cast<float>(2 * radius + 1);
        // Slides the window one cell: with radius 1, going from x = 1 to x = 2 adds cell 3 and
        // removes cell 0.
        acc += v[static_cast<size_t>(y * w + std::min(w - 1, x + radius + 1))] - v[static_cast<size_t>(y * w + std::max(0, x - radius))];
      }
    }
    // The columns are read from tmp and written back to v, so the next pass starts from this one's
    // result.
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int y = -radius; y <= radius; ++y) acc += tmp[static_cast<size_t>(std::clamp(y, 0, h - 1) * w + x)];
      for (int y = 0; y < h; ++y) {
        v[static_cast<size_t>(y * w + x)] = acc / static_cast<float>(2 * radius + 1);
        acc += tmp[static_cast<size_t>(std::min(h - 1, y + radius + 1) * w + x)] - tmp[static_cast<size_t>(std::max(0, y - radius) * w + x)];
      }
    }
  }
}

}  // namespace

// Goes down while the next level still covers destPixels, so the draw shrinks the level rather
// than enlarging it. For 1024 x 512 and 200 pixels the larger side passes 512 and 256 but not 128,
// which gives level 2. It stops at level 8 or before a larger side under 4.
int MipLevelFor(int width, int height, float destPixels) {
  int size = std::max(width, height);
  int level = 0;
  while (level < 8 && static_cast<float>(size >> (level + 1)) >= destPixels && (size >> (level + 1)) >= 4) ++level;
  return level;
}

std::vector<uint32_t> MipPixels(Texture& tex, int level, int& width, int& height) {
  // A copy, so halving leaves the texture's own pixels alone.
  std::vector<uint32_t> px = tex.pixels();
  int w = tex.width(), h = tex.height();
  for (int l = 0; l < level; ++l) {
    int ow, oh;
    px = Halve(px, w, h, ow, oh);
    w = ow;
    h = oh;
  }
  width = w;
  height = h;
  return px;
}

std::vector<uint32_t> GlowPixels(Texture& tex, Rect region, int& width, int& height) {
  // Sample the region's alpha into a small grid, pad it by half the region on
  // each side and blur it into a halo.
  const std::vector<uint32_t>& src = tex.pixels();
  // This grid arithmetic must match GlowPadding, which places the halo on screen. A 96 x 48 region
  // gives scale 0.5, a 48 x 24 grid and a pad of 24, so the result is 96 x 72.
  float rw = std::max(1.0f, region.width), rh = std::max(1.0f, region.height);
  float scale = std::min(1.0f, 48.0f / std::max(rw, rh));
  int iw = std::max(2, static_cast<int>(rw * scale)), ih = std::max(2, static_cast<int>(rh * scale));
  int pad = std::max(iw, ih) / 2;
  int gw = iw + 2 * pad, gh = ih + 2 * pad;
  std::vector<float> a(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0.0f);
  for (int y = 0; y < ih; ++y)
    for (int x = 0; x < iw; ++x) {
      // Average the source pixels this cell covers.
      int x0 = static_cast<int>(region.x + static_cast<float>(x) / scale), x1 = static_cast<int>(region.x + static_cast<float>(x + 1) / scale);
      int y0 = static_cast<int>(region.y + static_cast<float>(y) / scale), y1 = static_cast<int>(region.y + static_cast<float>(y + 1) / scale);
      float sum = 0;
      int n = 0;
      // The cell reads at least one source pixel, even where it covers less than one.
      for (int sy = y0; sy < std::max(y0 + 1, y1); ++sy)
        for (int sx = x0; sx < std::max(x0 + 1, x1); ++sx) {
          // Pixels outside the texture are left out of the count too, so they do not thin the
          // average.
          if (sx < 0 || sy < 0 || sx >= tex.width() || sy >= tex.height()) continue;
          sum += static_cast<float>(src[static_cast<size_t>(sy) * static_cast<size_t>(tex.width()) + static_cast<size_t>(sx)] >> 24);
          ++n;
        }
      a[static_cast<size_t>((y + pad) * gw + x + pad)] = n ? sum / static_cast<float>(n) / 255.0f : 0;
    }
  BoxBlur(a, gw, gh, std::max(1, std::max(iw, ih) / 10));
  std::vector<uint32_t> px(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // The blur weakens the halo; the factor lifts it again, and blurred alpha from 0.625 up
    // becomes opaque.
    uint32_t A = static_cast<uint32_t>(std::clamp(a[i] * 1.6f, 0.0f, 1.0f) * 255.0f + 0.5f);
    px[i] = (A << 24) | 0x00ffffffu;
  }
  width = gw;
  height = gh;
  return px;
}

bool IsPlainWhite(Texture& tex) {
  // White with alpha 254 already fails; a texture without pixels passes.
  for (uint32_t p : tex.pixels())
    if (p != 0xffffffffu) return false;
  return true;
}

std::vector<uint32_t> GradientPixels(const Gradient& g, int n) {
  std::vector<uint32_t> px(static_cast<size_t>(std::max(0, n)));
  for (int i = 0; i < n; ++i) {
    // Four cells sample times 0.125, 0.375, 0.625 and 0.875.
    Rgba8 c = ToRgba8(Evaluate(g, (static_cast<float>(i) + 0.5f) / static_cast<float>(n)));
    px[static_cast<size_t>(i)] = (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
                                 (static_cast<uint32_t>(c.g) << 8) | c.b;
  }
  return px;
}

std::string GradientKey(const Gradient& g, bool vertical) {
  std::string key(vertical ? "v" : "h");
  for (auto& k : g.keys) {
    char buf[96];
    // Times and colours are rounded to four decimals, so gradients that agree that far share a
    // key.
    std::snprintf(buf, sizeof buf, "%.4f:%.4f,%.4f,%.4f,%.4f;", k.time, k.color.r, k.color.g, k.color.b, k.color.a);
    key += buf;
  }
  return key;
}

std::vector<uint32_t> BlurPixels(const std::vector<uint32_t>& full, int w, int h, int& sw, int& sh) {
  // Cleared before the check, so a refused frame reports no size.
  sw = sh = 0;
  if (w <= 0 || h <= 0 || full.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return {};
  int f = 4;
  sw = std::max(1, w / f);
  sh = std::max(1, h / f);
  std::vector<float> ch[3];
  for (auto& c : ch) c.assign(static_cast<size_t>(sw) * static_cast<size_t>(sh), 0);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      float acc[3] = {0, 0, 0};
      for (int dy = 0; dy < f; ++dy)
        for (int dx = 0; dx < f; ++dx) {
          // The clamp repeats the last row or column for a frame narrower or lower than 4 pixels.
          uint32_t p = full[static_cast<size_t>(std::min(h - 1, y * f + dy)) * static_cast<size_t>(w) +
                            static_cast<size_t>(std::min(w - 1, x * f + dx))];
          acc[0] += static_cast<float>((p >> 16) & 0xff);
          acc[1] += static_cast<float>((p >> 8) & 0xff);
          acc[2] += static_cast<float>(p & 0xff);
        }
      for (int k = 0; k < 3; ++k) ch[k][static_cast<size_t>(y * sw + x)] = acc[k] / static_cast<float>(f * f);
    }
  // The radius follows the width, so the blur looks alike at different output sizes: 1920 wide
  // gives sw = 480 and radius 8.
  int radius = std::max(2, sw / 60);
  std::vector<float> tmp(ch[0].size());
  // Rows go into tmp and columns back into the channel, twice, with edge cells repeated.
  for (auto& c : ch)
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
          float acc = 0;
          for (int k = -radius; k <= radius; ++k) acc += c[static_cast<size_t>(y * sw + std::clamp(x + k, 0, sw - 1))];
          tmp[static_cast<size_t>(y * sw + x)] = acc / static_cast<float>(2 * radius + 1);
        }
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
          float acc = 0;
          for (int k = -radius; k <= radius; ++k) acc += tmp[static_cast<size_t>(std::clamp(y + k, 0, sh - 1) * sw + x)];
          c[static_cast<size_t>(y * sw + x)] = acc / static_cast<float>(2 * radius + 1);
        }
    }
  std::vector<uint32_t> small(ch[0].size());
  // The sources are taken as opaque, so alpha is set to full instead of being averaged.
  for (size_t i = 0; i < small.size(); ++i)
    small[i] = 0xff000000u | (static_cast<uint32_t>(ch[0][i]) << 16) | (static_cast<uint32_t>(ch[1][i]) << 8) |
               static_cast<uint32_t>(ch[2][i]);
  return small;
}

}  // namespace chroma::draw

#pragma once
// The picture tests' common ground: a frame rendered by the SDL renderer
// offscreen (the renderer and PNG writer of `chroma --screenshot`), saved as
// a PNG and read back, so the tests measure the pixels a player's screenshot
// holds; the colour science they measure with (sRGB, CIELAB, the WCAG
// contrast ratio, colour-vision simulation); and the canvas-to-pixel map.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/platform/Math.h"
#include "game/platform/UI.h"
#include "game/platform/sdl/FrontEnd.h"

namespace chroma::test {

struct Picture {
  int width = 0, height = 0;
  std::vector<Color> pixels;  // row by row from the top, opaque
  Color At(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// A PNG read back; empty when it cannot be read.
inline Picture LoadPng(const std::string& path) {
  Picture picture;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return picture;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!s) return picture;
  picture.width = s->w;
  picture.height = s->h;
  picture.pixels.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      const Uint32 p = row[x];
      picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(s->w) + static_cast<size_t>(x)] =
          Color{static_cast<float>((p >> 16) & 0xff) / 255.0f, static_cast<float>((p >> 8) & 0xff) / 255.0f,
                static_cast<float>(p & 0xff) / 255.0f, 1};
    }
  }
  SDL_FreeSurface(s);
  return picture;
}

// Renders the scene, writes the PNG (the picture alone, or the whole output
// with its bars) and reads it back; empty on a failure.
inline Picture RenderToPng(sdl::Renderer& renderer, const std::string& name, bool wholeOutput = false) {
  renderer.Render();
  const auto path = std::filesystem::temp_directory_path() /
                    ("chroma_picture_" + std::to_string(::getpid()) + "_" + name + ".png");
  if (!(wholeOutput ? renderer.SaveOutputPNG(path.string()) : renderer.SavePNG(path.string()))) return {};
  Picture picture = LoadPng(path.string());
  std::filesystem::remove(path);
  return picture;
}

// A point of the root canvas (1080 x 1920 units, y up) on a picture that the
// canvas fills.
inline Vec2 CanvasToPixel(Vec2 p, const Picture& picture) {
  return {p.x * static_cast<float>(picture.width) / 1080.0f,
          static_cast<float>(picture.height) - p.y * static_cast<float>(picture.height) / 1920.0f};
}

inline float ToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// WCAG 2 relative luminance and contrast ratio.
inline float RelativeLuminance(Color c) {
  return 0.2126f * ToLinear(c.r) + 0.7152f * ToLinear(c.g) + 0.0722f * ToLinear(c.b);
}
inline float ContrastRatio(Color a, Color b) {
  const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

using Matrix3 = std::array<std::array<float, 3>, 3>;

// Dichromat simulation in linear RGB, from Machado, Oliveira and Fernandes,
// "A Physiologically-based Model for Simulation of Color Vision Deficiency"
// (IEEE TVCG 15(6), 2009), the matrices at severity 1.0.
inline constexpr Matrix3 kMachadoProtanopia{{{0.152286f, 1.052583f, -0.204868f},
                                             {0.114503f, 0.786281f, 0.099216f},
                                             {-0.003882f, -0.048116f, 1.051998f}}};
inline constexpr Matrix3 kMachadoDeuteranopia{{{0.367322f, 0.860646f, -0.227968f},
                                               {0.280085f, 0.672501f, 0.047413f},
                                               {-0.011820f, 0.042940f, 0.968881f}}};
inline constexpr Matrix3 kMachadoTritanopia{{{1.255528f, -0.076749f, -0.178779f},
                                             {-0.078411f, 0.930809f, 0.147602f},
                                             {0.004733f, 0.691367f, 0.303900f}}};
inline constexpr Matrix3 kNormalVision{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

struct Lab {
  float L, a, b;
};

// An sRGB colour as the simulated eye sees it, in CIELAB (D65).
inline Lab SeenAs(Color c, const Matrix3& m) {
  const float in[3] = {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)};
  float rgb[3];
  for (int i = 0; i < 3; ++i)
    rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0f, 1.0f);
  const float X = (0.4124f * rgb[0] + 0.3576f * rgb[1] + 0.1805f * rgb[2]) / 0.95047f;
  const float Y = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
  const float Z = (0.0193f * rgb[0] + 0.1192f * rgb[1] + 0.9505f * rgb[2]) / 1.08883f;
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

// CIE76 colour difference.
inline float DeltaE(Lab p, Lab q) { return std::hypot(p.L - q.L, p.a - q.a, p.b - q.b); }

}  // namespace chroma::test

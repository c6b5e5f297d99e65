#pragma once
// The pixel work behind the textures a renderer uploads, the same for every
// renderer: mip levels, sprite halos, gradient strips and the blur backdrop.
// Pixels are 0xAARRGGBB, rows top to bottom.
#include <cstdint>
#include <string>
#include <vector>

#include "game/platform/Math.h"

namespace chroma {
struct Gradient;
class Texture;
}  // namespace chroma

namespace chroma::draw {

// The mip level (0: full size, each further level halves) that best fits a
// draw whose larger side of the whole texture covers destPixels.
int MipLevelFor(int width, int height, float destPixels);
// The texture's pixels halved `level` times with a 2x2 box (averaged in
// premultiplied alpha so transparent pixels do not darken the edges).
std::vector<uint32_t> MipPixels(Texture& tex, int level, int& width, int& height);

// A blurred-alpha halo of a sprite's region, padded by half its size on each
// side (GlowPadding); white with the halo in alpha. Drawn additively.
std::vector<uint32_t> GlowPixels(Texture& tex, Rect region, int& width, int& height);

// Whether every pixel is opaque white.
bool IsPlainWhite(Texture& tex);

// The gradient sampled at the centres of n cells from time 0 to 1.
std::vector<uint32_t> GradientPixels(const Gradient& g, int n);
// A text key of the gradient and direction, for a cache of strips.
std::string GradientKey(const Gradient& g, bool vertical);

// The frame (w x h, opaque) shrunk to a quarter and blurred: the backdrop of
// a popup. Returns sw x sh pixels; none (sw = sh = 0) when the frame holds
// fewer than w x h pixels.
std::vector<uint32_t> BlurPixels(const std::vector<uint32_t>& frame, int w, int h, int& sw, int& sh);

}  // namespace chroma::draw

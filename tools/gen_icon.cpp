// Paints the game's desktop icon with the game's own vector painter
// (game/content/art/Painter.h) and writes it as PNG files in the layout of
// an icon theme:
//
//   gen_icon <output folder> <size>...
//
// writes <output folder>/<size>x<size>/apps/chroma-climb.png for each size.
// The picture is the game in one glance: a column of three tiles in the
// default colour set (vermillion, sky blue, yellow; the first three entries
// of the run's colour table) with the ball on top, on the night of the run.
// Every size is painted from the shapes at that size, not scaled down, so
// the small ones stay sharp; the same binary always writes the same pixels.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/content/art/Painter.h"
#include "game/content/ui/Palette.h"

namespace {

using namespace chroma;
using namespace chroma::art;
using namespace chroma::art::sdf;

const Color kTiles[3] = {Color::Hex(0xD55E00), Color::Hex(0x56B4E9), Color::Hex(0xF0E442)};

void PaintIcon(Painter& p) {
  const float n = static_cast<float>(p.width());
  const float s = n / 256.0f;
  const Vec2 c = p.centre();
  // The backdrop: a rounded square, lit from the top like the lobby.
  Sdf backdrop = Box(c, {n * 0.47f, n * 0.47f}, n * 0.2f);
  p.Fill(backdrop, Paint::Linear({0, 0}, content::palette::PanelLight, {0, n}, content::palette::IntroBackground), 1.0f);
  // Three tiles, the lowest widest, each a rounded bar with a light top edge.
  for (int i = 0; i < 3; ++i) {
    const float y = n * (0.8f - 0.18f * static_cast<float>(i));
    const float half = n * (0.33f - 0.04f * static_cast<float>(i));
    Sdf tile = Box({c.x, y}, {half, n * 0.06f}, n * 0.05f);
    p.Fill(Offset(tile, 2.0f * s), Color(0, 0, 0, 0.35f), 2.0f * s);
    p.Fill(tile, kTiles[i], 1.0f);
    p.Fill(Intersect(tile, Box({c.x, y - n * 0.035f}, {half * 0.85f, n * 0.012f}, n * 0.012f)),
           Color(1, 1, 1, 0.4f), 1.0f + s);
  }
  // The ball, glowing, above the column.
  const Vec2 ball{c.x, n * 0.27f};
  const float r = n * 0.115f;
  p.Glow(Circle(ball, r), Color(1, 1, 1, 0.45f), n * 0.06f);
  p.Fill(Circle(ball, r), Paint::Radial(ball - Vec2{r * 0.35f, r * 0.35f}, r * 1.4f, Color::White(),
                                        Color(0.86f, 0.86f, 0.92f)), 1.0f);
  p.Clip(backdrop);
}

bool WritePng(Texture& texture, const std::filesystem::path& path) {
  auto& pixels = texture.mutablePixels();  // 0xAARRGGBB
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), texture.width(), texture.height(), 32,
                                                            texture.width() * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return false;
  bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_icon <output folder> <size>...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "gen_icon: size %s is not between 16 and 1024\n", argv[i]);
      return 2;
    }
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    const auto dir = out / dim / "apps";
    std::filesystem::create_directories(dir);
    Texture texture("chroma-climb", size, size, [](Texture& t) {
      Painter p(t);
      PaintIcon(p);
    });
    if (!WritePng(texture, dir / "chroma-climb.png")) {
      std::fprintf(stderr, "gen_icon: cannot write %s: %s\n", (dir / "chroma-climb.png").c_str(), SDL_GetError());
      return 1;
    }
  }
  return 0;
}

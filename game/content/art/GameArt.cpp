// The run's art: tiles with their spot, coin, flash and change sprites, the
// avatar's glow and death burst, particles, the HUD's heart, gauges, coin and
// fever ticket, and the colour joystick with its three sectors.
#include <cmath>
#include <string>

#include "game/content/art/ArtLibrary.h"

namespace chroma::art {
namespace {
using namespace sdf;

// The art's own colours: the coin's golds, the ticket's and the heart's
// gradients, the fever flame.
const Color kGold = Color::Hex(0xffc93c), kGoldDark = Color::Hex(0xf08c1a), kGoldLight = Color::Hex(0xfff2b0);
const Color kTicketFrom = Color::Hex(0xff7a59), kTicketTo = Color::Hex(0xff3d8b);
const Color kHeartTop = Color::Hex(0xff6b81), kHeartBottom = Color::Hex(0xe8264a);
// The flame borrows the coin's gold, so changing kGold also changes the fever icon's tip.
const Color kFlame = Color::Hex(0xff3d6e), kFlameCore = kGold;

// One painter serves the 96 px and 256 px coins: the shapes and the ring's width are fractions of
// r, which comes from the width alone, so the canvas has to be square. Only the 3 px margin and
// the highlight's softness are fixed in pixels.
void PaintCoin(Painter& p, bool gold) {
  Vec2 c = p.centre();
  float r = static_cast<float>(p.width()) / 2 - 3;
  Color rim = gold ? kGoldDark : Color(0.78f, 0.78f, 0.82f);
  Color face = gold ? kGold : Color::White();
  Color hi = gold ? kGoldLight : Color::White();
  p.Fill(Circle(c, r), rim);
  // The face sits 4% of r above the centre, which leaves the rim thicker below and gives the coin
  // depth. At r = 45 the rim shows 4.5 px at the top and 8.1 px at the bottom.
  p.Fill(Circle(c + Vec2{0, -r * 0.04f}, r * 0.86f), Paint::Linear(c - Vec2{0, r}, hi, c + Vec2{0, r}, face));
  p.Stroke(Circle(c, r * 0.66f), r * 0.08f, Color(rim.r, rim.g, rim.b, 0.7f));
  p.Fill(Star(c, r * 0.42f, r * 0.19f, 5, 90, r * 0.03f), rim);
  p.Fill(Intersect(Circle(c, r * 0.86f), Ellipse(c + Vec2{-r * 0.3f, -r * 0.42f}, r * 0.36f, r * 0.16f)), Color(1, 1, 1, 0.5f), 3);
}

void PaintTicket(Painter& p) {
  float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  Vec2 c = p.centre();
  // The notch circles are centred on the body's left and right edges, x = 6 and x = w - 6, so half
  // of each circle bites into the ticket. Changing the 6 px inset means moving the circles with
  // it.
  Sdf body = Subtract(Box(c, {w / 2 - 6, h / 2 - 10}, 14),
                      Union(Circle({6, h / 2}, 13), Circle({w - 6, h / 2}, 13)));
  p.Glow(body, Color(1.0f, 0.4f, 0.5f, 0.35f), 6);
  p.Fill(body, Paint::Linear({0, 0}, kTicketFrom, {w, h}, kTicketTo));
  // The perforation dots mark off a stub on the left. At h = 112 they fall at y = 18, 30 and so on
  // to 90, seven in all.
  for (float y = 18; y < h - 14; y += 12) p.Fill(Circle({w * 0.3f, y}, 2.6f), Color(1, 1, 1, 0.7f));
  p.Fill(Star({w * 0.63f, h / 2}, h * 0.3f, h * 0.13f, 5, 90, 2), Color::White());
}

// Measurements are for a 128 px canvas and s scales them. The colour called inner goes to the tip
// and outer to the base and the halo.
void PaintFlame(Painter& p, Color outer, Color inner) {
  Vec2 c = p.centre();
  float s = static_cast<float>(p.width()) / 128.0f;
  // The triangle meets the round base where the two are about equally wide: at 14 below the centre
  // the circle is 35.5 to each side and the triangle 34 plus its 2 of offset, so no step shows at
  // the join.
  Sdf flame = Union(Circle(c + Vec2{0, 20 * s}, 36 * s),
                    Offset(Polygon({c + Vec2{0, -56 * s}, c + Vec2{-34 * s, 14 * s}, c + Vec2{34 * s, 14 * s}}), 2 * s));
  Sdf core = Union(Circle(c + Vec2{0, 30 * s}, 19 * s),
                   Polygon({c + Vec2{4 * s, -16 * s}, c + Vec2{-18 * s, 26 * s}, c + Vec2{18 * s, 26 * s}}));
  p.Glow(flame, Color(outer.r, outer.g, outer.b, 0.4f), 8 * s);
  p.Fill(flame, Paint::Linear(c - Vec2{0, 56 * s}, inner, c + Vec2{0, 56 * s}, outer));
  p.Fill(core, Color(1, 1, 1, 0.85f), 1.5f);
}

// Joystick sectors: colour index 0 on the left, 1 lower right, 2 upper right
// (counter-clockwise angles 120-240, 240-360 and 0-120).
const float kSectorFrom[3] = {120, 240, 0};

// The index goes straight into kSectorFrom, so it must be 0, 1 or 2. Lit and unlit sectors share
// one outline and can replace each other without shifting.
void PaintSector(Painter& p, int index, bool lit) {
  Vec2 c = p.centre();
  float R = static_cast<float>(p.width()) / 2;
  // Each side gives up 2.5 degrees, which leaves 5 degrees between neighbours: sector 0 ends at
  // 237.5 and sector 1 starts at 242.5.
  float a0 = kSectorFrom[index] + 2.5f, a1 = kSectorFrom[index] + 117.5f;
  Sdf s = Sector(c, R * 0.36f, R * 0.9f, a0, a1);
  if (lit) {
    p.Glow(s, Color(1, 1, 1, 0.55f), R * 0.09f);
    p.Fill(s, Color::White(), 1.5f);
    p.Fill(Sector(c, R * 0.78f, R * 0.88f, a0 + 2, a1 - 2), Color(1, 1, 1, 0.9f));
  } else {
    // The gradient is measured from the joystick's centre, not from the ring's inner edge. The
    // ring starts 0.4 of the way out, so the palest value never shows.
    p.Fill(s, Paint::Radial(c, R * 0.9f, Color(1, 1, 1, 0.55f), Color(1, 1, 1, 0.9f)), 1.5f);
  }
}
}  // namespace

void AddGameArt() {
  // 400 px at this scale make a tile 3 units wide. The three tile sprites share it, so their
  // bodies line up although TileFx has a larger canvas.
  const float tilePpu = 400.0f / 3.0f;
  AddSprite({"Game", "Tile", 400, 112, {0.5f, 0.5f}, tilePpu}, [](Painter& p) {
    Vec2 c = p.centre();
    Sdf body = Box(c, {196, 52}, 30);
    p.Fill(body, Paint::Linear({0, 4}, Color::White(), {0, 108}, Color(0.86f, 0.86f, 0.9f)), 1.2f);
    p.Fill(Intersect(body, Box(c + Vec2{0, -30}, {170, 10}, 10)), Color(1, 1, 1, 0.45f), 4);
    // The shade band is larger than the body, reaching 54 px below the centre where the body ends
    // at 52. The intersection trims it to the rounded lower edge.
    p.Fill(Intersect(body, Box(c + Vec2{0, 46}, {200, 8})), Color(0, 0, 0, 0.12f), 3);
  });
  AddSprite({"Game", "TileChange", 400, 112, {0.5f, 0.5f}, tilePpu}, [](Painter& p) {
    Vec2 c = p.centre();
    Sdf body = Box(c, {190, 48}, 28);
    p.Glow(body, Color(1, 1, 1, 0.6f), 6);
    p.Fill(body, Color(1, 1, 1, 0.35f), 1.2f);
    p.Stroke(body, 7, Color::White());
  });
  // The canvas is larger than the tile's to hold the 44 px glow: 190 + 44 = 234 of 240 across, 50
  // + 44 = 94 of 96 down.
  AddSprite({"Game", "TileFx", 480, 192, {0.5f, 0.5f}, tilePpu}, [](Painter& p) {
    Vec2 c = p.centre();
    Sdf body = Box(c, {190, 50}, 30);
    p.Glow(body, Color(1, 1, 1, 0.9f), 44);
    p.Fill(body, Color(1, 1, 1, 0.7f), 6);
  });
  AddSprite({"Game", "TileSpot", 160, 56, {0.5f, 0.5f}, 100}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Fill(Ellipse(c, 72, 20), Color(1, 1, 1, 0.28f), 2);
    p.Stroke(Ellipse(c, 66, 17), 5, Color(1, 1, 1, 0.95f));
  });
  AddSprite({"Game", "TileCoin", 96, 96, {0.5f, 0.5f}, 160}, [](Painter& p) { PaintCoin(p, false); });
  AddSprite({"Game", "Coin", 96, 96, {0.5f, 0.5f}, 160}, [](Painter& p) { PaintCoin(p, true); });
  AddSprite({"Game", "CoinBig", 256, 256, {0.5f, 0.5f}, 256}, [](Painter& p) { PaintCoin(p, true); });

  AddSprite({"Game", "PlayerGlow", 256, 256, {0.5f, 0.5f}, 128}, [](Painter& p) {
    p.Glow(Circle(p.centre(), 40), Color::White(), 86);
  });
  AddSprite({"Game", "PlayerShadow", 128, 48, {0.5f, 0.5f}, 128}, [](Painter& p) {
    p.Fill(Ellipse(p.centre(), 56, 16), Color(0, 0, 0, 0.35f), 10);
  });
  AddSprite({"Game", "PlayerDead", 256, 256, {0.5f, 0.5f}, 200}, [](Painter& p) {
    Vec2 c = p.centre();
    Sdf burst = Star(c, 118, 52, 8, 90, 6);
    p.Glow(burst, Color(1, 1, 1, 0.5f), 10);
    // The hole's radius of 44 stays below the star's inner radius of 52, so the eight points
    // remain joined by a thin ring. The disc of 30 painted next leaves a clear gap inside it.
    p.Fill(Subtract(burst, Circle(c, 44)), Color::White());
    p.Fill(Circle(c, 30), Color(1, 1, 1, 0.8f));
  });
  AddSprite({"Game", "Particle", 64, 64, {0.5f, 0.5f}, 100}, [](Painter& p) {
    // The outer colour is white with zero alpha rather than transparent black, so the particle
    // fades without turning grey.
    p.Fill(Circle(p.centre(), 26), Paint::Radial(p.centre(), 28, Color::White(), Color(1, 1, 1, 0)), 2);
  });
  AddSprite({"Game", "Sparkle", 64, 64, {0.5f, 0.5f}, 100}, [](Painter& p) {
    p.Glow(Circle(p.centre(), 4), Color(1, 1, 1, 0.6f), 14);
    p.Fill(Star(p.centre(), 30, 6, 4, 90, 1), Color::White());
  });
  // Box takes half-sizes, so this one reaches 4 px past the canvas on each side and no softened
  // edge falls inside it: every pixel is solid white.
  AddSprite({"Game", "White", 8, 8}, [](Painter& p) { p.Fill(Box(p.centre(), {8, 8}), Color::White()); });

  // HUD.
  AddSprite({"Game", "Heart", 128, 128}, [](Painter& p) {
    Vec2 c = p.centre();
    Sdf h = Heart(c + Vec2{0, 4}, 86);
    p.Fill(h, Paint::Linear({0, 10}, Color::White(), {0, 120}, Color(0.82f, 0.82f, 0.86f)), 1.2f);
    p.Fill(Intersect(h, Ellipse(c + Vec2{-22, -22}, 14, 9)), Color(1, 1, 1, 0.8f), 3);
  });
  // The outline and highlight have the same geometry as Heart, so the two sprites coincide when
  // one is laid over or swapped for the other.
  AddSprite({"Game", "HeartRed", 128, 128}, [](Painter& p) {
    Vec2 c = p.centre();
    Sdf h = Heart(c + Vec2{0, 4}, 86);
    p.Glow(h, Color(1.0f, 0.3f, 0.4f, 0.4f), 8);
    p.Fill(h, Paint::Linear({0, 10}, kHeartTop, {0, 120}, kHeartBottom), 1.2f);
    p.Fill(Intersect(h, Ellipse(c + Vec2{-22, -22}, 14, 9)), Color(1, 1, 1, 0.7f), 3);
  });
  // Gauges are drawn stretched (and filled) at about 14:1, so they are painted at that shape.
  AddSprite({"Game", "GaugeBack", 480, 36}, [](Painter& p) {
    Sdf s = Box(p.centre(), {238, 16}, 16);
    p.Fill(s, Color(0.05f, 0.06f, 0.12f, 0.55f));
    // The outline is pulled in by half the line's width, so that a line centred on it ends at the
    // track's edge instead of spilling over.
    p.Stroke(Offset(s, -1.5f), 3, Color(1, 1, 1, 0.35f));
  });
  AddSprite({"Game", "GaugeBar", 480, 36}, [](Painter& p) {
    Vec2 c = p.centre();
    // Smaller than GaugeBack by 4 px at each end and 3 px above and below, so the back's border
    // stays visible when both are drawn at the same size.
    Sdf s = Box(c, {234, 13}, 13);
    p.Fill(s, Paint::Linear({0, 5}, Color::White(), {0, 31}, Color(0.84f, 0.84f, 0.88f)));
    p.Fill(Intersect(s, Box(c + Vec2{0, -6}, {224, 3}, 3)), Color(1, 1, 1, 0.6f), 2);
  });
  AddSprite({"Game", "FeverTicket", 160, 112}, [](Painter& p) { PaintTicket(p); });
  AddSprite({"Game", "Icon_feverStart", 128, 128}, [](Painter& p) { PaintFlame(p, kFlame, kFlameCore); });
  // With white for both colours the pale core vanishes into the body, leaving a plain silhouette.
  AddSprite({"Game", "Fever", 128, 128}, [](Painter& p) { PaintFlame(p, Color::White(), Color::White()); });
  AddSprite({"Game", "FeverGlow", 256, 256, {0.5f, 0.5f}, 128}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Glow(Circle(c, 60), Color(1, 1, 1, 0.8f), 66);
    for (int k = 0; k < 12; ++k) {
      float a = 30.0f * static_cast<float>(k);
      // The rays start outside the glowing disc of radius 60 and, with their rounded ends, reach
      // 118 + 4 = 122 of the 128 px available.
      p.Fill(Segment(c + Dir(a) * 70, c + Dir(a) * 118, 4), Color(1, 1, 1, 0.6f), 3);
    }
  });

  // Colour joystick, jump control.
  AddSprite({"Game", "JoystickBackground", 512, 512}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Fill(Circle(c, 250), Paint::Radial(c, 250, Color(1, 1, 1, 0.05f), Color(1, 1, 1, 0.16f)));
    p.Stroke(Circle(c, 246), 5, Color(1, 1, 1, 0.45f));
  });
  for (int i = 0; i < 3; ++i) {
    // The index is captured by value, so each painter keeps its own sector even if it runs after
    // the loop has moved on. The canvas matches JoystickBackground's 512 px, so the layers share a
    // centre.
    AddSprite({"Game", "JoystickSector" + std::to_string(i), 512, 512}, [i](Painter& p) { PaintSector(p, i, false); });
    AddSprite({"Game", "JoystickSectorLight" + std::to_string(i), 512, 512}, [i](Painter& p) { PaintSector(p, i, true); });
  }
  AddSprite({"Game", "JoystickHandle", 192, 192}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Glow(Circle(c, 78), Color(0, 0, 0, 0.25f), 14);
    p.Fill(Circle(c, 80), Paint::Linear(c - Vec2{0, 80}, Color::White(), c + Vec2{0, 80}, Color(0.84f, 0.85f, 0.9f)));
    p.Stroke(Circle(c, 58), 4, Color(0.6f, 0.62f, 0.7f, 0.5f));
  });
  AddSprite({"Game", "JoystickSelect", 512, 512}, [](Painter& p) {
    // A pointer just outside the sector ring, at 55 degrees counter-clockwise:
    // the HUD turns it by -55 - a to aim at the drag direction a.
    Vec2 c = p.centre();
    Vec2 d = Dir(55);
    // A quarter turn of d, also of unit length, so the 26 below is half the base's width in
    // pixels.
    Vec2 n{-d.y, d.x};
    Vec2 tip = c + d * 250, base = c + d * 212;
    Sdf tri = Offset(Polygon({tip, base + n * 26, base - n * 26}), 3);
    p.Glow(tri, Color(1, 1, 1, 0.6f), 10);
    p.Fill(tri, Color::White());
  });
  AddSprite({"Game", "JumpButton", 320, 320}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Glow(Circle(c, 140), Color(1, 1, 1, 0.25f), 16);
    p.Fill(Circle(c, 140), Paint::Radial(c, 140, Color(1, 1, 1, 0.12f), Color(1, 1, 1, 0.3f)));
    p.Stroke(Circle(c, 136), 8, Color(1, 1, 1, 0.9f));
    p.Fill(Union(Segment(c + Vec2{-52, 26}, c + Vec2{0, -30}, 13), Segment(c + Vec2{52, 26}, c + Vec2{0, -30}, 13)),
           Color::White());
    // Both strokes go into one union because the colour is translucent: filled separately, they
    // would overlap at the apex and show there at 0.84 alpha instead of 0.6.
    p.Fill(Union(Segment(c + Vec2{-38, 62}, c + Vec2{0, 22}, 9), Segment(c + Vec2{38, 62}, c + Vec2{0, 22}, 9)),
           Color(1, 1, 1, 0.6f));
  });
}

}  // namespace chroma::art

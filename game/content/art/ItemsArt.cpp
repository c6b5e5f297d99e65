// Wearable items and colour swatches, one picture per catalogue number:
// 16 body shapes "Shape000".., 16 faces "Face000".., 12 trail effects (shop
// icons "Fx000".. and particle textures "Player_fx/Fx000"..) and 14 colour
// swatches "Color000".. (one per entry of the colour table).
//
// The catalogue names the first ones: bodies 0-12 Ball, Cube, Drop, Star,
// Heart, Gem, Moon, Shell, Cloud, Crown, Flower, Comet, Pumpkin (withdrawn
// from sale, still drawn for anyone who owns it); faces 0-11 Smile, Wink,
// Cool, Sleepy, Surprise, Angry, Tongue, Shy, Nerd, Robot, Cat, Ghost;
// effects 0-7 None, Sparkle, Bubble, Flame, Snow, Rainbow, Lightning, Petal;
// colours 0-11 Classic, Pastel, Neon, Forest, Ocean, Sunset, Candy, Mono,
// Autumn, Galaxy, Lava, Aurora. The numbers past those are spare designs.
//
// Bodies, faces, particle textures and swatches are painted white with grey
// shading, so the avatar's, the joystick's or a cell's colour tints them;
// details in grey come out as a darker shade of that colour. The trail icons
// carry their own colours.
#include <cmath>
#include <cstdio>

#include "game/content/art/ArtLibrary.h"

namespace chroma::art {
namespace {
using namespace sdf;

// The trail icons' particles shade from the first colour to the second along
// their curve; the rainbow's particles take the three bands' colours.
const Color kTrailStart = Color::Hex(0xff5c8a), kTrailEnd = Color::Hex(0x5ad1ff);
const Color kRainbow[3] = {Color::Hex(0xff5a5a), Color::Hex(0xffd23f), Color::Hex(0x3fa7ff)};
// The flame's particles burn from red at the tail to yellow at the head.
const Color kFlameTail = Color::Hex(0xff4a2e), kFlameHead = Color::Hex(0xffd23f);
// Engraved details on a white body or swatch, and the plain trail's grey.
const Color kDetail(0.66f, 0.66f, 0.72f, 0.9f);
const Color kSoftDetail(0.80f, 0.80f, 0.85f, 0.9f);
const Color kShade(0.50f, 0.50f, 0.58f, 0.95f);
const Color kPlainTrail(0.85f, 0.87f, 0.95f, 1.0f);
// Features that keep their own colour on the face: blush and tongue.
const Color kBlush(1.0f, 0.5f, 0.6f, 0.8f);
const Color kTongue(1.0f, 0.45f, 0.55f, 1.0f);
const Color kHeartEye(1.0f, 0.33f, 0.45f, 1.0f);
const Color kStarEye(1.0f, 0.86f, 0.3f, 1.0f);

// A round detail: where (from the centre) and how big.
struct Spot {
  Vec2 at;
  float r;
};

std::string Key(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%03d", prefix, i);
  return buf;
}

// ---- bodies: centred in a 256 px square, about 104 px in radius ----

Sdf Flower(Vec2 c, float r) {
  std::vector<Sdf> petals{Circle(c, r * 0.55f)};
  for (int k = 0; k < 6; ++k) petals.push_back(Circle(c + Dir(90.0f + 60.0f * static_cast<float>(k)) * (r * 0.55f), r * 0.42f));
  return Union(std::move(petals));
}

Sdf ShellShape(Vec2 c, float r) {
  // A fan opening upwards from a hinge below the centre, its rim scalloped.
  const Vec2 hinge = c + Vec2{0, r * 0.92f};
  std::vector<Sdf> parts{Sector(hinge, 0, r * 1.78f, 58, 122)};
  for (int k = 0; k < 5; ++k) {
    const float a = 62.0f + 14.0f * static_cast<float>(k);
    parts.push_back(Circle(hinge + Dir(a) * (r * 1.66f), r * 0.2f));
  }
  parts.push_back(Box(hinge + Vec2{0, -8}, {r * 0.42f, 14}, 8));
  return Offset(Union(std::move(parts)), 2);
}

Sdf BodyShape(int i, Vec2 c) {
  const float r = 104;
  switch (i) {
    case 0: return Circle(c, r);  // ball
    case 1: return Box(c, {r * 0.86f, r * 0.86f}, 26);  // cube
    case 2:  // drop
      return Union(Circle(c + Vec2{0, 26}, r * 0.78f),
                   Offset(Polygon({c + Vec2{0, -r - 4}, c + Vec2{-r * 0.72f, 10}, c + Vec2{r * 0.72f, 10}}), 6));
    case 3: return Star(c + Vec2{0, 8}, r * 1.12f, r * 0.58f, 5, 90, 14);  // star
    case 4: return Heart(c + Vec2{0, 4}, r * 1.5f);  // heart
    case 5:  // gem: a flat table on top, a point below
      return Offset(Polygon({c + Vec2{-r * 0.55f, -r * 0.78f}, c + Vec2{r * 0.55f, -r * 0.78f}, c + Vec2{r * 0.98f, -r * 0.22f},
                             c + Vec2{0, r * 0.98f}, c + Vec2{-r * 0.98f, -r * 0.22f}}),
                    6);
    case 6: return Circle(c, r * 0.98f);  // moon (its shadow and craters are details)
    case 7: return ShellShape(c, r);
    case 8:  // cloud
      return Union({Circle(c + Vec2{-44, 18}, 56), Circle(c + Vec2{40, 10}, 64), Circle(c + Vec2{0, -30}, 62),
                    Box(c + Vec2{0, 40}, {92, 34}, 34)});
    case 9: {  // crown: a band with three points, a ball on each
      std::vector<Sdf> parts{Box(c + Vec2{0, 26}, {r * 0.92f, r * 0.6f}, 14),
                             Offset(Polygon({c + Vec2{-r * 0.92f, -4}, c + Vec2{-r * 0.78f, -r * 0.82f}, c + Vec2{-r * 0.3f, -4}}), 4),
                             Offset(Polygon({c + Vec2{-r * 0.4f, -4}, c + Vec2{0, -r * 0.98f}, c + Vec2{r * 0.4f, -4}}), 4),
                             Offset(Polygon({c + Vec2{r * 0.3f, -4}, c + Vec2{r * 0.78f, -r * 0.82f}, c + Vec2{r * 0.92f, -4}}), 4)};
      parts.push_back(Circle(c + Vec2{-r * 0.78f, -r * 0.86f}, 14));
      parts.push_back(Circle(c + Vec2{0, -r * 1.02f}, 15));
      parts.push_back(Circle(c + Vec2{r * 0.78f, -r * 0.86f}, 14));
      return Union(std::move(parts));
    }
    case 10: return Flower(c, r);
    case 11:  // comet: a head up and to the right, its tail streaming down-left
      return Union(Circle(c + Vec2{18, -18}, r * 0.76f),
                   Offset(Polygon({c + Vec2{72, 36}, c + Vec2{-36, -72}, c + Vec2{-104, 104}}), 6));
    case 12:  // pumpkin: three lobes and a stem
      return Union({Ellipse(c + Vec2{0, 16}, r * 0.58f, r * 0.8f), Ellipse(c + Vec2{-r * 0.4f, 18}, r * 0.56f, r * 0.74f),
                    Ellipse(c + Vec2{r * 0.4f, 18}, r * 0.56f, r * 0.74f),
                    Rotate(Box(c + Vec2{6, -r * 0.78f}, {11, 22}, 6), c + Vec2{6, -r * 0.78f}, -15)});
    case 13: return Box(c, {r * 0.62f, r}, r * 0.62f);  // capsule
    case 14:  // shield
      return Union(Box(c + Vec2{0, -26}, {r * 0.86f, 60}, 22),
                   Offset(Polygon({c + Vec2{-r * 0.86f + 2, -20}, c + Vec2{r * 0.86f - 2, -20}, c + Vec2{0, r + 2}}), 4));
    default:  // gear
      return Star(c, r * 1.04f, r * 0.8f, 10, 90, 10);
  }
}

// What sets a shape apart beyond its outline: facets, craters, ridges.
void BodyDetails(Painter& p, int i, Vec2 c, const Sdf& s) {
  const float r = 104;
  auto line = [&](Vec2 a, Vec2 b, float w, Color col) { p.Fill(Intersect(Segment(a, b, w), Offset(s, -6)), col); };
  switch (i) {
    case 1:  // cube: the edges of a lit top face
      line(c + Vec2{-r * 0.86f, -r * 0.3f}, c + Vec2{r * 0.86f, -r * 0.3f}, 3, kSoftDetail);
      line(c + Vec2{0, -r * 0.3f}, c + Vec2{0, r * 0.86f}, 3, kSoftDetail);
      break;
    case 5:  // gem facets
      line(c + Vec2{-r * 0.98f, -r * 0.22f}, c + Vec2{r * 0.98f, -r * 0.22f}, 3, kDetail);
      line(c + Vec2{-r * 0.3f, -r * 0.22f}, c + Vec2{0, r * 0.98f}, 3, kDetail);
      line(c + Vec2{r * 0.3f, -r * 0.22f}, c + Vec2{0, r * 0.98f}, 3, kDetail);
      line(c + Vec2{-r * 0.3f, -r * 0.22f}, c + Vec2{-r * 0.55f, -r * 0.78f}, 3, kDetail);
      line(c + Vec2{r * 0.3f, -r * 0.22f}, c + Vec2{r * 0.55f, -r * 0.78f}, 3, kDetail);
      break;
    case 6:  // moon: the shadowed side, and craters
      p.Fill(Intersect(Offset(s, -1), Subtract(Circle(c, r), Circle(c + Vec2{-46, -8}, r * 0.98f))), kShade, 3);
      for (const Spot& crater : {Spot{{-52, -50}, 18}, Spot{{58, -30}, 13}, Spot{{-62, 44}, 12}, Spot{{40, 62}, 20},
                                 Spot{{4, -80}, 9}}) {
        p.Fill(Circle(c + crater.at, crater.r), kSoftDetail, 1.5f);
        p.Fill(Arc(c + crater.at, crater.r, 200, 340, 3), kDetail);
      }
      break;
    case 7: {  // shell ridges from the hinge
      const Vec2 hinge = c + Vec2{0, r * 0.92f};
      for (int k = 0; k < 5; ++k) {
        const float a = 62.0f + 14.0f * static_cast<float>(k);
        line(hinge + Dir(a) * 22.0f, hinge + Dir(a) * (r * 1.58f), 2.5f, kDetail);
      }
      break;
    }
    case 9:  // crown: the band's trim and three jewels
      line(c + Vec2{-r * 0.92f, r * 0.1f}, c + Vec2{r * 0.92f, r * 0.1f}, 3, kDetail);
      line(c + Vec2{-r * 0.92f, r * 0.7f}, c + Vec2{r * 0.92f, r * 0.7f}, 3, kDetail);
      break;
    case 11:  // comet: streaks along the tail
      line(c + Vec2{-20, 20}, c + Vec2{-84, 84}, 3, kDetail);
      line(c + Vec2{12, 38}, c + Vec2{-46, 96}, 2.5f, kSoftDetail);
      line(c + Vec2{-38, -12}, c + Vec2{-96, 46}, 2.5f, kSoftDetail);
      break;
    case 12:  // pumpkin ribs
      p.Fill(Intersect(Arc(c + Vec2{r * 0.45f, 16}, r * 0.62f, 130, 230, 3), Offset(s, -6)), kDetail);
      p.Fill(Intersect(Arc(c + Vec2{-r * 0.45f, 16}, r * 0.62f, -50, 50, 3), Offset(s, -6)), kDetail);
      break;
    default:
      break;
  }
}

void PaintBody(Painter& p, int i) {
  Vec2 c = p.centre();
  Sdf s = BodyShape(i, c);
  p.Fill(s, Paint::Linear({c.x, c.y - 110}, Color::White(), {c.x, c.y + 110}, Color(0.80f, 0.80f, 0.84f)), 1.2f);
  BodyDetails(p, i, c, s);
  // Inner rim light and a glossy spot up and to the left.
  p.Fill(Intersect(s, Subtract(Offset(s, 0), Offset(s, -10))), Color(1, 1, 1, 0.35f));
  p.Fill(Intersect(Ellipse(c + Vec2{-38, -52}, 34, 20), Offset(s, -8)), Color(1, 1, 1, 0.55f), 6);
}

// ---- faces: white features to tint, in the bodies' frame ----

void Eyes(Painter& p, Vec2 c, float dx, float y, float r) {
  p.Fill(Circle(c + Vec2{-dx, y}, r), Color::White());
  p.Fill(Circle(c + Vec2{dx, y}, r), Color::White());
}

void PaintFace(Painter& p, int i) {
  const Color w = Color::White();
  const Color dark(0.09f, 0.10f, 0.16f);
  Vec2 c = p.centre();
  switch (i) {
    case 0:  // smile: dots and a smile
      Eyes(p, c, 34, -14, 13);
      p.Fill(Arc(c + Vec2{0, 6}, 30, 200, 340, 10), w);
      break;
    case 1:  // wink
      p.Fill(Circle(c + Vec2{-34, -14}, 13), w);
      p.Fill(Arc(c + Vec2{34, -8}, 15, 25, 155, 7), w);
      p.Fill(Arc(c + Vec2{4, 8}, 26, 210, 330, 9), w);
      break;
    case 2:  // cool: shades and a smirk
      p.Fill(Union({Box(c + Vec2{-34, -14}, {28, 16}, 10), Box(c + Vec2{34, -14}, {28, 16}, 10),
                    Segment(c + Vec2{-8, -20}, c + Vec2{8, -20}, 4)}),
             w);
      p.Fill(Segment(c + Vec2{-14, 32}, c + Vec2{18, 26}, 5), w);
      break;
    case 3:  // sleepy: lids down, a small mouth, a "z"
      p.Fill(Segment(c + Vec2{-50, -12}, c + Vec2{-18, -12}, 5), w);
      p.Fill(Segment(c + Vec2{18, -12}, c + Vec2{50, -12}, 5), w);
      p.Fill(Arc(c + Vec2{-34, -12}, 16, 200, 340, 5), w);
      p.Fill(Arc(c + Vec2{34, -12}, 16, 200, 340, 5), w);
      p.Fill(Circle(c + Vec2{0, 28}, 8), w);
      p.Fill(Union({Segment(c + Vec2{50, -64}, c + Vec2{68, -64}, 3.5f), Segment(c + Vec2{68, -64}, c + Vec2{50, -46}, 3.5f),
                    Segment(c + Vec2{50, -46}, c + Vec2{68, -46}, 3.5f)}),
             w);
      break;
    case 4:  // surprise: raised brows, round eyes, round mouth
      Eyes(p, c, 34, -14, 12);
      p.Fill(Arc(c + Vec2{-34, -22}, 22, 50, 130, 5), w);
      p.Fill(Arc(c + Vec2{34, -22}, 22, 50, 130, 5), w);
      p.Fill(Ring(c + Vec2{0, 30}, 13, 8), w);
      break;
    case 5:  // angry: brows down to the middle, a frown
      Eyes(p, c, 32, -6, 11);
      p.Fill(Segment(c + Vec2{-54, -36}, c + Vec2{-16, -22}, 6), w);
      p.Fill(Segment(c + Vec2{54, -36}, c + Vec2{16, -22}, 6), w);
      p.Fill(Arc(c + Vec2{0, 46}, 22, 30, 150, 7), w);
      break;
    case 6:  // tongue out
      p.Fill(Segment(c + Vec2{-48, -14}, c + Vec2{-20, -14}, 6), w);
      p.Fill(Circle(c + Vec2{34, -14}, 13), w);
      p.Fill(Segment(c + Vec2{-24, 16}, c + Vec2{24, 16}, 5), w);
      p.Fill(Box(c + Vec2{6, 28}, {12, 14}, 11), kTongue);
      break;
    case 7:  // shy: eyes turned down, blush, a small smile
      p.Fill(Arc(c + Vec2{-32, -10}, 12, 20, 160, 6), w);
      p.Fill(Arc(c + Vec2{32, -10}, 12, 20, 160, 6), w);
      p.Fill(Ellipse(c + Vec2{-56, 12}, 16, 9), kBlush, 4);
      p.Fill(Ellipse(c + Vec2{56, 12}, 16, 9), kBlush, 4);
      p.Fill(Arc(c + Vec2{0, 14}, 12, 210, 330, 6), w);
      break;
    case 8:  // nerd: round glasses, buck teeth
      p.Fill(Ring(c + Vec2{-34, -12}, 22, 7), w);
      p.Fill(Ring(c + Vec2{34, -12}, 22, 7), w);
      p.Fill(Segment(c + Vec2{-12, -16}, c + Vec2{12, -16}, 3.5f), w);
      p.Fill(Circle(c + Vec2{-30, -10}, 6), w);
      p.Fill(Circle(c + Vec2{38, -10}, 6), w);
      p.Fill(Segment(c + Vec2{-22, 24}, c + Vec2{22, 24}, 4), w);
      p.Fill(Box(c + Vec2{0, 35}, {13, 10}, 3), w);
      break;
    case 9:  // robot: square eyes, a grille mouth
      p.Fill(Box(c + Vec2{-34, -14}, {16, 12}, 3), w);
      p.Fill(Box(c + Vec2{34, -14}, {16, 12}, 3), w);
      p.Fill(Subtract(Box(c + Vec2{0, 30}, {40, 14}, 4),
                      Union({Box(c + Vec2{-20, 30}, {3, 9}), Box(c + Vec2{-7, 30}, {3, 9}), Box(c + Vec2{7, 30}, {3, 9}),
                             Box(c + Vec2{20, 30}, {3, 9})})),
             w);
      break;
    case 10:  // cat: a "w" mouth and whiskers
      Eyes(p, c, 34, -16, 11);
      p.Fill(Arc(c + Vec2{-12, 14}, 12, 200, 350, 7), w);
      p.Fill(Arc(c + Vec2{12, 14}, 12, 190, 340, 7), w);
      for (int s : {-1, 1}) {
        float sx = static_cast<float>(s);
        p.Fill(Segment(c + Vec2{sx * 52, 6}, c + Vec2{sx * 84, 0}, 3), w);
        p.Fill(Segment(c + Vec2{sx * 52, 16}, c + Vec2{sx * 84, 20}, 3), w);
      }
      break;
    case 11:  // ghost: tall hollow eyes, an "oo" mouth
      p.Fill(Ellipse(c + Vec2{-28, -14}, 11, 20), w);
      p.Fill(Ellipse(c + Vec2{28, -14}, 11, 20), w);
      p.Fill(Subtract(Ellipse(c + Vec2{0, 32}, 13, 17), Ellipse(c + Vec2{0, 33}, 6, 9)), w);
      break;
    case 12:  // heart eyes
      p.Fill(Heart(c + Vec2{-34, -12}, 26), kHeartEye);
      p.Fill(Heart(c + Vec2{34, -12}, 26), kHeartEye);
      p.Fill(Arc(c + Vec2{0, 10}, 24, 205, 335, 8), w);
      break;
    case 13:  // star eyes
      p.Fill(Star(c + Vec2{-34, -12}, 19, 8, 5, 90, 1), kStarEye);
      p.Fill(Star(c + Vec2{34, -12}, 19, 8, 5, 90, 1), kStarEye);
      p.Fill(Intersect(Circle(c + Vec2{0, 18}, 22), Box(c + Vec2{0, 34}, {26, 16})), w);
      break;
    case 14:  // dizzy
      for (int s : {-1, 1}) {
        Vec2 e = c + Vec2{static_cast<float>(s) * 34, -12};
        p.Fill(Segment(e + Vec2{-11, -11}, e + Vec2{11, 11}, 5), w);
        p.Fill(Segment(e + Vec2{-11, 11}, e + Vec2{11, -11}, 5), w);
      }
      p.Fill(Ring(c + Vec2{0, 28}, 10, 7), w);
      break;
    default:  // cyclops
      p.Fill(Circle(c + Vec2{0, -10}, 34), w);
      p.Fill(Circle(c + Vec2{6, -6}, 16), dark);
      p.Fill(Circle(c + Vec2{12, -12}, 5), w);
      p.Fill(Arc(c + Vec2{0, 30}, 16, 210, 330, 7), w);
      break;
  }
}

// ---- trail effects ----

// A trail particle shape in a square of half-size h around c.
Sdf FxShape(int i, Vec2 c, float h) {
  switch (i) {
    case 0: return Circle(c, h * 0.42f);  // none: a plain dot
    case 1: return Star(c, h * 0.95f, h * 0.22f, 4, 90, h * 0.04f);  // sparkle
    case 2: return Union(Ring(c, h * 0.62f, h * 0.16f), Circle(c + Vec2{-h * 0.24f, -h * 0.24f}, h * 0.14f));  // bubble
    case 3:  // flame: a tongue of fire pointing up
      return Union(Circle(c + Vec2{0, h * 0.28f}, h * 0.5f),
                   Offset(Polygon({c + Vec2{h * 0.08f, -h * 0.92f}, c + Vec2{-h * 0.48f, h * 0.2f}, c + Vec2{h * 0.48f, h * 0.2f}}),
                          h * 0.04f));
    case 4: {  // snow: six arms with a fork near each end
      std::vector<Sdf> arms{Circle(c, h * 0.14f)};
      for (int k = 0; k < 6; ++k) {
        const float a = 90.0f + 60.0f * static_cast<float>(k);
        const Vec2 tip = c + Dir(a) * (h * 0.88f), fork = c + Dir(a) * (h * 0.52f);
        arms.push_back(Segment(c, tip, h * 0.07f));
        arms.push_back(Segment(fork, fork + Dir(a + 40) * (h * 0.3f), h * 0.06f));
        arms.push_back(Segment(fork, fork + Dir(a - 40) * (h * 0.3f), h * 0.06f));
      }
      return Union(std::move(arms));
    }
    case 5:  // rainbow: two bands over a gap
      return Union(Arc(c + Vec2{0, h * 0.4f}, h * 0.78f, 0, 180, h * 0.2f), Arc(c + Vec2{0, h * 0.4f}, h * 0.42f, 0, 180, h * 0.16f));
    case 6:  // lightning bolt
      return Offset(Polygon({c + Vec2{h * 0.2f, -h * 0.95f}, c + Vec2{-h * 0.5f, h * 0.1f}, c + Vec2{-h * 0.02f, h * 0.1f},
                             c + Vec2{-h * 0.25f, h * 0.95f}, c + Vec2{h * 0.52f, -h * 0.18f}, c + Vec2{h * 0.04f, -h * 0.18f}}),
                    h * 0.03f);
    case 7:  // petal: a lens shape leaning to the right
      return Rotate(Intersect(Circle(c + Vec2{-h * 0.42f, 0}, h * 0.82f), Circle(c + Vec2{h * 0.42f, 0}, h * 0.82f)), c, 35);
    case 8: return Heart(c, h * 1.2f);
    case 9: return Union(Box(c, {h * 0.72f, h * 0.2f}, h * 0.1f), Box(c, {h * 0.2f, h * 0.72f}, h * 0.1f));  // cross
    case 10:  // note
      return Union({Ellipse(c + Vec2{-h * 0.22f, h * 0.45f}, h * 0.32f, h * 0.24f),
                    Box(c + Vec2{h * 0.06f, -h * 0.1f}, {h * 0.07f, h * 0.58f}),
                    Box(c + Vec2{h * 0.3f, -h * 0.56f}, {h * 0.3f, h * 0.12f}, h * 0.05f)});
    default:  // gem
      return Polygon({c + Vec2{0, h * 0.9f}, c + Vec2{-h * 0.8f, -h * 0.1f}, c + Vec2{-h * 0.45f, -h * 0.62f},
                      c + Vec2{h * 0.45f, -h * 0.62f}, c + Vec2{h * 0.8f, -h * 0.1f}});
  }
}

void PaintFxTexture(Painter& p, int i) {
  Vec2 c = p.centre();
  float h = static_cast<float>(p.width()) / 2 - 4;
  Sdf s = FxShape(i, c, h);
  p.Glow(s, Color(1, 1, 1, 0.45f), h * 0.35f);
  p.Fill(s, Color::White(), 1.5f);
}

Color TrailIconColor(int i, int k) {
  if (i == 0) return kPlainTrail;
  if (i == 3) return Color::Lerp(kFlameTail, kFlameHead, static_cast<float>(k) / 2);
  if (i == 5) return kRainbow[k];
  return Color::Lerp(kTrailStart, kTrailEnd, static_cast<float>(k) / 2);
}

void PaintFxIcon(Painter& p, int i) {
  // Three particles along a rising curve, fading from the head to the tail.
  const Vec2 pos[3] = {{38, 92}, {64, 60}, {96, 36}};
  const float size[3] = {13, 19, 27};
  for (int k = 0; k < 3; ++k) {
    Color col = TrailIconColor(i, k);
    col.a = 0.45f + 0.275f * static_cast<float>(k);
    Sdf s = FxShape(i, pos[k], size[k]);
    p.Glow(s, Color(col.r, col.g, col.b, 0.35f), 8);
    p.Fill(s, col, 1.2f);
  }
}

// ---- colour swatches: a glossy disc with the colour's own motif ----

void PaintSwatch(Painter& p, int i) {
  const Vec2 c = p.centre();
  const float r = 54;
  const Sdf disc = Circle(c, r);
  auto motif = [&](const Sdf& s, Color col) { p.Fill(Intersect(s, Offset(disc, -2)), col, 1.2f); };
  p.Glow(disc, Color(1, 1, 1, 0.3f), 6);
  p.Fill(disc, Paint::Radial(c + Vec2{-14, -16}, r * 1.4f, Color::White(), Color(0.86f, 0.86f, 0.9f)), 1.2f);
  switch (i) {
    case 0:  // classic: the plain colour
      break;
    case 1:  // pastel: soft dots
      for (Vec2 d : {Vec2{-22, -20}, Vec2{18, -26}, Vec2{26, 14}, Vec2{-14, 22}, Vec2{-34, 6}, Vec2{2, -2}})
        motif(Circle(c + d, 7), kSoftDetail);
      break;
    case 2:  // neon: a bright tube on a dark glass
      motif(Circle(c, r), kDetail);
      p.Glow(Ring(c, 34, 6), Color(1, 1, 1, 0.7f), 8);
      motif(Ring(c, 34, 6), Color::White());
      break;
    case 3: {  // forest: a leaf with its vein
      const Sdf leaf = Rotate(Intersect(Circle(c + Vec2{-20, 0}, 40), Circle(c + Vec2{20, 0}, 40)), c, 45);
      motif(leaf, kDetail);
      motif(Segment(c + Vec2{-22, 22}, c + Vec2{18, -18}, 2.5f), Color::White());
      break;
    }
    case 4:  // ocean: two waves
      for (float y : {8.0f, 30.0f})
        for (int k = -2; k <= 1; ++k)
          motif(Arc(c + Vec2{static_cast<float>(k) * 28 + 14, y}, 14, 180, 360, 5), kDetail);
      break;
    case 5:  // sunset: the sun half down behind the horizon
      motif(Box(c + Vec2{0, 36}, {r, 22}), kDetail);
      motif(Intersect(Circle(c + Vec2{0, 14}, 24), Box(c + Vec2{0, -2}, {30, 16})), kSoftDetail);
      for (float a : {40.0f, 70.0f, 110.0f, 140.0f})
        motif(Segment(c + Vec2{0, 14} + Dir(a) * 32, c + Vec2{0, 14} + Dir(a) * 44, 3), kSoftDetail);
      break;
    case 6:  // candy: diagonal stripes
      for (int k = -3; k <= 3; ++k)
        motif(Rotate(Box(c + Vec2{static_cast<float>(k) * 22, 0}, {5, 70}), c, 45), kDetail);
      break;
    case 7:  // mono: half light, half shade
      motif(Box(c + Vec2{-r / 2, 0}, {r / 2, r}), kDetail);
      break;
    case 8: {  // autumn: a pale five-lobed leaf on a dark ground
      motif(Circle(c, r), kDetail);
      motif(Star(c + Vec2{0, -6}, 40, 20, 5, 90, 6), Color::White());
      motif(Segment(c + Vec2{0, 10}, c + Vec2{6, 44}, 3.5f), Color::White());
      break;
    }
    case 9:  // galaxy: a pale spiral and stars on the night
      motif(Circle(c, r), kDetail);
      motif(Arc(c + Vec2{-6, 0}, 22, 20, 200, 6), Color::White());
      motif(Arc(c + Vec2{6, 0}, 22, 200, 380, 6), Color::White());
      motif(Circle(c, 8), Color::White());
      for (Vec2 d : {Vec2{-34, -28}, Vec2{30, -34}, Vec2{36, 28}, Vec2{-30, 32}})
        motif(Star(c + d, 8, 3, 4, 90, 0.5f), Color::White());
      break;
    case 10:  // lava: bubbles rising from a molten floor
      motif(Box(c + Vec2{0, 40}, {r, 18}), kDetail);
      for (const Spot& bubble : {Spot{{-18, 14}, 9}, Spot{{12, 4}, 12}, Spot{{-2, -24}, 7}, Spot{{24, -28}, 5}})
        motif(Circle(c + bubble.at, bubble.r), kDetail);
      break;
    case 11:  // aurora: three curtains of light
      for (int k = -1; k <= 1; ++k)
        motif(Arc(c + Vec2{static_cast<float>(k) * 26, -60}, 70, 250, 290, 9), kSoftDetail);
      motif(Box(c + Vec2{0, 40}, {r, 14}), kDetail);
      break;
    case 12:  // a checker of diamonds
      for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
          if ((x + y) % 2 == 0)
            motif(RegularPolygon(c + Vec2{static_cast<float>(x) * 20, static_cast<float>(y) * 20}, 10, 4, 90), kDetail);
      break;
    default:  // dunes
      motif(Arc(c + Vec2{-20, 60}, 50, 60, 120, 10), kDetail);
      motif(Arc(c + Vec2{24, 78}, 52, 60, 120, 10), kDetail);
      break;
  }
  p.Fill(Intersect(Ellipse(c + Vec2{-18, -26}, 20, 11), Offset(disc, -6)), Color(1, 1, 1, 0.55f), 5);
}
}  // namespace

void AddItemArt() {
  for (int i = 0; i < 16; ++i) {
    AddSprite({"Items", Key("Shape", i), 256, 256, {0.5f, 0.5f}, 256}, [i](Painter& p) { PaintBody(p, i); });
    AddSprite({"Items", Key("Face", i), 256, 256, {0.5f, 0.5f}, 256}, [i](Painter& p) { PaintFace(p, i); });
  }
  for (int i = 0; i < 12; ++i) {
    AddSprite({"Items", "Player_fx/" + Key("Fx", i), 64, 64, {0.5f, 0.5f}, 64}, [i](Painter& p) { PaintFxTexture(p, i); });
    AddSprite({"Items", Key("Fx", i), 128, 128}, [i](Painter& p) { PaintFxIcon(p, i); });
  }
  for (int i = 0; i < 14; ++i) AddSprite({"Items", Key("Color", i), 128, 128}, [i](Painter& p) { PaintSwatch(p, i); });
}

}  // namespace chroma::art

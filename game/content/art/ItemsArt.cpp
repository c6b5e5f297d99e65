// Wearable items: 16 body shapes, 16 faces, 12 trail effects (particle
// textures under "Player_fx/" and their shop icons). Bodies and faces are
// painted white with soft shading so the avatar's colours tint them.
#include <cmath>
#include <cstdio>

#include "game/content/art/ArtLibrary.h"

namespace chroma::art {
namespace {
using namespace sdf;

// The trail icons' particles shade from the first colour to the second along
// their curve.
const Color kTrailStart = Color::Hex(0xff5c8a), kTrailEnd = Color::Hex(0x5ad1ff);

std::string Key(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%03d", prefix, i);
  return buf;
}

// The body shapes, centred in a 256 px square with room for the soft edge.
Sdf BodyShape(int i, Vec2 c) {
  const float r = 104;
  switch (i) {
    case 0: return Circle(c, r);
    case 1: return Box(c, {r * 0.9f, r * 0.9f}, 34);
    case 2: return RegularPolygon(c + Vec2{0, 14}, r * 1.12f, 3, 90, 26);
    case 3: return RegularPolygon(c, r * 1.05f, 4, 90, 18);
    case 4: return RegularPolygon(c + Vec2{0, 4}, r, 5, 90, 20);
    case 5: return RegularPolygon(c, r, 6, 90, 16);
    case 6: return Star(c + Vec2{0, 6}, r * 1.08f, r * 0.56f, 5, 90, 12);
    case 7: return Heart(c + Vec2{0, 4}, r * 1.5f);
    case 8: return RegularPolygon(c, r, 8, 22.5f, 14);
    case 9:  // drop
      return Union(Circle(c + Vec2{0, 26}, r * 0.78f),
                   Offset(Polygon({c + Vec2{0, -r - 4}, c + Vec2{-r * 0.72f, 10}, c + Vec2{r * 0.72f, 10}}), 6));
    case 10: {  // flower
      std::vector<Sdf> petals{Circle(c, r * 0.55f)};
      for (int k = 0; k < 6; ++k) petals.push_back(Circle(c + Dir(90.0f + 60.0f * static_cast<float>(k)) * (r * 0.55f), r * 0.42f));
      return Union(std::move(petals));
    }
    case 11:  // cloud
      return Union({Circle(c + Vec2{-44, 18}, 56), Circle(c + Vec2{40, 10}, 64), Circle(c + Vec2{0, -30}, 62),
                    Box(c + Vec2{0, 40}, {92, 34}, 34)});
    case 12: return Box(c, {r * 0.62f, r}, r * 0.62f);  // capsule
    case 13: return Star(c, r * 1.1f, r * 0.42f, 4, 90, 18);  // sparkle
    case 14:  // shield
      return Union(Box(c + Vec2{0, -26}, {r * 0.86f, 60}, 22),
                   Offset(Polygon({c + Vec2{-r * 0.86f + 2, -20}, c + Vec2{r * 0.86f - 2, -20}, c + Vec2{0, r + 2}}), 4));
    default:  // gear
      return Star(c, r * 1.04f, r * 0.8f, 10, 90, 10);
  }
}

void PaintBody(Painter& p, int i) {
  Vec2 c = p.centre();
  Sdf s = BodyShape(i, c);
  p.Fill(s, Paint::Linear({c.x, c.y - 110}, Color::White(), {c.x, c.y + 110}, Color(0.80f, 0.80f, 0.84f)), 1.2f);
  // Inner rim light and a glossy spot up and to the left.
  p.Fill(Intersect(s, Subtract(Offset(s, 0), Offset(s, -10))), Color(1, 1, 1, 0.35f));
  p.Fill(Intersect(Ellipse(c + Vec2{-38, -52}, 34, 20), Offset(s, -8)), Color(1, 1, 1, 0.55f), 6);
}

void Eyes(Painter& p, Vec2 c, float dx, float y, float r) {
  p.Fill(Circle(c + Vec2{-dx, y}, r), Color::White());
  p.Fill(Circle(c + Vec2{dx, y}, r), Color::White());
}

void PaintFace(Painter& p, int i) {
  const Color w = Color::White();
  const Color dark(0.09f, 0.10f, 0.16f);
  Vec2 c = p.centre();
  switch (i) {
    case 0:  // dots and a smile
      Eyes(p, c, 34, -14, 13);
      p.Fill(Arc(c + Vec2{0, 6}, 30, 200, 340, 10), w);
      break;
    case 1:  // happy closed eyes, open mouth
      p.Fill(Arc(c + Vec2{-36, -8}, 16, 20, 160, 9), w);
      p.Fill(Arc(c + Vec2{36, -8}, 16, 20, 160, 9), w);
      p.Fill(Intersect(Circle(c + Vec2{0, 22}, 26), Box(c + Vec2{0, 40}, {30, 20})), w);
      break;
    case 2:  // wink
      p.Fill(Circle(c + Vec2{-34, -14}, 13), w);
      p.Fill(Segment(c + Vec2{22, -14}, c + Vec2{48, -14}, 5), w);
      p.Fill(Arc(c + Vec2{4, 8}, 26, 210, 330, 9), w);
      break;
    case 3:  // big eyes with pupils
      Eyes(p, c, 34, -12, 22);
      p.Fill(Circle(c + Vec2{-30, -8}, 11), dark);
      p.Fill(Circle(c + Vec2{38, -8}, 11), dark);
      p.Fill(Circle(c + Vec2{-26, -13}, 4), w);
      p.Fill(Circle(c + Vec2{42, -13}, 4), w);
      p.Fill(Arc(c + Vec2{0, 26}, 12, 200, 340, 7), w);
      break;
    case 4:  // shades
      p.Fill(Union({Box(c + Vec2{-34, -14}, {28, 16}, 10), Box(c + Vec2{34, -14}, {28, 16}, 10),
                    Segment(c + Vec2{-8, -20}, c + Vec2{8, -20}, 4)}),
             w);
      p.Fill(Segment(c + Vec2{-14, 32}, c + Vec2{18, 28}, 5), w);
      break;
    case 5:  // surprised
      Eyes(p, c, 34, -16, 12);
      p.Fill(Ring(c + Vec2{0, 30}, 13, 8), w);
      break;
    case 6:  // cat
      Eyes(p, c, 34, -16, 11);
      p.Fill(Arc(c + Vec2{-12, 14}, 12, 200, 350, 7), w);
      p.Fill(Arc(c + Vec2{12, 14}, 12, 190, 340, 7), w);
      for (int s : {-1, 1}) {
        float sx = static_cast<float>(s);
        p.Fill(Segment(c + Vec2{sx * 52, 6}, c + Vec2{sx * 84, 0}, 3), w);
        p.Fill(Segment(c + Vec2{sx * 52, 16}, c + Vec2{sx * 84, 20}, 3), w);
      }
      break;
    case 7:  // sleepy
      p.Fill(Arc(c + Vec2{-34, -22}, 16, 200, 340, 8), w);
      p.Fill(Arc(c + Vec2{34, -22}, 16, 200, 340, 8), w);
      p.Fill(Circle(c + Vec2{0, 28}, 9), w);
      break;
    case 8:  // determined
      Eyes(p, c, 32, -6, 12);
      p.Fill(Segment(c + Vec2{-52, -34}, c + Vec2{-16, -22}, 6), w);
      p.Fill(Segment(c + Vec2{52, -34}, c + Vec2{16, -22}, 6), w);
      p.Fill(Segment(c + Vec2{-18, 30}, c + Vec2{18, 30}, 5), w);
      break;
    case 9:  // tongue out
      p.Fill(Segment(c + Vec2{-48, -14}, c + Vec2{-20, -14}, 6), w);
      p.Fill(Circle(c + Vec2{34, -14}, 13), w);
      p.Fill(Segment(c + Vec2{-24, 16}, c + Vec2{24, 16}, 5), w);
      p.Fill(Box(c + Vec2{6, 28}, {12, 14}, 11), Color(1.0f, 0.45f, 0.55f));
      break;
    case 10:  // cyclops
      p.Fill(Circle(c + Vec2{0, -10}, 34), w);
      p.Fill(Circle(c + Vec2{6, -6}, 16), dark);
      p.Fill(Circle(c + Vec2{12, -12}, 5), w);
      p.Fill(Arc(c + Vec2{0, 30}, 16, 210, 330, 7), w);
      break;
    case 11:  // heart eyes
      p.Fill(Heart(c + Vec2{-34, -12}, 26), Color(1.0f, 0.33f, 0.45f));
      p.Fill(Heart(c + Vec2{34, -12}, 26), Color(1.0f, 0.33f, 0.45f));
      p.Fill(Arc(c + Vec2{0, 10}, 24, 205, 335, 8), w);
      break;
    case 12:  // star eyes
      p.Fill(Star(c + Vec2{-34, -12}, 19, 8, 5, 90, 1), Color(1.0f, 0.86f, 0.3f));
      p.Fill(Star(c + Vec2{34, -12}, 19, 8, 5, 90, 1), Color(1.0f, 0.86f, 0.3f));
      p.Fill(Intersect(Circle(c + Vec2{0, 18}, 22), Box(c + Vec2{0, 34}, {26, 16})), w);
      break;
    case 13:  // dizzy
      for (int s : {-1, 1}) {
        Vec2 e = c + Vec2{static_cast<float>(s) * 34, -12};
        p.Fill(Segment(e + Vec2{-11, -11}, e + Vec2{11, 11}, 5), w);
        p.Fill(Segment(e + Vec2{-11, 11}, e + Vec2{11, -11}, 5), w);
      }
      p.Fill(Ring(c + Vec2{0, 28}, 10, 7), w);
      break;
    case 14:  // moustache
      Eyes(p, c, 32, -22, 11);
      p.Fill(Union(Ellipse(c + Vec2{-20, 16}, 24, 11), Ellipse(c + Vec2{20, 16}, 24, 11)), w);
      break;
    default:  // blush
      Eyes(p, c, 34, -14, 12);
      p.Fill(Ellipse(c + Vec2{-56, 10}, 16, 9), Color(1.0f, 0.5f, 0.6f, 0.8f), 4);
      p.Fill(Ellipse(c + Vec2{56, 10}, 16, 9), Color(1.0f, 0.5f, 0.6f, 0.8f), 4);
      p.Fill(Arc(c + Vec2{0, 6}, 20, 210, 330, 8), w);
      break;
  }
}

// A trail particle shape in a square of half-size h around c.
Sdf FxShape(int i, Vec2 c, float h) {
  switch (i) {
    case 0: return Circle(c, h * 0.55f);
    case 1: return Star(c, h * 0.9f, h * 0.42f, 5, 90, h * 0.06f);
    case 2: return Ring(c, h * 0.62f, h * 0.2f);
    case 3: return Star(c, h * 0.95f, h * 0.22f, 4, 90, h * 0.04f);
    case 4: return Heart(c, h * 1.2f);
    case 5: return RegularPolygon(c, h * 0.75f, 4, 90, h * 0.1f);
    case 6: return RegularPolygon(c + Vec2{0, h * 0.1f}, h * 0.8f, 3, 90, h * 0.1f);
    case 7: return Union(Box(c, {h * 0.72f, h * 0.2f}, h * 0.1f), Box(c, {h * 0.2f, h * 0.72f}, h * 0.1f));
    case 8: {
      std::vector<Sdf> arms;
      for (int k = 0; k < 3; ++k) {
        Vec2 d = Dir(90.0f + 60.0f * static_cast<float>(k)) * (h * 0.85f);
        arms.push_back(Segment(c - d, c + d, h * 0.1f));
      }
      arms.push_back(Circle(c, h * 0.2f));
      return Union(std::move(arms));
    }
    case 9: return Union(Ring(c, h * 0.66f, h * 0.12f), Circle(c + Vec2{-h * 0.25f, -h * 0.25f}, h * 0.14f));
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

void PaintFxIcon(Painter& p, int i) {
  // Three particles along a rising curve, fading from the head to the tail.
  const Vec2 pos[3] = {{38, 92}, {64, 60}, {96, 36}};
  const float size[3] = {13, 19, 27};
  for (int k = 0; k < 3; ++k) {
    Color col = Color::Lerp(kTrailStart, kTrailEnd, static_cast<float>(k) / 2);
    col.a = 0.45f + 0.275f * static_cast<float>(k);
    Sdf s = FxShape(i, pos[k], size[k]);
    p.Glow(s, Color(col.r, col.g, col.b, 0.35f), 8);
    p.Fill(s, col, 1.2f);
  }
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
}

}  // namespace chroma::art

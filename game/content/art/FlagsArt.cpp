// Country flags for the leaderboard, named by two-letter country code and
// drawn simplified at 96 x 64 with rounded corners.
#include <string>

#include "game/content/art/ArtLibrary.h"

namespace chroma::art {
namespace {
using namespace sdf;

constexpr float FW = 96, FH = 64;
Sdf Rect(float x0, float y0, float x1, float y1) { return Box({(x0 + x1) / 2, (y0 + y1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2}); }
Sdf Whole() { return Rect(0, 0, FW, FH); }

void HStripes(Painter& p, std::initializer_list<unsigned> colours) {
  float n = static_cast<float>(colours.size()), k = 0;
  for (unsigned c : colours) {
    p.Fill(Rect(0, FH * k / n - 0.5f, FW, FH * (k + 1) / n + 0.5f), Color::Hex(c), 0.6f);
    ++k;
  }
}
void VStripes(Painter& p, std::initializer_list<unsigned> colours) {
  float n = static_cast<float>(colours.size()), k = 0;
  for (unsigned c : colours) {
    p.Fill(Rect(FW * k / n - 0.5f, 0, FW * (k + 1) / n + 0.5f, FH), Color::Hex(c), 0.6f);
    ++k;
  }
}
void NordicCross(Painter& p, unsigned field, unsigned cross, unsigned inner = 0, bool hasInner = false) {
  p.Fill(Whole(), Color::Hex(field));
  p.Fill(Union(Rect(26, 0, 40, FH), Rect(0, 25, FW, 39)), Color::Hex(cross));
  if (hasInner) p.Fill(Union(Rect(30, 0, 36, FH), Rect(0, 29, FW, 35)), Color::Hex(inner));
}
void UnionJack(Painter& p, float w, float h) {
  Vec2 c{w / 2, h / 2};
  p.Fill(Rect(0, 0, w, h), Color::Hex(0x012169));
  Sdf diag = Union(Segment({0, 0}, {w, h}, h * 0.12f), Segment({0, h}, {w, 0}, h * 0.12f));
  p.Fill(Intersect(diag, Rect(0, 0, w, h)), Color::White());
  Sdf red = Union(Segment({0, 0}, {w, h}, h * 0.045f), Segment({0, h}, {w, 0}, h * 0.045f));
  p.Fill(Intersect(red, Rect(0, 0, w, h)), Color::Hex(0xc8102e));
  p.Fill(Union(Box(c, {w / 2, h * 0.17f}), Box(c, {h * 0.17f, h / 2})), Color::White());
  p.Fill(Union(Box(c, {w / 2, h * 0.1f}), Box(c, {h * 0.1f, h / 2})), Color::Hex(0xc8102e));
}

void Flag(const std::string& code, PaintFn paint) {
  AddSprite({"Flags", code, 96, 64}, [paint = std::move(paint)](Painter& p) {
    paint(p);
    p.Clip(Box(p.centre(), {47, 31}, 7));
  });
}
}  // namespace

void AddFlagArt() {
  Flag("KR", [](Painter& p) {
    p.Fill(Whole(), Color::White());
    Vec2 c{48, 32};
    p.Fill(Intersect(Circle(c, 16), Rect(0, 0, FW, 32)), Color::Hex(0xcd2e3a));
    p.Fill(Intersect(Circle(c, 16), Rect(0, 32, FW, FH)), Color::Hex(0x0047a0));
    p.Fill(Circle(c + Vec2{-8, 0}, 8), Color::Hex(0xcd2e3a));
    p.Fill(Circle(c + Vec2{8, 0}, 8), Color::Hex(0x0047a0));
    for (Vec2 t : {Vec2{20, 14}, Vec2{76, 14}, Vec2{20, 50}, Vec2{76, 50}}) {
      Sdf bars = Union({Box(t + Vec2{0, -5}, {9, 1.6f}), Box(t, {9, 1.6f}), Box(t + Vec2{0, 5}, {9, 1.6f})});
      p.Fill(Rotate(bars, t, (t.x < 48) == (t.y < 32) ? -34.0f : 34.0f), Color::Black());
    }
  });
  Flag("US", [](Painter& p) {
    for (int k = 0; k < 13; ++k) {
      float y0 = FH * static_cast<float>(k) / 13, y1 = FH * static_cast<float>(k + 1) / 13;
      p.Fill(Rect(0, y0 - 0.3f, FW, y1 + 0.3f), Color::Hex(k % 2 ? 0xffffff : 0xb22234), 0.6f);
    }
    p.Fill(Rect(0, 0, 40, 34.5f), Color::Hex(0x3c3b6e));
    for (int r = 0; r < 5; ++r)
      for (int q = 0; q < 6; ++q) p.Fill(Circle({4.0f + 6.4f * static_cast<float>(q), 4.0f + 6.6f * static_cast<float>(r)}, 1.5f), Color::White());
  });
  Flag("JP", [](Painter& p) {
    p.Fill(Whole(), Color::White());
    p.Fill(Circle({48, 32}, 19), Color::Hex(0xbc002d));
  });
  Flag("GB", [](Painter& p) { UnionJack(p, FW, FH); });
  Flag("AU", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(0x012169));
    Painter& q = p;
    UnionJack(q, 48, 32);
    p.Fill(Star({24, 48}, 8, 3.6f, 7), Color::White());
    for (Vec2 s : {Vec2{72, 14}, Vec2{62, 30}, Vec2{82, 28}, Vec2{72, 52}}) p.Fill(Star(s, 4.5f, 2, 7), Color::White());
  });
  Flag("DE", [](Painter& p) { HStripes(p, {0x000000, 0xdd0000, 0xffce00}); });
  Flag("FR", [](Painter& p) { VStripes(p, {0x0055a4, 0xffffff, 0xef4135}); });
  Flag("IT", [](Painter& p) { VStripes(p, {0x009246, 0xffffff, 0xce2b37}); });
  Flag("RU", [](Painter& p) { HStripes(p, {0xffffff, 0x0039a6, 0xd52b1e}); });
  Flag("UA", [](Painter& p) { HStripes(p, {0x0057b7, 0xffd700}); });
  Flag("PL", [](Painter& p) { HStripes(p, {0xffffff, 0xdc143c}); });
  Flag("ID", [](Painter& p) { HStripes(p, {0xce1126, 0xffffff}); });
  Flag("NL", [](Painter& p) { HStripes(p, {0xae1c28, 0xffffff, 0x21468b}); });
  Flag("AT", [](Painter& p) { HStripes(p, {0xc8102e, 0xffffff, 0xc8102e}); });
  Flag("BE", [](Painter& p) { VStripes(p, {0x000000, 0xfdda24, 0xef3340}); });
  Flag("IE", [](Painter& p) { VStripes(p, {0x169b62, 0xffffff, 0xff883e}); });
  Flag("TH", [](Painter& p) { HStripes(p, {0xa51931, 0xf4f5f8, 0x2d2a4a, 0x2d2a4a, 0xf4f5f8, 0xa51931}); });
  Flag("SE", [](Painter& p) { NordicCross(p, 0x006aa7, 0xfecc00); });
  Flag("FI", [](Painter& p) { NordicCross(p, 0xffffff, 0x002f6c); });
  Flag("DK", [](Painter& p) { NordicCross(p, 0xc8102e, 0xffffff); });
  Flag("NO", [](Painter& p) { NordicCross(p, 0xba0c2f, 0xffffff, 0x00205b, true); });
  Flag("ES", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(0xaa151b));
    p.Fill(Rect(0, 16, FW, 48), Color::Hex(0xf1bf00));
  });
  Flag("MX", [](Painter& p) {
    VStripes(p, {0x006847, 0xffffff, 0xce1126});
    p.Fill(Circle({48, 32}, 7), Color::Hex(0x8c5a2b));
  });
  Flag("IN", [](Painter& p) {
    HStripes(p, {0xff9933, 0xffffff, 0x138808});
    p.Stroke(Circle({48, 32}, 7), 2, Color::Hex(0x000080));
  });
  Flag("CN", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(0xde2910));
    p.Fill(Star({18, 17}, 10, 4, 5), Color::Hex(0xffde00));
    for (Vec2 s : {Vec2{33, 7}, Vec2{39, 14}, Vec2{39, 23}, Vec2{33, 30}}) p.Fill(Star(s, 3.4f, 1.4f, 5), Color::Hex(0xffde00));
  });
  Flag("VN", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(0xda251d));
    p.Fill(Star({48, 33}, 17, 7, 5), Color::Hex(0xffcd00));
  });
  Flag("TR", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(0xe30a17));
    p.Fill(Subtract(Circle({38, 32}, 16), Circle({43, 32}, 13)), Color::White());
    p.Fill(Star({58, 32}, 7, 3, 5, 180), Color::White());
  });
  Flag("BR", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(0x009c3b));
    p.Fill(Polygon({{48, 6}, {88, 32}, {48, 58}, {8, 32}}), Color::Hex(0xffdf00));
    p.Fill(Circle({48, 32}, 14), Color::Hex(0x002776));
    p.Fill(Intersect(Ring({44, 40}, 17, 2.4f), Circle({48, 32}, 14)), Color::White());
  });
  Flag("CA", [](Painter& p) {
    VStripes(p, {0xd52b1e, 0xffffff, 0xffffff, 0xd52b1e});
    p.Fill(Union(Star({48, 30}, 15, 7, 7, 90, 1), Box({48, 44}, {1.6f, 6})), Color::Hex(0xd52b1e));
  });
  Flag("AR", [](Painter& p) {
    HStripes(p, {0x74acdf, 0xffffff, 0x74acdf});
    p.Fill(Circle({48, 32}, 6), Color::Hex(0xf6b40e));
  });
  Flag("PH", [](Painter& p) {
    HStripes(p, {0x0038a8, 0xce1126});
    p.Fill(Polygon({{0, 0}, {52, 32}, {0, 64}}), Color::White());
    p.Fill(Circle({16, 32}, 6), Color::Hex(0xfcd116));
  });
}

}  // namespace chroma::art

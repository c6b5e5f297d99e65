// Country flags for the leaderboard, named by two-letter country code and
// drawn simplified at 96 x 64 with rounded corners.
#include <string>

#include "game/content/art/ArtLibrary.h"

namespace chroma::art {
namespace {
using namespace sdf;

// Paints the flags from simple geometric shapes on a canvas of 96 by 64 with y growing downward,
// and files them in the "Flags" atlas by country code. AddFlagArt passes one lambda per country to
// Flag, which wraps it so that the corners are cut after the painting; the lambda itself runs
// later, when the sprite's pixels are first needed. Inside a lambda each fill covers the ones
// before it, so the field comes first and the emblems last. Stripes, crosses and the Union Jack
// have helpers shared between countries.
constexpr float FW = 96, FH = 64;

// The flags' own colours, by country code (the Union Jack's serve GB and AU).
constexpr unsigned kWhite = 0xffffff, kBlack = 0x000000;
// The blue is also the whole field of AU, so a change here shows well beyond the cross.
constexpr unsigned kUnionJackBlue = 0x012169, kUnionJackRed = 0xc8102e;
constexpr unsigned kKrRed = 0xcd2e3a, kKrBlue = 0x0047a0;
constexpr unsigned kUsRed = 0xb22234, kUsBlue = 0x3c3b6e;
constexpr unsigned kJpRed = 0xbc002d;
constexpr unsigned kDeRed = 0xdd0000, kDeGold = 0xffce00;
constexpr unsigned kFrBlue = 0x0055a4, kFrRed = 0xef4135;
constexpr unsigned kItGreen = 0x009246, kItRed = 0xce2b37;
constexpr unsigned kRuBlue = 0x0039a6, kRuRed = 0xd52b1e;
constexpr unsigned kUaBlue = 0x0057b7, kUaYellow = 0xffd700;
constexpr unsigned kPlRed = 0xdc143c;
constexpr unsigned kIdRed = 0xce1126;
constexpr unsigned kNlRed = 0xae1c28, kNlBlue = 0x21468b;
constexpr unsigned kAtRed = 0xc8102e;
constexpr unsigned kBeYellow = 0xfdda24, kBeRed = 0xef3340;
constexpr unsigned kIeGreen = 0x169b62, kIeOrange = 0xff883e;
constexpr unsigned kThRed = 0xa51931, kThWhite = 0xf4f5f8, kThBlue = 0x2d2a4a;
constexpr unsigned kSeBlue = 0x006aa7, kSeYellow = 0xfecc00;
constexpr unsigned kFiBlue = 0x002f6c;
constexpr unsigned kDkRed = 0xc8102e;
constexpr unsigned kNoRed = 0xba0c2f, kNoBlue = 0x00205b;
constexpr unsigned kEsRed = 0xaa151b, kEsYellow = 0xf1bf00;
constexpr unsigned kMxGreen = 0x006847, kMxRed = 0xce1126, kMxEagle = 0x8c5a2b;
constexpr unsigned kInSaffron = 0xff9933, kInGreen = 0x138808, kInNavy = 0x000080;
constexpr unsigned kCnRed = 0xde2910, kCnYellow = 0xffde00;
constexpr unsigned kVnRed = 0xda251d, kVnYellow = 0xffcd00;
constexpr unsigned kTrRed = 0xe30a17;
constexpr unsigned kBrGreen = 0x009c3b, kBrYellow = 0xffdf00, kBrBlue = 0x002776;
constexpr unsigned kCaRed = 0xd52b1e;
constexpr unsigned kArBlue = 0x74acdf, kArSun = 0xf6b40e;
constexpr unsigned kPhBlue = 0x0038a8, kPhRed = 0xce1126, kPhSun = 0xfcd116;

// Turns corners into the centre and half extents that Box takes: Rect(0, 16, 96, 48) becomes
// centre (48, 32) with halves (48, 16). The first corner has to be the upper left one, or the
// halves turn negative.
Sdf Rect(float x0, float y0, float x1, float y1) { return Box({(x0 + x1) / 2, (y0 + y1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2}); }
Sdf Whole() { return Rect(0, 0, FW, FH); }

// Equal stripes from top to bottom. Each reaches half a unit past its share, so neighbours overlap
// and no seam shows between two soft edges: with three colours the second runs from 20.83 to
// 43.17. Repeating a colour makes a wider stripe, as TH does with two blues. The count is a float
// to keep the division from truncating.
void HStripes(Painter& p, std::initializer_list<unsigned> colours) {
  float n = static_cast<float>(colours.size()), k = 0;
  for (unsigned c : colours) {
    p.Fill(Rect(0, FH * k / n - 0.5f, FW, FH * (k + 1) / n + 0.5f), Color::Hex(c), 0.6f);
    ++k;
  }
}
// The same from left to right. CA names white twice, which gives columns of 24, 48 and 24.
void VStripes(Painter& p, std::initializer_list<unsigned> colours) {
  float n = static_cast<float>(colours.size()), k = 0;
  for (unsigned c : colours) {
    p.Fill(Rect(FW * k / n - 0.5f, 0, FW * (k + 1) / n + 0.5f, FH), Color::Hex(c), 0.6f);
    ++k;
  }
}
// Both bars are 14 thick; the upright one is centred on x = 33, left of the middle, the level one
// on y = 32. The inner cross is 6 thick and leaves a rim of 4. It needs its own flag because 0 is
// black, a valid colour, and cannot mean "none".
void NordicCross(Painter& p, unsigned field, unsigned cross, unsigned inner = 0, bool hasInner = false) {
  p.Fill(Whole(), Color::Hex(field));
  p.Fill(Union(Rect(26, 0, 40, FH), Rect(0, 25, FW, 39)), Color::Hex(cross));
  if (hasInner) p.Fill(Union(Rect(30, 0, 36, FH), Rect(0, 29, FW, 35)), Color::Hex(inner));
}
// Draws from the upper left corner at any size, with thicknesses taken from h, so AU can reuse it
// for its canton. The diagonals are cut to the rectangle because their thick ends would spill over
// it. The upright cross comes last to cover the point where they meet: at h = 64 its white bar is
// 21.76 thick and the red one 12.8, which leaves 4.48 of white on each side.
void UnionJack(Painter& p, float w, float h) {
  Vec2 c{w / 2, h / 2};
  p.Fill(Rect(0, 0, w, h), Color::Hex(kUnionJackBlue));
  Sdf diag = Union(Segment({0, 0}, {w, h}, h * 0.12f), Segment({0, h}, {w, 0}, h * 0.12f));
  p.Fill(Intersect(diag, Rect(0, 0, w, h)), Color::White());
  Sdf red = Union(Segment({0, 0}, {w, h}, h * 0.045f), Segment({0, h}, {w, 0}, h * 0.045f));
  p.Fill(Intersect(red, Rect(0, 0, w, h)), Color::Hex(kUnionJackRed));
  p.Fill(Union(Box(c, {w / 2, h * 0.17f}), Box(c, {h * 0.17f, h / 2})), Color::White());
  p.Fill(Union(Box(c, {w / 2, h * 0.1f}), Box(c, {h * 0.1f, h / 2})), Color::Hex(kUnionJackRed));
}

// The clip has to follow the painting, as it trims what has already been drawn, including stripes
// that overrun the canvas. The box takes half extents, so 47 by 31 leaves a margin of one unit
// around the flag, with corners of radius 7. The painter is moved into the stored lambda because
// it runs after this call has returned.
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
    p.Fill(Intersect(Circle(c, 16), Rect(0, 0, FW, 32)), Color::Hex(kKrRed));
    p.Fill(Intersect(Circle(c, 16), Rect(0, 32, FW, FH)), Color::Hex(kKrBlue));
    // Two circles of half the disc's radius turn the straight border into a wave: the red one
    // fills x = 32 to 48 and dips into the blue half, the blue one fills 48 to 64 and rises into
    // the red.
    p.Fill(Circle(c + Vec2{-8, 0}, 8), Color::Hex(kKrRed));
    p.Fill(Circle(c + Vec2{8, 0}, 8), Color::Hex(kKrBlue));
    for (Vec2 t : {Vec2{20, 14}, Vec2{76, 14}, Vec2{20, 50}, Vec2{76, 50}}) {
      Sdf bars = Union({Box(t + Vec2{0, -5}, {9, 1.6f}), Box(t, {9, 1.6f}), Box(t + Vec2{0, 5}, {9, 1.6f})});
      // Opposite corners share a tilt: (20, 14) and (76, 50) both make the comparison true and get
      // -34, the other two get 34. Each group turns about its own centre.
      p.Fill(Rotate(bars, t, (t.x < 48) == (t.y < 32) ? -34.0f : 34.0f), Color::Black());
    }
  });
  Flag("US", [](Painter& p) {
    // Even stripes are red, so k = 0 and k = 12 put red at both edges, seven red against six
    // white.
    for (int k = 0; k < 13; ++k) {
      float y0 = FH * static_cast<float>(k) / 13, y1 = FH * static_cast<float>(k + 1) / 13;
      p.Fill(Rect(0, y0 - 0.3f, FW, y1 + 0.3f), Color::Hex(k % 2 ? kWhite : kUsRed), 0.6f);
    }
    // Ends at 34.5 to meet the lower edge of the seventh stripe, 7 * 64 / 13 = 34.46.
    p.Fill(Rect(0, 0, 40, 34.5f), Color::Hex(kUsBlue));
    for (int r = 0; r < 5; ++r)
      for (int q = 0; q < 6; ++q) p.Fill(Circle({4.0f + 6.4f * static_cast<float>(q), 4.0f + 6.6f * static_cast<float>(r)}, 1.5f), Color::White());
  });
  Flag("JP", [](Painter& p) {
    p.Fill(Whole(), Color::White());
    p.Fill(Circle({48, 32}, 19), Color::Hex(kJpRed));
  });
  Flag("GB", [](Painter& p) { UnionJack(p, FW, FH); });
  Flag("AU", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(kUnionJackBlue));
    Painter& q = p;
    // Covers only the upper left quarter, so the stars below are placed clear of it.
    UnionJack(q, 48, 32);
    p.Fill(Star({24, 48}, 8, 3.6f, 7), Color::White());
    for (Vec2 s : {Vec2{72, 14}, Vec2{62, 30}, Vec2{82, 28}, Vec2{72, 52}}) p.Fill(Star(s, 4.5f, 2, 7), Color::White());
  });
  Flag("DE", [](Painter& p) { HStripes(p, {kBlack, kDeRed, kDeGold}); });
  Flag("FR", [](Painter& p) { VStripes(p, {kFrBlue, kWhite, kFrRed}); });
  Flag("IT", [](Painter& p) { VStripes(p, {kItGreen, kWhite, kItRed}); });
  Flag("RU", [](Painter& p) { HStripes(p, {kWhite, kRuBlue, kRuRed}); });
  Flag("UA", [](Painter& p) { HStripes(p, {kUaBlue, kUaYellow}); });
  Flag("PL", [](Painter& p) { HStripes(p, {kWhite, kPlRed}); });
  Flag("ID", [](Painter& p) { HStripes(p, {kIdRed, kWhite}); });
  Flag("NL", [](Painter& p) { HStripes(p, {kNlRed, kWhite, kNlBlue}); });
  Flag("AT", [](Painter& p) { HStripes(p, {kAtRed, kWhite, kAtRed}); });
  Flag("BE", [](Painter& p) { VStripes(p, {kBlack, kBeYellow, kBeRed}); });
  Flag("IE", [](Painter& p) { VStripes(p, {kIeGreen, kWhite, kIeOrange}); });
  Flag("TH", [](Painter& p) { HStripes(p, {kThRed, kThWhite, kThBlue, kThBlue, kThWhite, kThRed}); });
  Flag("SE", [](Painter& p) { NordicCross(p, kSeBlue, kSeYellow); });
  Flag("FI", [](Painter& p) { NordicCross(p, kWhite, kFiBlue); });
  Flag("DK", [](Painter& p) { NordicCross(p, kDkRed, kWhite); });
  Flag("NO", [](Painter& p) { NordicCross(p, kNoRed, kWhite, kNoBlue, true); });
  Flag("ES", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(kEsRed));
    // The yellow band is half the height, a 1:2:1 split that three equal stripes would not give.
    p.Fill(Rect(0, 16, FW, 48), Color::Hex(kEsYellow));
  });
  Flag("MX", [](Painter& p) {
    VStripes(p, {kMxGreen, kWhite, kMxRed});
    p.Fill(Circle({48, 32}, 7), Color::Hex(kMxEagle));
  });
  Flag("IN", [](Painter& p) {
    HStripes(p, {kInSaffron, kWhite, kInGreen});
    p.Stroke(Circle({48, 32}, 7), 2, Color::Hex(kInNavy));
  });
  Flag("CN", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(kCnRed));
    p.Fill(Star({18, 17}, 10, 4, 5), Color::Hex(kCnYellow));
    for (Vec2 s : {Vec2{33, 7}, Vec2{39, 14}, Vec2{39, 23}, Vec2{33, 30}})
      p.Fill(Star(s, 3.4f, 1.4f, 5), Color::Hex(kCnYellow));
  });
  Flag("VN", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(kVnRed));
    p.Fill(Star({48, 33}, 17, 7, 5), Color::Hex(kVnYellow));
  });
  Flag("TR", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(kTrRed));
    // The cutting circle reaches x = 56, past the outer one's 54, so the crescent opens to the
    // right; on the left it is 8 thick.
    p.Fill(Subtract(Circle({38, 32}, 16), Circle({43, 32}, 13)), Color::White());
    p.Fill(Star({58, 32}, 7, 3, 5, 180), Color::White());
  });
  Flag("BR", [](Painter& p) {
    p.Fill(Whole(), Color::Hex(kBrGreen));
    p.Fill(Polygon({{48, 6}, {88, 32}, {48, 58}, {8, 32}}), Color::Hex(kBrYellow));
    p.Fill(Circle({48, 32}, 14), Color::Hex(kBrBlue));
    // The ring is larger than the blue disc and off its centre, so only the arc inside the disc is
    // kept.
    p.Fill(Intersect(Ring({44, 40}, 17, 2.4f), Circle({48, 32}, 14)), Color::White());
  });
  Flag("CA", [](Painter& p) {
    VStripes(p, {kCaRed, kWhite, kWhite, kCaRed});
    // A star with seven points and a narrow box for the stem stand in for the leaf, joined into
    // one shape.
    p.Fill(Union(Star({48, 30}, 15, 7, 7, 90, 1), Box({48, 44}, {1.6f, 6})), Color::Hex(kCaRed));
  });
  Flag("AR", [](Painter& p) {
    HStripes(p, {kArBlue, kWhite, kArBlue});
    p.Fill(Circle({48, 32}, 6), Color::Hex(kArSun));
  });
  Flag("PH", [](Painter& p) {
    HStripes(p, {kPhBlue, kPhRed});
    // The triangle goes over both stripes, with its base on the left edge and its tip just past
    // the middle.
    p.Fill(Polygon({{0, 0}, {52, 32}, {0, 64}}), Color::White());
    p.Fill(Circle({16, 32}, 6), Color::Hex(kPhSun));
  });
}

}  // namespace chroma::art

// Screen art: panels and buttons meant for sliced images (their corners stay
// round however the rectangle stretches), badges, and a set of white icons
// that screens tint.
#include <cmath>
#include <string>

#include "game/content/art/ArtLibrary.h"

namespace chroma::art {
namespace {
using namespace sdf;

const Color W = Color::White();
// The badge's red, and the logo's three tiles.
const Color kBadge = Color::Hex(0xff3d5a);
const Color kLogoTiles[3] = {Color::Hex(0xff5c8a), Color::Hex(0xffc93c), Color::Hex(0x3ddbd9)};

// Every icon texture is 96 by 96, which is why AddIcons takes {48, 48} as the centre; changing one
// means changing the other.
void Icon(const std::string& name, PaintFn paint) { AddSprite({"UI", name, 96, 96}, std::move(paint)); }

// Two thick segments meet at a tip s / 2 ahead of c and end s * 0.1 behind it, s * 0.55 to each
// side. For s = 52 and angle 0 the tip is 26 to the right and the arm ends are 5.2 to the left,
// 28.6 above and below. thick is a radius, so 7 draws strokes 14 wide.
Sdf Chevron(Vec2 c, float s, float angle, float thick) {
  Vec2 d = Dir(angle), n{-d.y, d.x};
  Vec2 tip = c + d * (s * 0.5f);
  Vec2 back = c - d * (s * 0.1f);
  return Union(Segment(tip, back + n * (s * 0.55f), thick), Segment(tip, back - n * (s * 0.55f), thick));
}

void AddIcons() {
  Vec2 c{48, 48};
  Icon("IconPause", [c](Painter& p) {
    p.Fill(Union(Box(c + Vec2{-14, 0}, {8, 28}, 5), Box(c + Vec2{14, 0}, {8, 28}, 5)), W);
  });
  Icon("IconPlay", [c](Painter& p) { p.Fill(RegularPolygon(c + Vec2{5, 0}, 32, 3, 0, 6), W); });
  Icon("IconClose", [c](Painter& p) {
    p.Fill(Union(Segment(c + Vec2{-24, -24}, c + Vec2{24, 24}, 7), Segment(c + Vec2{-24, 24}, c + Vec2{24, -24}, 7)), W);
  });
  Icon("IconBack", [c](Painter& p) { p.Fill(Chevron(c + Vec2{-6, 0}, 52, 180, 7), W); });
  Icon("IconNext", [c](Painter& p) { p.Fill(Chevron(c + Vec2{6, 0}, 52, 0, 7), W); });
  Icon("IconArrowUp", [c](Painter& p) { p.Fill(Chevron(c + Vec2{0, -6}, 60, 90, 8), W); });
  Icon("IconHome", [c](Painter& p) {
    p.Fill(Union(Offset(Polygon({c + Vec2{0, -34}, c + Vec2{-36, 0}, c + Vec2{36, 0}}), 3), Box(c + Vec2{0, 14}, {26, 22}, 4)), W);
    // The door ends 37 below the centre, just past the wall's bottom at 36, so it is open at the
    // bottom.
    p.Erase(Box(c + Vec2{0, 24}, {8, 13}, 3));
  });
  Icon("IconRetry", [c](Painter& p) {
    // From 120 up to 420 is 300 degrees counter-clockwise, leaving the gap at the top between 60
    // and 120. The arrowhead then covers the start of the arc at 120.
    p.Fill(Arc(c, 26, 120, 420, 9), W);
    Vec2 e = c + Dir(120) * 26;
    p.Fill(Offset(Polygon({e + Vec2{-18, -6}, e + Vec2{12, -14}, e + Vec2{4, 16}}), 1), W);
  });
  Icon("IconSettings", [c](Painter& p) {
    p.Fill(Subtract(Star(c, 40, 30, 8, 90, 5), Circle(c, 12)), W);
  });
  Icon("IconShop", [c](Painter& p) {
    p.Fill(Box(c + Vec2{0, 10}, {32, 28}, 6), W);
    p.Fill(Arc(c + Vec2{0, -16}, 16, 0, 180, 7), W);
  });
  Icon("IconTrophy", [c](Painter& p) {
    // The box keeps only the part of the disc below -28, which makes a bowl; the rim box, from -40
    // to -28, sits right on the cut.
    p.Fill(Union({Intersect(Circle(c + Vec2{0, -18}, 28), Box(c + Vec2{0, -4}, {30, 24})), Box(c + Vec2{0, -34}, {28, 6}),
                  Box(c + Vec2{0, 18}, {6, 12}), Box(c + Vec2{0, 34}, {20, 6}, 3)}),
           W);
    p.Fill(Ring(c + Vec2{-30, -24}, 11, 6), W);
    p.Fill(Ring(c + Vec2{30, -24}, 11, 6), W);
  });
  Icon("IconCrown", [c](Painter& p) {
    p.Fill(Offset(Polygon({c + Vec2{-36, 24}, c + Vec2{-38, -20}, c + Vec2{-16, 2}, c + Vec2{0, -30}, c + Vec2{16, 2},
                           c + Vec2{38, -20}, c + Vec2{36, 24}}),
                  2),
           W);
  });
  Icon("IconCalendar", [c](Painter& p) {
    p.Fill(Box(c + Vec2{0, 6}, {36, 32}, 7), W);
    // The window comes out before the day marks go in, since erasing afterwards would remove them.
    // It starts 4 above the centre and leaves a header band of 22 pixels under the page's top
    // edge.
    p.Erase(Box(c + Vec2{0, 14}, {28, 18}, 3));
    for (int k = 0; k < 3; ++k) p.Fill(Box(c + Vec2{-16.0f + 16.0f * static_cast<float>(k), 14}, {5, 5}, 1.5f), W);
    p.Fill(Union(Box(c + Vec2{-18, -28}, {4, 10}, 3), Box(c + Vec2{18, -28}, {4, 10}, 3)), W);
  });
  Icon("IconMission", [c](Painter& p) {
    p.Fill(Box(c, {32, 38}, 7), W);
    p.Erase(Box(c + Vec2{0, 2}, {25, 30}, 3));
    for (int k = 0; k < 3; ++k) {
      float y = -16.0f + 16.0f * static_cast<float>(k);
      p.Fill(Box(c + Vec2{8, y}, {12, 3}, 2), W);
      p.Fill(Union(Segment(c + Vec2{-20, y}, c + Vec2{-14, y + 5}, 2.5f), Segment(c + Vec2{-14, y + 5}, c + Vec2{-6, y - 5}, 2.5f)), W);
    }
  });
  Icon("IconCheck", [c](Painter& p) {
    p.Fill(Union(Segment(c + Vec2{-28, 2}, c + Vec2{-8, 22}, 8), Segment(c + Vec2{-8, 22}, c + Vec2{30, -20}, 8)), W);
  });
  Icon("IconLock", [c](Painter& p) {
    p.Fill(Box(c + Vec2{0, 12}, {28, 24}, 6), W);
    p.Fill(Arc(c + Vec2{0, -10}, 17, 0, 180, 8), W);
    // Arc takes a full thickness and Segment a radius, so 8 and 4 give the same stroke width.
    p.Fill(Union(Segment(c + Vec2{-17, -10}, c + Vec2{-17, -2}, 4), Segment(c + Vec2{17, -10}, c + Vec2{17, -2}, 4)), W);
    p.Erase(Union(Circle(c + Vec2{0, 8}, 6), Box(c + Vec2{0, 18}, {3, 8})));
  });
  Icon("IconGift", [c](Painter& p) {
    p.Fill(Box(c + Vec2{0, 14}, {30, 22}, 4), W);
    p.Fill(Box(c + Vec2{0, -10}, {36, 9}, 4), W);
    // The slit runs past the lid's top and the box's bottom and so splits both. The bow is filled
    // after it, because the slit reaches 20 above the centre and would cut into the loops.
    p.Erase(Box(c + Vec2{0, 10}, {4, 30}));
    p.Fill(Ring(c + Vec2{-12, -26}, 9, 6), W);
    p.Fill(Ring(c + Vec2{12, -26}, 9, 6), W);
  });
  Icon("IconMail", [c](Painter& p) {
    p.Fill(Box(c, {38, 26}, 6), W);
    p.Erase(Union(Segment(c + Vec2{-32, -18}, c + Vec2{0, 6}, 3), Segment(c + Vec2{32, -18}, c + Vec2{0, 6}, 3)));
  });
  Icon("IconStar", [c](Painter& p) { p.Fill(Star(c, 40, 18, 5, 90, 3), W); });
  Icon("IconSound", [c](Painter& p) {
    p.Fill(Offset(Polygon({c + Vec2{-30, -10}, c + Vec2{-14, -10}, c + Vec2{4, -28}, c + Vec2{4, 28}, c + Vec2{-14, 10},
                           c + Vec2{-30, 10}}),
                  2),
           W);
    // A negative start works because Arc takes the span modulo 360: -50 to 50 is the 100 degrees
    // around rightward.
    p.Fill(Arc(c + Vec2{4, 0}, 18, -50, 50, 6), W);
    p.Fill(Arc(c + Vec2{4, 0}, 32, -50, 50, 6), W);
  });
  Icon("IconMusic", [c](Painter& p) {
    p.Fill(Union({Ellipse(c + Vec2{-20, 24}, 12, 9), Ellipse(c + Vec2{20, 16}, 12, 9), Box(c + Vec2{-10, -6}, {3, 30}),
                  Box(c + Vec2{30, -14}, {3, 30}), Offset(Polygon({c + Vec2{-13, -34}, c + Vec2{33, -44}, c + Vec2{33, -32}, c + Vec2{-13, -22}}), 1)}),
           W);
  });
  Icon("IconLink", [c](Painter& p) {
    p.Fill(Union(Subtract(Box(c + Vec2{-12, 12}, {24, 12}, 12), Box(c + Vec2{-12, 12}, {16, 5}, 5)),
                 Subtract(Box(c + Vec2{12, -12}, {24, 12}, 12), Box(c + Vec2{12, -12}, {16, 5}, 5))),
           W);
  });
  Icon("IconCopy", [c](Painter& p) {
    p.Stroke(Box(c + Vec2{-7, -7}, {20, 24}, 5), 6, W);
    p.Fill(Box(c + Vec2{9, 9}, {20, 24}, 5), W);
  });
  Icon("IconInfo", [c](Painter& p) {
    p.Fill(Circle(c, 40), W);
    p.Erase(Union(Circle(c + Vec2{0, -18}, 6), Box(c + Vec2{0, 10}, {5, 16}, 2)));
  });
  Icon("IconQuestion", [c](Painter& p) {
    p.Fill(Arc(c + Vec2{0, -12}, 16, -60, 200, 8), W);
    // Joins the arc at its -60 end: Dir(-60) * 16 is about {8, 13.9}, and from 12 above the centre
    // that comes to {8, 2}. The radius 4 is half the arc's thickness.
    p.Fill(Segment(c + Vec2{8, 2}, c + Vec2{0, 12}, 4), W);
    p.Fill(Circle(c + Vec2{0, 30}, 6), W);
  });
  Icon("IconHand", [c](Painter& p) {
    p.Fill(Union({Box(c + Vec2{-6, -14}, {7, 26}, 7), Box(c + Vec2{8, 2}, {7, 18}, 7), Box(c + Vec2{22, 6}, {7, 14}, 7),
                  Box(c + Vec2{8, 24}, {22, 16}, 10), Segment(c + Vec2{-26, 6}, c + Vec2{-10, 22}, 7)}),
           W);
  });
  Icon("IconPalette", [c](Painter& p) {
    p.Fill(Subtract(Circle(c, 40), Circle(c + Vec2{18, 20}, 10)), W);
    for (int k = 0; k < 4; ++k) p.Erase(Circle(c + Dir(110.0f + 50.0f * static_cast<float>(k)) * 24, 7));
  });
  Icon("IconAd", [c](Painter& p) {
    p.Fill(Box(c, {40, 30}, 9), W);
    p.Erase(RegularPolygon(c + Vec2{3, 0}, 16, 3, 0, 3));
  });
  Icon("IconNoAds", [c](Painter& p) {
    p.Fill(Box(c, {36, 26}, 8), W);
    p.Erase(RegularPolygon(c + Vec2{3, 0}, 13, 3, 0, 3));
    // The wide cut has to come before the slash: radius 9 minus radius 5 leaves a transparent gap
    // of 4 pixels on each side, without which the white slash would merge into the white box.
    p.Erase(Segment(c + Vec2{-40, -34}, c + Vec2{40, 34}, 9));
    p.Fill(Segment(c + Vec2{-40, -34}, c + Vec2{40, 34}, 5), W);
  });
  Icon("IconUser", [c](Painter& p) {
    p.Fill(Circle(c + Vec2{0, -16}, 17), W);
    // The box cuts the ellipse off 44 below the centre, 4 pixels from the texture's edge; its top
    // at 8 leaves a gap under the head, which ends at 1.
    p.Fill(Intersect(Ellipse(c + Vec2{0, 38}, 34, 30), Box(c + Vec2{0, 24}, {40, 20})), W);
  });
  Icon("IconLanguage", [c](Painter& p) {
    p.Stroke(Circle(c, 36), 6, W);
    p.Stroke(Ellipse(c, 15, 36), 5, W);
    p.Fill(Union(Box(c, {36, 2.5f}), Box(c, {2.5f, 36})), W);
  });
  Icon("IconGamepad", [c](Painter& p) {
    p.Fill(Box(c, {40, 24}, 20), W);
    p.Erase(Union(Box(c + Vec2{-20, 0}, {11, 3.5f}), Box(c + Vec2{-20, 0}, {3.5f, 11})));
    p.Erase(Union(Circle(c + Vec2{16, -5}, 5), Circle(c + Vec2{26, 5}, 5)));
  });
  Icon("IconPlus", [c](Painter& p) { p.Fill(Union(Box(c, {30, 7}, 5), Box(c, {7, 30}, 5)), W); });
  Icon("IconMinus", [c](Painter& p) { p.Fill(Box(c, {30, 7}, 5), W); });
}

// A sliced corner has to hold the margin plus the whole curve, or the curve would stretch with the
// panel: Panel uses 2 + 40 = 42 of its 47 pixels, and ButtonFlat 2 + 44 = 46 of 47.
void AddPanels() {
  // Sliced: the renderer keeps each corner (min(w, h) / 2 - 1 texture pixels) unscaled.
  AddSprite({"UI", "Panel", 96, 96}, [](Painter& p) { p.Fill(Box(p.centre(), {46, 46}, 40), W); });
  AddSprite({"UI", "PanelSmall", 48, 48}, [](Painter& p) { p.Fill(Box(p.centre(), {23, 23}, 18), W); });
  AddSprite({"UI", "PanelOutline", 96, 96}, [](Painter& p) { p.Stroke(Box(p.centre(), {44, 44}, 38), 4, W); });
  AddSprite({"UI", "PopupPanel", 128, 128}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Fill(Box(c + Vec2{0, 3}, {60, 58}, 44), Color(0, 0, 0, 0.25f), 5);
    // Paint coordinates are texture pixels, not offsets from c.
    p.Fill(Box(c, {60, 58}, 44), Paint::Linear({0, 4}, W, {0, 124}, Color(0.93f, 0.94f, 0.97f)));
  });
  AddSprite({"UI", "Button", 128, 128}, [](Painter& p) {
    // A casual raised button: a darker lip under a lighter face.
    Vec2 c = p.centre();
    // The lip ends at 126 and the face at 118, which leaves 8 pixels of lip showing; the face has
    // to be painted second.
    p.Fill(Box(c + Vec2{0, 6}, {60, 56}, 46), Color(0.72f, 0.72f, 0.78f));
    p.Fill(Box(c + Vec2{0, -2}, {60, 56}, 46), Paint::Linear({0, 4}, W, {0, 116}, Color(0.9f, 0.9f, 0.94f)));
    p.Fill(Box(c + Vec2{0, -34}, {40, 8}, 8), Color(1, 1, 1, 0.6f), 4);
  });
  AddSprite({"UI", "ButtonFlat", 96, 96}, [](Painter& p) { p.Fill(Box(p.centre(), {46, 46}, 44), W); });
  AddSprite({"UI", "ButtonCircle", 160, 160}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Fill(Circle(c + Vec2{0, 5}, 74), Color(0.72f, 0.72f, 0.78f));
    p.Fill(Circle(c + Vec2{0, -2}, 74), Paint::Linear({0, 6}, W, {0, 150}, Color(0.9f, 0.9f, 0.94f)));
  });
  AddSprite({"UI", "Circle", 128, 128}, [](Painter& p) { p.Fill(Circle(p.centre(), 62), W); });
  AddSprite({"UI", "Ring", 128, 128}, [](Painter& p) { p.Stroke(Circle(p.centre(), 58), 8, W); });
  // 8 + 56 = 64, half the texture, so the glow fades out exactly at the edge instead of being cut
  // off.
  AddSprite({"UI", "SoftCircle", 128, 128}, [](Painter& p) { p.Glow(Circle(p.centre(), 8), W, 56); });
  AddSprite({"UI", "Badge", 48, 48}, [](Painter& p) {
    p.Fill(Circle(p.centre(), 22), kBadge);
    // Covers radii 19.5 to 22.5, past the red disc's 22, so no red fringe shows outside the white.
    p.Stroke(Circle(p.centre(), 21), 3, W);
  });
  AddSprite({"UI", "Shadow", 96, 96}, [](Painter& p) { p.Glow(Box(p.centre(), {20, 20}, 16), Color(0, 0, 0, 0.5f), 26); });
  AddSprite({"UI", "Vignette", 256, 256}, [](Painter& p) {
    Vec2 c = p.centre();
    // The corners lie about 181 from the centre, so a radius of 182 brings them to nearly the full
    // 0.55, while the middle of a side gets 128 / 182 * 0.55, about 0.39.
    p.Fill(Box(c, {128, 128}), Paint::Radial(c, 182, Color(0, 0, 0, 0), Color(0, 0, 0, 0.55f)));
  });
  AddSprite({"UI", "Stamp", 192, 192}, [](Painter& p) {
    Vec2 c = p.centre();
    p.Stroke(Circle(c, 84), 10, W);
    p.Stroke(Circle(c, 66), 4, W);
    p.Fill(Union(Segment(c + Vec2{-36, 4}, c + Vec2{-10, 30}, 11), Segment(c + Vec2{-10, 30}, c + Vec2{40, -26}, 11)), W);
  });
  AddSprite({"UI", "Logo", 512, 256}, [](Painter& p) {
    // Three tiles stepping up, each in one colour of the default set, with the ball on top.
    for (int k = 0; k < 3; ++k) {
      // Centres fall at {136, 212}, {256, 156} and {376, 100}.
      Vec2 tc{136.0f + 120.0f * static_cast<float>(k), 212.0f - 56.0f * static_cast<float>(k)};
      Sdf t = Box(tc, {64, 18}, 14);
      p.Glow(t, Color(kLogoTiles[k].r, kLogoTiles[k].g, kLogoTiles[k].b, 0.45f), 16);
      p.Fill(t, kLogoTiles[k]);
    }
    // The ball's bottom at 86 overlaps the third tile's top at 82 by 4 pixels, so it has to be
    // painted after the tiles to rest in front.
    Vec2 bc{376, 56};
    p.Glow(Circle(bc, 30), Color(1, 1, 1, 0.5f), 18);
    p.Fill(Circle(bc, 30), Paint::Linear(bc - Vec2{0, 30}, W, bc + Vec2{0, 30}, Color(0.85f, 0.86f, 0.92f)));
  });
}
}  // namespace

void AddUiArt() {
  AddIcons();
  AddPanels();
}

}  // namespace chroma::art

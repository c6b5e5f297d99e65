// The colour-blind mode's symbols: one shape per entry of the colour table,
// painted white (the tile, the joystick and the shop tint them). The shapes
// differ in outline, not only in size or detail, so any two read apart at the
// size of a joystick sector's mark; the first three, the free colour set,
// are the plainest: a disc, a triangle and a square.
#include "game/content/art/ArtLibrary.h"

namespace chroma::art {

using namespace sdf;

namespace {

Sdf SymbolShape(int index, Vec2 c, float r) {
  switch (index) {
    case 0: return Circle(c, r * 0.8f);
    case 1: return RegularPolygon(c + Vec2{0, r * 0.12f}, r * 0.95f, 3, 90, r * 0.04f);
    case 2: return Box(c, {r * 0.72f, r * 0.72f}, r * 0.06f);
    case 3: return RegularPolygon(c, r * 0.95f, 4, 90, r * 0.03f);  // diamond
    case 4: return Star(c, r * 0.98f, r * 0.42f, 5, 90, r * 0.03f);
    case 5: return Union(Box(c, {r * 0.9f, r * 0.28f}), Box(c, {r * 0.28f, r * 0.9f}));  // plus
    case 6: return Heart(c + Vec2{0, r * 0.05f}, r * 0.95f);
    case 7: return Ring(c, r * 0.66f, r * 0.3f);
    case 8: return Union(Segment(c - Vec2{r * 0.62f, r * 0.62f}, c + Vec2{r * 0.62f, r * 0.62f}, r * 0.2f),
                         Segment(c - Vec2{r * 0.62f, -r * 0.62f}, c + Vec2{r * 0.62f, -r * 0.62f}, r * 0.2f));  // X
    case 9: return Subtract(Circle(c, r * 0.85f), Circle(c + Vec2{r * 0.42f, -r * 0.22f}, r * 0.7f));  // crescent
    case 10: return RegularPolygon(c, r * 0.9f, 6, 0, r * 0.03f);  // hexagon
    case 11: return Union(Box(c - Vec2{0, r * 0.42f}, {r * 0.85f, r * 0.2f}),
                          Box(c + Vec2{0, r * 0.42f}, {r * 0.85f, r * 0.2f}));  // two bars
    case 12:  // a chevron pointing up
      return Union(Segment(c + Vec2{-r * 0.7f, r * 0.35f}, c + Vec2{0, -r * 0.4f}, r * 0.22f),
                   Segment(c + Vec2{0, -r * 0.4f}, c + Vec2{r * 0.7f, r * 0.35f}, r * 0.22f));
    default:  // an hourglass: two triangles tip to tip
      return Union(Polygon({c + Vec2{-r * 0.75f, -r * 0.85f}, c + Vec2{r * 0.75f, -r * 0.85f}, c}),
                   Polygon({c, c + Vec2{r * 0.75f, r * 0.85f}, c + Vec2{-r * 0.75f, r * 0.85f}}));
  }
}

}  // namespace

namespace {
const char* const kSymbolNames[SYMBOL_COUNT] = {"disc",     "triangle", "square", "diamond", "star",
                                                "plus",     "heart",    "ring",   "cross",   "crescent",
                                                "hexagon",  "bars",     "chevron", "hourglass"};
}  // namespace

std::string SymbolName(int index) { return index >= 0 && index < SYMBOL_COUNT ? kSymbolNames[index] : ""; }

std::string SymbolSpriteName(int index) { return "Symbol" + std::to_string(index); }

void AddSymbolArt() {
  for (int i = 0; i < SYMBOL_COUNT; ++i)
    AddSprite({"Game", SymbolSpriteName(i), 128, 128}, [i](Painter& p) {
      p.Fill(SymbolShape(i, p.centre(), 52), Color::White(), 1.5f);
    });
}

}  // namespace chroma::art

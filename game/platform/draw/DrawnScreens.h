#pragma once
// The picture as the walk draws it, screen by screen: the same walk as every
// renderer's (SceneDrawer, its onGraphicDrawn record) over a target that
// paints nothing, so a program without a window reads what a window would
// show. A screen is what a root canvas holds (Canvas::ScreenOf); a graphic
// counts when the walk gave it draws: shown, enabled, not transparent, with
// a rectangle, a label with text.
//
// Boxes are in the walk's output pixels (y down from the top). An image's box
// is exact; no font is loaded here, so a label's is an estimate of its
// rendering (about half an em per Latin letter, an em per Hangul or CJK one,
// wrapped at its rectangle).
#include <string>
#include <vector>

#include "game/platform/draw/DrawList.h"
#include "game/platform/draw/SceneDraw.h"

namespace chroma {
class Graphic;
class SceneObject;
}  // namespace chroma

namespace chroma::draw {

struct DrawnGraphic {
  Graphic* graphic = nullptr;
  FRect box;
  std::string text;  // a label's text as drawn; empty for an image
};

struct DrawnScreen {
  SceneObject* screen = nullptr;
  std::vector<DrawnGraphic> graphics;  // in draw order
  std::vector<DrawnText> texts;        // its labels, in draw order, fitted
  FRect box;                           // what they cover together
};

// Every screen that drew something in a walk for an output of outW x outH
// pixels, front first (the screen whose last draw came last leads).
std::vector<DrawnScreen> DrawnScreens(int outW, int outH);

}  // namespace chroma::draw

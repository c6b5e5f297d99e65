#pragma once
// Where the portrait picture sits in a window of any shape, and the one way
// between the window's points and the picture's pixels. Every front end
// draws, reads back, takes pointer input and hit-tests through it, so what
// is drawn and where a tap lands cannot drift apart.
//
// Four sizes meet:
//   window    the window as its events report positions (points; the CSS
//             pixels of a page's canvas);
//   drawable  the pixels it is drawn with: more than its points on a
//             high-DPI screen (a canvas's backing store at the device's
//             pixel ratio);
//   box       the picture's place in the drawable: the largest box of the
//             portrait aspect centred in it, black bars beside or above;
//   picture   the picture's own pixels, the engine's screen that layout,
//             pointer positions and hit tests are in (y down from the top
//             left corner). The box's size, unless the picture is laid out
//             at another resolution than it is drawn at (the browser page
//             driven by the headless driver keeps the headless screen).
#include "game/platform/Math.h"
#include "game/platform/draw/DrawList.h"

namespace chroma {
class SceneObject;
}

namespace chroma::draw {

struct WindowMapping {
  int windowW = 0, windowH = 0;
  int drawableW = 0, drawableH = 0;
  IRect box;
  int pictureW = 0, pictureH = 0;

  // A window of windowW x windowH points drawn with drawableW x drawableH
  // pixels, showing a picture of `aspect` (width / height; 0: the picture
  // fills the drawable). Sizes below 1 count as 1 for the scales; an empty
  // drawable gives an empty box. With `tallest` (below aspect), a taller
  // drawable keeps its whole height down to that aspect (LetterboxBox).
  static WindowMapping Fit(int windowW, int windowH, int drawableW, int drawableH, float aspect, float tallest = 0);
  // An output whose points are its pixels (an offscreen surface).
  static WindowMapping Fit(int width, int height, float aspect, float tallest = 0) {
    return Fit(width, height, width, height, aspect, tallest);
  }
  // The same window with the picture laid out at w x h pixels.
  WindowMapping WithPictureSize(int w, int h) const;

  // Whether bars show beside or above the picture.
  bool letterboxed() const { return box.x != 0 || box.y != 0 || box.w != drawableW || box.h != drawableH; }
  bool empty() const { return box.w <= 0 || box.h <= 0; }

  // A point of the window to the picture's pixels. Points in the bars map
  // outside the picture (negative, or past its size): a drag that leaves
  // the picture goes on, a press in a bar hits nothing.
  Vec2 WindowToPicture(Vec2 windowPoint) const;
  Vec2 PictureToWindow(Vec2 picturePoint) const;
  FRect PictureToWindow(const FRect& pictureRect) const;
  // The same between the picture and the drawable's pixels (read-backs,
  // screenshots).
  Vec2 PictureToDrawable(Vec2 picturePoint) const;
  bool InPicture(Vec2 windowPoint) const;

  bool operator==(const WindowMapping&) const = default;
};

// The box an object's layout rectangle covers in the picture, in picture
// pixels, as the root canvas lays it out for the engine's screen (its own
// turns and scales left out). Empty for an object without a rectangle.
FRect PictureRectOf(const SceneObject& object);

}  // namespace chroma::draw

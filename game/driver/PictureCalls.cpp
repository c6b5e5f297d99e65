// The state line's view of the drawn picture: the window, every drawn screen
// front first with its texts and buttons, and the screen on top.
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/driver/Picture.h"
#include "game/driver/Window.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

// [x, y, width, height] in whole pixels, grown to the pixels the box touches.
json BoxOf(draw::FRect r) {
  const long x0 = std::lround(std::floor(r.x)), y0 = std::lround(std::floor(r.y));
  const long x1 = std::lround(std::ceil(r.x + r.w)), y1 = std::lround(std::ceil(r.y + r.h));
  return json::array({x0, y0, x1 - x0, y1 - y0});
}

void WindowState(json& out) {
  const draw::WindowMapping w = CurrentWindow();
  out = {{"width", w.windowW}, {"height", w.windowH}, {"picture", BoxOf(PictureBoxInWindow(w))}};
}

void DrawnState(json& out) {
  out = json::array();
  for (const PictureScreen& s : ReadPicture()) {
    json buttons = json::array();
    for (const PictureButton& b : s.buttons)
      buttons.push_back({{"label", b.label},
                         {"kind", b.kind},
                         {"path", b.path},
                         {"box", BoxOf(b.box)},
                         {"interactable", b.interactable},
                         {"reachable", b.reachable}});
    json labels = json::array();
    for (const PictureLabel& l : s.labels)
      labels.push_back({{"text", l.text}, {"box", BoxOf(l.box)}, {"rect", BoxOf(l.rect)}, {"fits", l.fits}});
    out.push_back({{"name", s.name},
                   {"kind", ScreenKindName(s.kind)},
                   {"stacked", s.stacked},
                   {"box", BoxOf(s.box)},
                   {"texts", s.texts},
                   {"labels", labels},
                   {"buttons", buttons}});
  }
}

// The frontmost drawn screen that takes touches and covers the centre of
// the picture: the one the player is at (a banner or a toast at an edge is
// not).
void OnTopState(json& out) {
  out = nullptr;
  const draw::FRect picture = PictureBoxInWindow(CurrentWindow());
  const float cx = picture.x + picture.w / 2, cy = picture.y + picture.h / 2;
  for (const PictureScreen& s : ReadPicture())
    if (s.takesTouches && cx >= s.box.x && cx < s.box.x + s.box.w && cy >= s.box.y && cy < s.box.y + s.box.h) {
      out = s.name;
      return;
    }
}

}  // namespace

void AddPictureRows(Registry& registry) {
  registry.AddStates({
      {"window", WindowState},
      {"drawn", DrawnState},
      {"onTop", OnTopState},
  });
}

}  // namespace chroma::driver

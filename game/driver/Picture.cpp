/*
 * Turns the drawn scene into a list of screens with their buttons, and presses the pointer where a
 * button, an object or a given point lies. Two coordinate spaces meet here: drawn boxes and hit
 * tests use picture pixels, while results and presses use window points, and the window mapping
 * converts between them. Each tap reads the window afresh, checks the landing first and presses
 * last, so a refused tap sends no press. An empty string means the press was made; other text says
 * why it was not.
 */
#include "game/driver/Picture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "game/driver/Rows.h"
#include "game/driver/Window.h"
#include "game/framework/BaseUI.h"
#include "game/framework/UIManager.h"
#include "game/platform/UI.h"
#include "game/platform/draw/DrawnScreens.h"

namespace chroma::driver {
namespace {

// The button or toggle a drawn graphic belongs to, if any: on its object or
// one above it inside its screen.
Selectable* ControlOf(SceneObject* o, SceneObject* screen) {
  // The walk tests the screen's own object before stopping at it, so a control on the screen root
  // counts. The nearest control wins when controls are nested.
  for (; o; o = o->parent()) {
    for (Component* c : o->components())
      if (auto* s = dynamic_cast<Selectable*>(c); s && (dynamic_cast<Button*>(c) || dynamic_cast<Toggle*>(c)))
        return s;
    if (o == screen) break;
  }
  return nullptr;
}

draw::FRect Union(draw::FRect a, draw::FRect b) {
  // A box with neither width nor height means nothing is gathered yet, so b is taken whole;
  // otherwise a default box at 0, 0 would pull the result to the corner. Boxes (10, 10, 20, 20)
  // and (25, 5, 10, 10) give (10, 5, 25, 25).
  if (a.w <= 0 && a.h <= 0) return b;
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

Vec2 Centre(draw::FRect r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

std::string PointText(Vec2 p) {
  std::ostringstream s;
  s << "(" << std::lround(p.x) << ", " << std::lround(p.y) << ")";
  return s.str();
}

// What a press at a picture pixel lands on, for a message.
std::string Landing(Vec2 picturePixel) {
  Graphic* hit = nullptr;
  Component* handler = EventSystem::HandlerAt(picturePixel, &hit);
  if (handler) return handler->gameObject()->Path();
  if (hit) return "no control (it lands on " + hit->gameObject()->Path() + ")";
  return "nothing (no touch target is drawn there)";
}

// Whether a press at a window point lands on the picture and reaches
// `control`.
bool Reaches(const draw::WindowMapping& window, Vec2 windowPoint, const Component* control) {
  return window.InPicture(windowPoint) && EventSystem::HandlerAt(window.WindowToPicture(windowPoint)) == control;
}

std::string WindowText(const draw::WindowMapping& window) {
  return std::to_string(window.windowW) + "x" + std::to_string(window.windowH) + " window";
}

// Why a press at a window point that is not in the picture takes no touch.
std::string OffPicture(const draw::WindowMapping& window, Vec2 p) {
  // The right and bottom edges are exclusive: in a window 800 wide, x = 800 is outside, while 799
  // falls through to the bars. Callers have already found the point off the picture.
  if (p.x < 0 || p.y < 0 || p.x >= static_cast<float>(window.windowW) || p.y >= static_cast<float>(window.windowH))
    return "outside the " + WindowText(window);
  return "in the bars beside the picture, which take no touch";
}

}  // namespace

std::vector<PictureScreen> ReadPicture() {
  const draw::WindowMapping window = CurrentWindow();
  UIManager* manager = UIManager::HasLiveInstance() ? UIManager::Instance() : nullptr;
  std::vector<PictureScreen> out;
  for (const draw::DrawnScreen& drawn : draw::DrawnScreens(window.pictureW, window.pictureH)) {
    PictureScreen s;
    s.screen = drawn.screen;
    s.name = drawn.screen ? drawn.screen->name() : std::string();
    s.kind = ScreenKindOf(drawn.screen);
    // Only popups are looked up in the stack, and only while a manager is alive.
    if (s.kind == eScreenKind::Popup && manager) s.stacked = manager->Contains(drawn.screen->GetComponent<BaseUI<>>());
    s.box = window.PictureToWindow(drawn.box);

    // Controls in the order their first graphic was drawn; the box of a
    // control is its target graphic's when that was drawn, else what its
    // graphics cover together.
    std::map<Selectable*, size_t> indexOf;
    // targetBox and labels run parallel to s.buttons: index i means the same control in all three,
    // so they must grow together.
    std::vector<draw::FRect> targetBox;
    std::vector<std::vector<std::string>> labels;
    for (const draw::DrawnGraphic& g : drawn.graphics) {
      s.takesTouches |= g.graphic->raycastTarget;
      if (dynamic_cast<Text*>(g.graphic) && !g.text.empty()) s.texts.push_back(MaskAccountId(g.text));
      Selectable* control = ControlOf(g.graphic->gameObject(), drawn.screen);
      if (!control) continue;
      auto [it, added] = indexOf.try_emplace(control, s.buttons.size());
      if (added) {
        PictureButton b;
        b.control = control;
        b.kind = dynamic_cast<Toggle*>(control) ? "toggle" : "button";
        b.path = control->gameObject()->Path();
        b.interactable = control->interactable;
        s.buttons.push_back(b);
        targetBox.push_back({});
        labels.emplace_back();
      }
      const size_t i = it->second;
      s.buttons[i].box = Union(s.buttons[i].box, g.box);
      // A graphic on the control's own object counts as its target too, so several graphics can
      // add up to one target box.
      if (g.graphic == control->targetGraphic || g.graphic->gameObject() == control->gameObject())
        targetBox[i] = Union(targetBox[i], g.box);
      if (dynamic_cast<Text*>(g.graphic) && !g.text.empty()) labels[i].push_back(MaskAccountId(g.text));
    }
    for (size_t i = 0; i < s.buttons.size(); ++i) {
      PictureButton& b = s.buttons[i];
      // The target box replaces the union, so a label or icon hanging over the button's edge does
      // not shift the centre that is pressed.
      if (targetBox[i].w > 0 || targetBox[i].h > 0) b.box = targetBox[i];
      b.texts = std::move(labels[i]);
      for (const std::string& t : b.texts) b.label += (b.label.empty() ? "" : " ") + t;
      b.box = window.PictureToWindow(b.box);
      // Must follow the conversion above, since the press point is taken from a box in window
      // points.
      b.reachable = Reaches(window, PressPoint(Centre(b.box)), b.control);
    }
    for (const draw::DrawnText& t : drawn.texts)
      s.labels.push_back(PictureLabel{MaskAccountId(t.drawn), window.PictureToWindow(t.ink),
                                      window.PictureToWindow(t.rect), !t.fit.belowMinimum});
    out.push_back(std::move(s));
  }
  return out;
}

std::string TapPoint(Vec2 windowPoint) {
  const draw::WindowMapping window = CurrentWindow();
  const Vec2 p = PressPoint(windowPoint);
  if (!window.InPicture(p)) return "tap " + PointText(p) + " is " + OffPicture(window, p);
  const Vec2 q = window.WindowToPicture(p);
  if (!EventSystem::HandlerAt(q)) return "tap " + PointText(p) + " reaches " + Landing(q);
  PressAt(p);
  return {};
}

std::string TapLabel(const std::string& label) {
  const draw::WindowMapping window = CurrentWindow();
  const PictureButton* missed = nullptr;
  std::string drawnLabels;
  // Held in a variable because missed points into it and is read after the loop.
  const std::vector<PictureScreen> picture = ReadPicture();
  for (const PictureScreen& s : picture)
    for (const PictureButton& b : s.buttons) {
      if (!b.label.empty()) drawnLabels += (drawnLabels.empty() ? "\"" : ", \"") + b.label + "\" (" + s.name + ")";
      // A button drawn with the texts Play and x2 has the label Play x2, and any of the three
      // finds it.
      const bool matches = b.label == label || std::find(b.texts.begin(), b.texts.end(), label) != b.texts.end();
      if (!matches) continue;
      if (b.reachable) {
        PressAt(Centre(b.box));
        return {};
      }
      // A match that cannot be reached is only remembered, since a later one may still take the
      // tap; the first is kept for the message.
      if (!missed) missed = &b;
    }
  if (missed) {
    const std::string what = "\"" + label + "\" (" + missed->path + ")";
    if (!missed->interactable) return what + " is drawn but not interactable";
    const Vec2 at = PressPoint(Centre(missed->box));
    if (!window.InPicture(at)) return what + " is drawn at " + PointText(at) + ", " + OffPicture(window, at);
    return what + " is drawn at " + PointText(at) + " but a tap there reaches " + Landing(window.WindowToPicture(at));
  }
  return "no button labelled \"" + label + "\" is drawn" +
         (drawnLabels.empty() ? std::string(" (no button with a label is)") : "; drawn: " + drawnLabels);
}

std::string TapObject(const SceneObject& object) {
  const std::string path = object.Path();
  const draw::WindowMapping window = CurrentWindow();
  // The rectangle comes from the object itself, not from ReadPicture, so an object that is no
  // button can be tapped through the control above it.
  const draw::FRect box = window.PictureToWindow(draw::PictureRectOf(object));
  if (box.w <= 0 || box.h <= 0) return "\"" + path + "\" has no box on screen";
  const Vec2 at = PressPoint(Centre(box));
  if (!window.InPicture(at)) return "\"" + path + "\" is at " + PointText(at) + ", " + OffPicture(window, at);
  // The press must reach the object's own control: on it, or on an object
  // above it (a button's label or icon).
  const Vec2 q = window.WindowToPicture(at);
  const Component* handler = EventSystem::HandlerAt(q);
  bool own = false;
  // Climbs from the object through its ancestors until one is the handler's object. With no
  // handler, own stays false and Landing words the refusal.
  for (const SceneObject* o = &object; o && handler && !own; o = o->parent()) own = handler->gameObject() == o;
  if (!own) return "\"" + path + "\" is at " + PointText(at) + " but a tap there reaches " + Landing(q);
  PressAt(at);
  return {};
}

}  // namespace chroma::driver

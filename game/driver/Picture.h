#pragma once
// The drawn picture as the state line tells it, and taps on it.
//
// ReadPicture walks the scene as a renderer draws it (draw::DrawnScreens)
// and lists every screen that drew something, front first: its kind (a popup
// of the stack or a base screen, BaseScreen.h), whether it is stacked, its
// box, the texts it drew and the buttons and toggles whose graphics it drew,
// each with its box and whether a tap at the box's centre reaches it: the
// centre is on the picture and the pointer's own hit test
// (EventSystem::HandlerAt) finds it there. Boxes are in window points
// (Window.h).
//
// A tap presses and releases the pointer at a point, as a mouse click does
// (PressAt: at once headless, through the event queue of a real window): by
// a point of the window, by a button's label as drawn, or at the centre of
// an object's box. Each is checked against the picture now, so a tap that
// cannot reach its button fails the same way in either.
#include <string>
#include <vector>

#include "game/framework/BaseScreen.h"
#include "game/platform/Math.h"
#include "game/platform/draw/DrawList.h"

namespace chroma {
class Component;
class SceneObject;
}  // namespace chroma

namespace chroma::driver {

struct PictureButton {
  Component* control = nullptr;  // the Button or Toggle
  std::string kind;              // "button" or "toggle"
  std::vector<std::string> texts;  // its drawn texts, in draw order
  std::string label;               // the texts joined by spaces
  std::string path;
  draw::FRect box;
  bool interactable = true;
  bool reachable = false;  // a tap at the box's centre reaches this control
};

// A label as drawn: its text, the box its fitted lines' ink covers and its
// own rectangle, in window points, and whether it fitted at a legible size
// (draw/TextFit.h).
struct PictureLabel {
  std::string text;
  draw::FRect box;
  draw::FRect rect;
  bool fits = true;
};

struct PictureScreen {
  SceneObject* screen = nullptr;
  std::string name;
  eScreenKind kind = eScreenKind::Unmarked;
  bool stacked = false;
  bool takesTouches = false;  // one of its drawn graphics is a touch target
  draw::FRect box;
  std::vector<std::string> texts;  // drawn, in draw order
  std::vector<PictureLabel> labels;  // the same texts with their boxes
  std::vector<PictureButton> buttons;
};

// The screens drawn now, front first.
std::vector<PictureScreen> ReadPicture();

// Tap at a point of the window; an error text when the point is outside the
// window, in the bars, or a press there reaches no button, toggle or other
// control.
std::string TapPoint(Vec2 windowPoint);
// Tap at the centre of the frontmost reachable drawn control whose label,
// or one of its texts, is `label` exactly as drawn; an error text when no
// such control is drawn, or when a tap reaches none of those drawn (another
// screen covers it, its centre is off the picture, or it is not
// interactable).
std::string TapLabel(const std::string& label);
// Tap at the centre of the object's layout box; an error text when it has
// none, the centre is off the picture, or a press there reaches another
// control than the object's own (on it or above it).
std::string TapObject(const SceneObject& object);

}  // namespace chroma::driver

// The canvas's pointer and key events to the engine, as the desktop window
// does: one pointer at a time (the left mouse button or the first finger),
// in pixels of the picture's box; keys to the engine's key codes, typing to
// the focused input field. The page hidden, or the window losing the focus,
// is the phone's app in the background: the engine hears a pause.
#include <emscripten/html5.h>

#include <cstring>
#include <map>
#include <string>

#include "game/platform/Engine.h"
#include "game/platform/Input.h"
#include "game/platform/UI.h"
#include "game/platform/web/WebFrontEnd.h"

namespace chroma::web {

namespace {

InputField* FocusedField() {
  for (InputField* f : Engine::Get().FindObjectsOfType<InputField>())
    if (f->isFocused() && f->isActiveAndEnabled()) return f;
  return nullptr;
}

class Binding final : public InputBinding {
 public:
  Binding(std::string canvas, const Renderer& renderer) : canvas_(std::move(canvas)), renderer_(renderer) {
    const char* c = canvas_.c_str();
    emscripten_set_mousedown_callback(c, this, true, &Binding::Mouse);
    emscripten_set_mousemove_callback(c, this, true, &Binding::Mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Binding::Mouse);
    emscripten_set_touchstart_callback(c, this, true, &Binding::Touch);
    emscripten_set_touchmove_callback(c, this, true, &Binding::Touch);
    emscripten_set_touchend_callback(c, this, true, &Binding::Touch);
    emscripten_set_touchcancel_callback(c, this, true, &Binding::Touch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Binding::Key);
    emscripten_set_visibilitychange_callback(this, true, &Binding::Visibility);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Binding::Focus);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Binding::Focus);
  }
  ~Binding() override {
    const char* c = canvas_.c_str();
    emscripten_set_mousedown_callback(c, nullptr, true, nullptr);
    emscripten_set_mousemove_callback(c, nullptr, true, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_touchstart_callback(c, nullptr, true, nullptr);
    emscripten_set_touchmove_callback(c, nullptr, true, nullptr);
    emscripten_set_touchend_callback(c, nullptr, true, nullptr);
    emscripten_set_touchcancel_callback(c, nullptr, true, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
  }

 private:
  // CSS pixels of the canvas to pixels of the picture's box.
  Vec2 ToBox(double cssX, double cssY) const {
    double cssW = 1, cssH = 1;
    int w = 1, h = 1;
    emscripten_get_element_css_size(canvas_.c_str(), &cssW, &cssH);
    emscripten_get_canvas_element_size(canvas_.c_str(), &w, &h);
    const double sx = cssW > 0 ? w / cssW : 1, sy = cssH > 0 ? h / cssH : 1;
    return {static_cast<float>(cssX * sx - renderer_.originX()), static_cast<float>(cssY * sy - renderer_.originY())};
  }

  static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto& b = *static_cast<Binding*>(user);
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return false;
    if (b.fingerDown_) return true;
    // The release may come outside the canvas, from the window: its place
    // relative to the canvas comes from where the canvas was at the press.
    double x = e->targetX, y = e->targetY;
    if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
      x = e->clientX - b.canvasLeft_;
      y = e->clientY - b.canvasTop_;
    } else {
      b.canvasLeft_ = e->clientX - e->targetX;
      b.canvasTop_ = e->clientY - e->targetY;
    }
    switch (type) {
      case EMSCRIPTEN_EVENT_MOUSEDOWN:
        b.mouseDown_ = true;
        EventSystem::PointerDown(b.ToBox(x, y));
        return true;
      case EMSCRIPTEN_EVENT_MOUSEMOVE:
        if (b.mouseDown_) EventSystem::PointerMove(b.ToBox(x, y));
        return b.mouseDown_;
      case EMSCRIPTEN_EVENT_MOUSEUP:
        if (!b.mouseDown_) return false;
        b.mouseDown_ = false;
        EventSystem::PointerUp(b.ToBox(x, y));
        return true;
      default: return false;
    }
  }

  static EM_BOOL Touch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto& b = *static_cast<Binding*>(user);
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      const Vec2 p = b.ToBox(static_cast<double>(t.targetX), static_cast<double>(t.targetY));
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        if (b.fingerDown_ || b.mouseDown_) continue;
        b.fingerDown_ = true;
        b.finger_ = t.identifier;
        EventSystem::PointerDown(p);
      } else if (b.fingerDown_ && t.identifier == b.finger_) {
        if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
          EventSystem::PointerMove(p);
        } else {
          b.fingerDown_ = false;
          EventSystem::PointerUp(p);
        }
      }
    }
    // Consumed: no page scroll, no mouse events made up from the touch.
    return true;
  }

  static EM_BOOL Key(int, const EmscriptenKeyboardEvent* e, void*) {
    if (e->repeat) return false;
    const std::string key = e->key;
    if (InputField* field = FocusedField()) {
      if (key == "Backspace") {
        field->Backspace();
        return true;
      }
      if (key == "Enter") {
        field->Submit();
        return true;
      }
      if (key != "Escape") {
        // A printed character (one code point) is typed; other keys are not ours.
        // (A key's name, "Shift" or "ArrowLeft", is longer than one.)
        int codePoints = 0;
        for (unsigned char c : key) codePoints += (c & 0xc0) != 0x80;
        const bool printed = codePoints == 1 && !e->ctrlKey && !e->metaKey && !e->altKey;
        if (printed) field->Type(key);
        return printed;
      }
    }
    static const std::map<std::string, KeyCode> keys{
        {"Escape", KeyCode::Escape}, {" ", KeyCode::Space},        {"f", KeyCode::F},
        {"F", KeyCode::F},           {"Enter", KeyCode::Return},   {"ArrowLeft", KeyCode::Left},
        {"ArrowRight", KeyCode::Right}, {"ArrowUp", KeyCode::Up},  {"ArrowDown", KeyCode::Down},
        {"1", KeyCode::Alpha1},      {"2", KeyCode::Alpha2},       {"3", KeyCode::Alpha3},
    };
    auto it = keys.find(key);
    if (it == keys.end() || e->ctrlKey || e->metaKey || e->altKey) return false;
    Input::PressKey(it->second);
    return true;
  }

  static EM_BOOL Visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    Engine::Get().SetApplicationPause(e->hidden != 0);
    return false;
  }

  static EM_BOOL Focus(int type, const EmscriptenFocusEvent*, void*) {
    Engine::Get().SetApplicationPause(type == EMSCRIPTEN_EVENT_BLUR);
    return false;
  }

  std::string canvas_;
  const Renderer& renderer_;
  bool mouseDown_ = false, fingerDown_ = false;
  long finger_ = 0;
  double canvasLeft_ = 0, canvasTop_ = 0;
};

}  // namespace

std::unique_ptr<InputBinding> BindInput(const std::string& canvas, const Renderer& renderer) {
  return std::make_unique<Binding>(canvas, renderer);
}

}  // namespace chroma::web

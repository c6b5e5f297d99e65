// The canvas's pointer and key events to the engine, as the desktop window
// does: one pointer at a time (the left mouse button or the first finger),
// mapped from the canvas's CSS pixels to the picture through the renderer's
// mapping; keys to the engine's key codes. The page
// hidden, or the window losing the focus, is the phone's app in the
// background: the engine hears a pause.
//
// Typing goes through a hidden text box of the page, focused while an input
// field of the game has the focus: the browser's own text input then works
// as anywhere (input methods for Hangul, a phone's on-screen keyboard, which
// opens only when the box is focused in the tap itself). What it receives
// is queued for the next frame: text, a backspace, the Enter key.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "game/platform/Engine.h"
#include "game/platform/Input.h"
#include "game/platform/UI.h"
#include "game/platform/web/WebFrontEnd.h"

namespace chroma::web {

namespace {

EM_JS(void, chroma_text_box_focus, (int on), {
  let box = document.getElementById("chroma-text");
  if (!box) {
    box = document.createElement("input");
    box.id = "chroma-text";
    box.type = "text";
    box.autocomplete = "off";
    box.setAttribute("autocapitalize", "off");
    box.setAttribute("aria-label", "text");
    document.body.appendChild(box);
    Module.chromaTyped = [];
    box.addEventListener("beforeinput", (e) => {
      if (e.inputType === "insertText" && e.data) Module.chromaTyped.push(e.data);
      else if (e.inputType === "deleteContentBackward") Module.chromaTyped.push("\b");
      else if (e.inputType === "insertLineBreak") Module.chromaTyped.push("\n");
      else if (e.inputType === "insertCompositionText") return;
      e.preventDefault();
    });
    // One space stays in the box, so a phone's keyboard has something to
    // delete and reports its backspace.
    const reset = () => {
      box.value = " ";
      box.setSelectionRange(1, 1);
    };
    box.addEventListener("compositionend", (e) => {
      if (e.data) Module.chromaTyped.push(e.data);
      reset();
    });
    box.addEventListener("keydown", (e) => {
      if (e.isComposing) return;
      if (e.key === "Enter" || e.key === "Backspace") {
        Module.chromaTyped.push(e.key === "Enter" ? "\n" : "\b");
        e.preventDefault();
      }
    });
    box.addEventListener("focus", reset);
  }
  if (on) box.focus({preventScroll: true});
  else if (document.activeElement === box) box.blur();
});

// The next piece of typed text; empty when none is waiting.
EM_JS(char*, chroma_text_box_take, (), {
  const q = Module.chromaTyped;
  if (!q || q.length === 0) return 0;
  const text = q.shift();
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

InputField* FocusedField() {
  for (InputField* f : Engine::Get().FindObjectsOfType<InputField>())
    if (f->isFocused() && f->isActiveAndEnabled()) return f;
  return nullptr;
}

class Binding final : public InputBinding {
 public:
  void Pump() override {
    InputField* field = FocusedField();
    if ((field != nullptr) != textBox_) {
      textBox_ = field != nullptr;
      chroma_text_box_focus(textBox_ ? 1 : 0);
    }
    while (char* p = chroma_text_box_take()) {
      const std::string text(p);
      free(p);
      if (!field) continue;
      if (text == "\b") field->Backspace();
      else if (text == "\n") field->Submit();
      else field->Type(text);
      field = FocusedField();
    }
  }

  Binding(std::string canvas, const Renderer& renderer, InputOptions options)
      : canvas_(std::move(canvas)), renderer_(renderer), options_(options) {
    const char* c = canvas_.c_str();
    emscripten_set_mousedown_callback(c, this, true, &Binding::Mouse);
    emscripten_set_mousemove_callback(c, this, true, &Binding::Mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Binding::Mouse);
    emscripten_set_touchstart_callback(c, this, true, &Binding::Touch);
    emscripten_set_touchmove_callback(c, this, true, &Binding::Touch);
    emscripten_set_touchend_callback(c, this, true, &Binding::Touch);
    emscripten_set_touchcancel_callback(c, this, true, &Binding::Touch);
    if (!options_.keysAndFocus) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &Binding::Key);
    emscripten_set_visibilitychange_callback(this, true, &Binding::Visibility);
    // The window's own focus only: captured, the focus events of the page's
    // elements (the text box) would pause the game too.
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Binding::Focus);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Binding::Focus);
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
    if (!options_.keysAndFocus) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
  }

 private:
  // CSS pixels of the canvas to the picture's pixels: the engine's screen,
  // which a driven game keeps at the headless screen's size.
  Vec2 ToBox(double cssX, double cssY) const {
    const Engine& e = Engine::Get();
    return renderer_.mapping()
        .WithPictureSize(e.screenWidth, e.screenHeight)
        .WindowToPicture({static_cast<float>(cssX), static_cast<float>(cssY)});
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
        b.FocusTextBoxForTap();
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
          b.FocusTextBoxForTap();
        }
      }
    }
    // Consumed: no page scroll, no mouse events made up from the touch.
    return true;
  }

  // A tap that gave an input field the focus opens the text box in the
  // tap itself, the only moment a phone shows its keyboard for it.
  void FocusTextBoxForTap() {
    if (options_.keysAndFocus && !textBox_ && FocusedField()) {
      textBox_ = true;
      chroma_text_box_focus(1);
    }
  }

  static EM_BOOL Key(int, const EmscriptenKeyboardEvent* e, void*) {
    if (e->repeat) return false;
    const std::string key = e->key;
    // Typing is the text box's; only Escape stays the game's back key.
    if (FocusedField() && key != "Escape") return false;
    static const std::map<std::string, KeyCode> keys{
        {"Escape", KeyCode::Escape}, {" ", KeyCode::Space},
#ifdef CHROMA_DEBUG_KEYS
        // A step with the front tile's colour: debug builds only.
        {"f", KeyCode::F},           {"F", KeyCode::F},
#endif
        {"Enter", KeyCode::Return},  {"ArrowLeft", KeyCode::Left},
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
  InputOptions options_;
  bool mouseDown_ = false, fingerDown_ = false;
  bool textBox_ = false;
  long finger_ = 0;
  double canvasLeft_ = 0, canvasTop_ = 0;
};

}  // namespace

std::unique_ptr<InputBinding> BindInput(const std::string& canvas, const Renderer& renderer, InputOptions options) {
  return std::make_unique<Binding>(canvas, renderer, options);
}

}  // namespace chroma::web

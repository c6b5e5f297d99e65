#pragma once
// UI widgets on scene objects: layout rectangles, canvases with draw order,
// images, text labels, buttons, toggles, sliders, input fields, and the
// pointer event system that hit-tests them front to back.
//
// Layout units are those of the root canvas's reference size (1080 x 1920 by
// default), y up, origin at the lower-left corner of the root canvas.
#include <memory>
#include <string>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/Event.h"
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"

namespace chroma {

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // Stretch to fill the parent with optional insets.
  void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  // Rectangle in root-canvas units (includes the object's local position as an
  // extra offset, which tweens move).
  Rect WorldRect() const;
  Rect ParentRect() const;
  Vec2 size() const { return WorldRect().size(); }
};

// A canvas gives its subtree a draw order. A root canvas (no canvas above it)
// covers the screen; a nested one with overrideSorting draws at its own
// sortingOrder.
class Canvas : public Component {
 public:
  int sortingOrder = 0;
  bool overrideSorting = false;
  Vec2 referenceSize{1080, 1920};
  bool isRootCanvas() const;
  // The draw order that applies to the subtree.
  int EffectiveOrder() const;
  // Root canvas rectangle in its own units: the reference size, and on a
  // screen taller than it the screen's whole height at the reference width
  // (what is anchored to the top or the bottom goes to the screen's edge).
  Vec2 LayoutSize() const;
  Rect CanvasRect() const {
    const Vec2 size = LayoutSize();
    return Rect(0, 0, size.x, size.y);
  }
  // Scale from canvas units to screen pixels and the offset of the canvas's
  // lower-left corner on the screen (the canvas keeps its width, centred).
  float ScaleToScreen() const;
  Vec2 ScreenOffset() const;

  // Screens: what a root canvas holds, each shown and hidden as one (the
  // lobby, the HUD, a popup, an ad's overlay). The screen of an object is the
  // child of its root canvas it lies in (the root canvas for the canvas's own
  // graphics); null outside every canvas.
  static SceneObject* ScreenOf(SceneObject* o);
  // The shown children of every shown root canvas of the loaded scenes.
  static std::vector<SceneObject*> ShownScreens();
};

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  Canvas* canvas() const;
  // Pointer hit test at a point in root-canvas units.
  virtual bool HitTest(Vec2 canvasPoint) const;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;  // clamped to [0, 1] when drawn
  bool preserveAspect = false;
  // A touch on a pixel whose alpha is below this passes through (0: every
  // pixel of the rectangle takes touches).
  float alphaHitTestMinimumThreshold = 0;
  bool HitTest(Vec2 canvasPoint) const override;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// Rich-text label (basic colour/size tags in the text are the renderer's
// business); gradientPreset names a colour-gradient preset of the content.
class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  float fontSize = 48;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bold = false;
  std::string gradientPreset;
  Color outlineColor = Color::Clear();
};

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  // canvasPoint in root-canvas units.
  virtual void OnPointerDown(Vec2 /*canvasPoint*/) {}
  virtual void OnDrag(Vec2 /*canvasPoint*/) {}
  virtual void OnPointerUp(Vec2 /*canvasPoint*/) {}
  // Up over the same target the press started on.
  virtual void OnPointerClick(Vec2 /*canvasPoint*/) {}
};

class Selectable : public Component {
 public:
  bool interactable = true;
  Graphic* targetGraphic = nullptr;
};

class Button : public Selectable, public PointerHandler {
 public:
  Event<> onClick;
  // A press from the pointer or a driver.
  void Press();
  void OnPointerClick(Vec2) override { Press(); }
};

class ToggleGroup;

class Toggle : public Selectable, public PointerHandler {
 public:
  Event<bool> onValueChanged;
  ToggleGroup* group = nullptr;
  SceneObject* graphic = nullptr;  // the check mark, shown while on
  bool isOn() const { return isOn_; }
  void isOn(bool value);
  void SetIsOnWithoutNotify(bool value);
  void Press();  // flips (a group may refuse switching the last one off)
  void OnPointerClick(Vec2) override { Press(); }
  void OnEnable() override;
  void OnDestroy() override;

 private:
  void Set(bool value, bool notify);
  bool isOn_ = false;
};

class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  void Register(Toggle* t);
  void Unregister(Toggle* t);
  void NotifyOn(Toggle* t);
  bool AnyTogglesOn() const;
  const std::vector<Toggle*>& toggles() const { return toggles_; }

 private:
  std::vector<Toggle*> toggles_;
};

class Slider : public Selectable, public PointerHandler {
 public:
  float minValue = 0, maxValue = 1;
  Event<float> onValueChanged;
  Image* fillImage = nullptr;       // optional: shows the value as its fill
  RectTransform* handle = nullptr;  // optional
  float value() const { return value_; }
  void value(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void OnPointerDown(Vec2 p) override;
  void OnDrag(Vec2 p) override;

 private:
  void Set(float v, bool notify);
  void SetFromPoint(Vec2 p);
  float value_ = 0;
};

class InputField : public Selectable, public PointerHandler {
 public:
  int characterLimit = 0;  // in UTF-16 units; 0: no limit
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
  Text* textComponent = nullptr;
  Text* placeholder = nullptr;
  const std::string& text() const { return text_; }
  void text(const std::string& value);
  bool isFocused() const { return focused_; }
  void Focus() { focused_ = true; }
  // Typing: appends text (cut at characterLimit), Backspace, Submit.
  void Type(const std::string& utf8);
  void Backspace();
  void Submit();
  void OnPointerClick(Vec2) override { Focus(); }

 private:
  std::string text_;
  bool focused_ = false;
};

// Pointer input: press, drag and release at screen pixel positions (y down
// from the top, as windows report them), hit-tested front to back.
class EventSystem {
 public:
  static void PointerDown(Vec2 screenPixel);
  static void PointerMove(Vec2 screenPixel);
  static void PointerUp(Vec2 screenPixel);
  // The topmost graphic under a point in root-canvas units, or null.
  static Graphic* Raycast(Vec2 canvasPoint);
  // What a press at a screen pixel reaches: the pointer handler (a shown,
  // interactable button, toggle, slider, field, joystick) on the topmost
  // graphic there or above it, or null. `hit` (optional) gets that graphic,
  // also when it has no handler.
  static Component* HandlerAt(Vec2 screenPixel, Graphic** hit = nullptr);
  static Vec2 ScreenToCanvas(Vec2 screenPixel);
  static Vec2 CanvasToScreen(Vec2 canvasPoint);
  // Every shown graphic in draw order (back to front).
  static std::vector<Graphic*> DrawList();
};

}  // namespace chroma

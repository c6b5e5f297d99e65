#pragma once
// The on-screen joystick and the game's colour control built on it.
//
// Joystick: a touch area (the object's own rectangle) with a background
// circle and a handle inside it. A touch is measured from the background's
// centre in units of its radius; the handle follows it within handleRange.
// Offsets at or below deadZone read as no input, offsets beyond 1 are cut to
// the unit circle. Modes: Fixed (the background stays put), Floating (a press
// moves the background to the touch point and shows it; release hides it),
// Dynamic (as Floating, and the background follows a touch that moves more
// than moveThreshold away from its centre).
//
// VariableJoystick cuts the circle into three 120-degree sectors, one per
// colour index, and selects the sector under the touch.
#include <array>

#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma {

enum class JoystickType { Fixed, Floating, Dynamic };

class Joystick : public Component, public PointerHandler {
 public:
  RectTransform* background = nullptr;
  RectTransform* handle = nullptr;
  float handleRange = 1;
  float deadZone = 0;
  JoystickType joystickType = JoystickType::Fixed;
  float moveThreshold = 1;

  Vec2 Direction() const { return input_; }
  float Horizontal() const { return input_.x; }
  float Vertical() const { return input_.y; }
  bool isPressed() const { return pressed_; }

  void OnPointerDown(Vec2 canvasPoint) override;
  void OnDrag(Vec2 canvasPoint) override;
  void OnPointerUp(Vec2 canvasPoint) override;

  // The background's centre and radius in root-canvas units.
  Vec2 Center() const;
  float Radius() const;

  void Start() override;

 protected:
  // One input step: offset magnitude and direction (in radius units) before
  // the dead zone; the base applies the mode and the dead zone.
  virtual void HandleInput(float magnitude, Vec2 normalised, float radius);
  void SetMode(JoystickType type);

  Vec2 input_{0, 0};
  bool pressed_ = false;
};

class VariableJoystick : public Joystick {
 public:
  // Highlight of each colour index; each one's parent is the sector's base.
  std::array<Image*, 3> images{nullptr, nullptr, nullptr};
  SceneObject* selectObj = nullptr;
  // Colour-blind mode: the symbol of each sector's colour, drawn over the
  // sector; hidden while the mode is off.
  std::array<Image*, 3> symbols{nullptr, nullptr, nullptr};

  // Touches nearer the centre than this (in radius units) select nothing.
  static constexpr float SELECT_MIN = 0.1f;

  void Init();
  // Paints the sectors with the colours of the profile's colour set; the lit
  // sector stays lit.
  void PaintSectors();
  void OnPointerDown(Vec2 canvasPoint) override;
  void OnPointerUp(Vec2 canvasPoint) override;

  // The colour index of a direction angle (degrees clockwise from rightward).
  static int SectorOf(float angle);
  // Clockwise angle in [0, 360) from rightward to d (y up).
  static float AngleOf(Vec2 d);
  // The index of the lit highlight, -1 when none is shown.
  int litSector() const;
  // The colour-setting index of each sector's symbol, -1 where none is shown.
  std::array<int, 3> shownSymbols() const;
  // Lights the sector of a colour index picked without a touch (the keys).
  void ShowSelected(int index);

 protected:
  void HandleInput(float magnitude, Vec2 normalised, float radius) override;

 private:
  std::array<int, 3> symbolSettings_{-1, -1, -1};
};

}  // namespace chroma

/*
 * Turns touches into a direction and, for the colour wheel, into a colour choice. A press may
 * first move the background to the touch, then runs as a drag: OnDrag measures the offset in
 * radius units and passes it to the virtual HandleInput, which settles input_ before the handle is
 * placed from it. The wheel's override runs the base step, then lights a sector and reports it to
 * the GameManager. Release sets the input and the handle back to zero but leaves the lit sector.
 */
#include "game/run/VariableJoystick.h"

#include <cmath>

#include "game/data/ColorManager.h"
#include "game/framework/Show.h"
#include "game/run/GameManager.h"

namespace chroma {

namespace {
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
}  // namespace

Vec2 Joystick::Center() const {
  if (!background) return {};
  return background->WorldRect().center();
}

// Half the shorter side: a 200 by 160 background gives 80. The result is never zero or negative,
// because OnDrag divides by it.
float Joystick::Radius() const {
  if (!background) return 1;
  const Vec2 size = background->WorldRect().size();
  const float r = std::min(size.x, size.y) / 2;
  return r > 0 ? r : 1;
}

void Joystick::Start() { SetMode(joystickType); }

void Joystick::SetMode(JoystickType type) {
  joystickType = type;
  // In the other modes the background stays hidden until a press.
  if (background) Show(background, type == JoystickType::Fixed);
}

void Joystick::OnPointerDown(Vec2 p) {
  pressed_ = true;
  if (joystickType != JoystickType::Fixed && background) {
    // Background anchored at its parent's centre: its offset is the touch
    // point's offset from that centre.
    const Rect parentRect = background->ParentRect();
    background->anchoredPosition = p - parentRect.center();
    Show(background, true);
  }
  // The background has been moved by now, so in Floating and Dynamic mode a press starts with an
  // offset of about zero.
  OnDrag(p);
}

void Joystick::OnDrag(Vec2 p) {
  // Drags that did not begin with a press here are ignored.
  if (!pressed_) return;
  const float radius = Radius();
  const Vec2 offset = (p - Center()) / radius;
  // The raw offset goes in first; HandleInput only replaces it where the dead zone or the unit
  // circle applies.
  input_ = offset;
  HandleInput(offset.magnitude(), offset.normalized(), radius);
  // Uses the settled input, so the handle stays within radius * handleRange however far the touch
  // goes.
  if (handle) handle->anchoredPosition = input_ * radius * handleRange;
}

void Joystick::HandleInput(float magnitude, Vec2 normalised, float radius) {
  if (joystickType == JoystickType::Dynamic && magnitude > moveThreshold && background) {
    // Moves the background by just the excess: magnitude 1.5 with threshold 1 and radius 50 shifts
    // it 25 units towards the touch.
    const Vec2 difference = normalised * ((magnitude - moveThreshold) * radius);
    background->anchoredPosition = background->anchoredPosition + difference;
  }
  if (magnitude > deadZone) {
    if (magnitude > 1) input_ = normalised;
  } else {
    input_ = Vec2{0, 0};
  }
}

void Joystick::OnPointerUp(Vec2) {
  pressed_ = false;
  if (joystickType != JoystickType::Fixed) Show(background, false);
  input_ = Vec2{0, 0};
  if (handle) handle->anchoredPosition = Vec2{0, 0};
}

// Starts with sector 2 lit, without reporting a selection.
void VariableJoystick::Init() {
  for (Image* image : images) Show(image, false);
  PaintSectors();
  Show(images[2], true);
  Show(selectObj, false);
}

void VariableJoystick::PaintSectors() {
  const std::vector<int> set = ColorManager::CurrentColorSet();
  for (size_t i = 0; i < images.size(); ++i) {
    Image* image = images[i];
    if (!image) continue;
    // The colour set needs an entry for each sector that has an image.
    const ColorSetting& setting = ColorManager::Instance()->GetColorSetting(set[i]);
    const Color c = setting.joystickColor;
    image->color = c;
    if (SceneObject* parent = image->gameObject()->parent())
      if (auto* base = parent->GetComponent<Graphic>()) base->color = Color{c.r, c.g, c.b, base->color.a};
    const bool shown = ColorManager::showSymbols() && setting.symbol && symbols[i];
    // Records what is really drawn: -1 when the mode is off, the setting has no symbol or the
    // sector has no symbol image.
    symbolSettings_[i] = shown ? set[i] : -1;
    if (!symbols[i]) continue;
    if (shown) {
      symbols[i]->sprite = setting.symbol;
      symbols[i]->color = setting.symbolColor;
    }
    Show(symbols[i], shown);
  }
}

std::array<int, 3> VariableJoystick::shownSymbols() const { return symbolSettings_; }

void VariableJoystick::OnPointerDown(Vec2 p) {
  Joystick::OnPointerDown(p);
  Show(selectObj, true);
}

void VariableJoystick::OnPointerUp(Vec2 p) {
  Joystick::OnPointerUp(p);
  Show(selectObj, false);
}

float VariableJoystick::AngleOf(Vec2 d) {
  // The y is negated to make the angle grow clockwise: straight down gives 90, straight up gives
  // -90 and so 270.
  float a = std::atan2(-d.y, d.x) * kRadToDeg;
  if (a < 0) a += 360.0f;
  // Adding 360 to a tiny negative angle can round to exactly 360, which must read as 0.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

// Sector 1 is the lower right, sector 0 is centred on the left and sector 2 is the upper right.
// Each lower bound belongs to its sector: 120 gives 0, 240 gives 2.
int VariableJoystick::SectorOf(float a) {
  if (a >= 120.0f && a < 240.0f) return 0;
  if (a >= 0.0f && a < 120.0f) return 1;
  return 2;
}

void VariableJoystick::HandleInput(float magnitude, Vec2 normalised, float radius) {
  // Runs before the checks below, so the handle follows the touch even when nothing can be chosen.
  Joystick::HandleInput(magnitude, normalised, radius);
  if (magnitude < SELECT_MIN) return;
  // While the run waits (or a replay plays) the wheel chooses nothing.
  if (!GameManager::Instance()->AcceptsPlayerInput()) return;
  const float a = AngleOf(normalised);
  for (Image* image : images) Show(image, false);
  const int sector = SectorOf(a);
  Show(images[static_cast<size_t>(sector)], true);
  // Called for every accepted drag step, also when the sector has not changed.
  GameManager::Instance()->OnSelectIndex(sector);
  if (selectObj) selectObj->transform().localRotation = -55.0f - a;
}

// Changes the highlight only and does not report a selection; an index outside the wheel leaves
// the lit sector as it is.
void VariableJoystick::ShowSelected(int index) {
  if (index < 0 || index >= static_cast<int>(images.size())) return;
  for (Image* image : images) Show(image, false);
  Show(images[static_cast<size_t>(index)], true);
}

int VariableJoystick::litSector() const {
  for (size_t i = 0; i < images.size(); ++i)
    if (images[i] && images[i]->gameObject()->activeSelf()) return static_cast<int>(i);
  return -1;
}

}  // namespace chroma

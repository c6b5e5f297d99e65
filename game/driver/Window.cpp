#include "game/driver/Window.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "game/platform/Engine.h"

namespace chroma::driver {
namespace {
struct Size {
  int width, height;
};
std::optional<Size>& SetSize() {
  static std::optional<Size> size;
  return size;
}
}  // namespace

Vec2 HeadlessWindow::ToPicture(Vec2 p) const {
  return {p.x - static_cast<float>(picture.x), p.y - static_cast<float>(picture.y)};
}

Vec2 HeadlessWindow::ToWindow(Vec2 p) const {
  return {p.x + static_cast<float>(picture.x), p.y + static_cast<float>(picture.y)};
}

draw::FRect HeadlessWindow::ToWindow(draw::FRect box) const {
  return {box.x + static_cast<float>(picture.x), box.y + static_cast<float>(picture.y), box.w, box.h};
}

bool HeadlessWindow::InPicture(Vec2 p) const {
  const Vec2 q = ToPicture(p);
  return q.x >= 0 && q.y >= 0 && q.x < static_cast<float>(picture.w) && q.y < static_cast<float>(picture.h);
}

void SetWindowSize(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("window size " + std::to_string(width) + "x" + std::to_string(height) +
                                " is not positive");
  SetSize() = Size{width, height};
  const draw::IRect box = draw::LetterboxBox(width, height, kPortraitAspect);
  Engine::Get().screenWidth = box.w;
  Engine::Get().screenHeight = box.h;
}

void ClearWindowSize() { SetSize().reset(); }

HeadlessWindow CurrentWindow() {
  const Engine& e = Engine::Get();
  if (!SetSize()) return HeadlessWindow{e.screenWidth, e.screenHeight, draw::IRect{0, 0, e.screenWidth, e.screenHeight}};
  const Size s = *SetSize();
  return HeadlessWindow{s.width, s.height, draw::LetterboxBox(s.width, s.height, kPortraitAspect)};
}

}  // namespace chroma::driver

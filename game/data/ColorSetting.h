#pragma once
// Every colour one game colour needs: the joystick sector, the tile, the
// avatar and its face, the background gradient and the background particles.
// Authored with the game's content (see game/content/run/ColorTable.cpp).
#include <memory>
#include <string>

#include "game/platform/Assets.h"
#include "game/platform/Math.h"
#include "game/platform/World.h"

namespace chroma {

struct ColorSetting {
  Color joystickColor;
  Color tileColor;
  Gradient gradientColor;
  Color playerColor;
  Color playerFaceColor;
  Gradient particleColor;
  // Colour-blind mode: the colour's own shape, drawn on its tiles, its
  // joystick sector and its shop swatch, in symbolColor (chosen to stand out
  // from the colour itself).
  std::shared_ptr<Sprite> symbol;
  std::string symbolName;  // the shape's name: "disc", "triangle", ...
  Color symbolColor = Color::White();

  Color JoystickColor() const { return joystickColor; }
  Color TileColor() const { return tileColor; }
  const Gradient& GradientColor() const { return gradientColor; }
  Color PlayerColor() const { return playerColor; }
  Color PlayerFaceColor() const { return playerFaceColor; }
  const Gradient& ParticleColor() const { return particleColor; }
};

}  // namespace chroma

#pragma once
// Every colour one game colour needs: the joystick sector, the tile, the
// avatar and its face, the background gradient and the background particles.
// Authored with the game's content (see game/content/run/ColorTable.cpp).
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

  Color JoystickColor() const { return joystickColor; }
  Color TileColor() const { return tileColor; }
  const Gradient& GradientColor() const { return gradientColor; }
  Color PlayerColor() const { return playerColor; }
  Color PlayerFaceColor() const { return playerFaceColor; }
  const Gradient& ParticleColor() const { return particleColor; }
};

}  // namespace chroma

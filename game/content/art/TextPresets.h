#pragma once
// Colour-gradient presets for rich-text labels (Text::gradientPreset). A
// preset's keys run from the top of the glyphs (time 0) to their bottom
// (time 1); the label's own colour multiplies it.
//   "Score"       white to ice blue        "ScoreFever" yellow, orange, pink
//   "Gold"        pale yellow to amber     "Title"      pink to violet
//   "Cyan"        white to cyan            "Green"      mint to green
//   "Red"         pink to red              "White"      white to light grey
//   "Heart"       pink to red (heart)      "HeartUp"    white to pink (heart flash)
#include <string>
#include <string_view>
#include <vector>

#include "game/platform/World.h"

namespace chroma::content {

// The preset of that name, or null.
const Gradient* TextGradientPreset(std::string_view name);
std::vector<std::string> TextGradientPresetNames();

}  // namespace chroma::content

#pragma once
// The content's palette: every colour the scene and template builders use,
// named by its role, each written here once. The colour table of the run
// (run/ColorTable.cpp) and the generated art (art/) keep their own colours.
#include "game/platform/Math.h"

namespace chroma::content::palette {

// The same colour at another opacity.
constexpr Color WithAlpha(Color c, float alpha) {
  c.a = alpha;
  return c;
}

// Screens: panels, the accent and warm highlights, danger, texts.
inline constexpr Color Panel = Color::Hex(0x241d4a);
inline constexpr Color PanelLight = Color::Hex(0x332a66);
// Rows and wells set into a panel: the second row colour of a list, the
// player's own line, an input field.
inline constexpr Color PanelAlternate = Color::Hex(0x2b2359);
inline constexpr Color PanelDeep = Color::Hex(0x1b1538);
inline constexpr Color Field = Color::Hex(0x15102e);
inline constexpr Color Accent = Color::Hex(0x38c9ff);
// The accent as a fill behind light text (a chosen tab).
inline constexpr Color AccentDeep = Color::Hex(0x0070b0);
inline constexpr Color Warm = Color::Hex(0xffb23e);
inline constexpr Color Danger = Color::Hex(0xff5a7a);
inline constexpr Color Text = Color::Hex(0xf4f1ff);
inline constexpr Color TextDim = Color::Hex(0xb9b2e0);
// A label on a bright fill (the accent, bonus and coin buttons), where the
// light text would not reach a 4.5:1 contrast.
inline constexpr Color TextOnBright = Color::Hex(0x15102e);

// Backdrops behind a screen: the dim, the frosted tint over the blurred
// lobby and its vignette; the toast's panel.
inline constexpr Color Dim = Color(0, 0, 0, 0.62f);
inline constexpr Color BlurTint = Color::Hex(0x9a8fd6, 0.22f);
inline constexpr Color Vignette = Color(0.05f, 0.03f, 0.12f, 0.55f);
inline constexpr Color ToastPanel = Color(0.06f, 0.04f, 0.14f, 0.88f);

// The intro: its background and the glow behind the logo.
inline constexpr Color IntroBackground = Color::Hex(0x120e2a);
inline constexpr Color IntroGlow = Color::Hex(0x6b4cff, 0.45f);
// The reward confirmation: the shine behind the prize, the avatar's face.
inline constexpr Color RewardShine = Color::Hex(0xffe27a, 0.35f);
inline constexpr Color FaceInk = Color::Hex(0x1b1533);

// The run and the lobby: coin amounts, the fever colour (fever and start
// buttons, frames), the colour of a second chance or a bonus (ad and
// free-coin buttons, the run's resume), badges. Their panels are the
// screens' Panel.
inline constexpr Color Coin = Color::Hex(0xffd84a);
inline constexpr Color Fever = Color::Hex(0xff6ec7);
inline constexpr Color Bonus = Color::Hex(0x17693a);
inline constexpr Color Badge = Color::Hex(0xe8264a);
// The night behind the run: the colour the backgrounds fade to and the
// transition overlay.
inline constexpr Color Night = Color::Hex(0x1b1d2a);
// The HUD's gauges: their trough, the HP bar, the fever progress bar.
inline constexpr Color GaugeTrough = Color::Hex(0x11131c, 0.8f);
inline constexpr Color Hp = Color::Hex(0xff5a6e);
inline constexpr Color FeverProgress = Color::Hex(0x56b4e9);
// The HUD's band behind its top bar (HP, fever gauge, coins, pause): the
// column's tiles pass under it, never under the bars. Labels drawn straight
// over the column (the score, the fever caption) take the dark outline, so
// whatever tile is behind them they read at more than 4.5:1.
inline constexpr Color HudBand = Color::Hex(0x1b1d2a);
inline constexpr Color TextOutline = Color::Hex(0x14121f);
// The avatar's outline.
inline constexpr Color Shadow = Color(0, 0, 0, 0.35f);
// Fever tiles: a warm white that stands apart from every colour of the
// colour table.
inline constexpr Color FeverTile = Color::Hex(0xfff6e0);
// The colour-blind mode's symbols: dark ink on light colours, light ink on
// dark ones.
inline constexpr Color SymbolInkDark = Color::Hex(0x14121f);
inline constexpr Color SymbolInkLight = Color::Hex(0xffffff);

}  // namespace chroma::content::palette

#pragma once
// The screens' one style: type sizes, panel and button shapes, icon sizes
// and spacing, in canvas units (1080 x 1920, y up). Every scene and
// template builder takes its measures from here and its colours from the
// palette (Palette.h), so a popup of the run and a screen of the lobby
// look like one game. docs/style-sheet.md is the same sheet in words.
#include "game/content/ui/Palette.h"
#include "game/platform/Math.h"

namespace chroma::content::style {

// ---- type ----
// A popup's title, beside its icon: bold, in the "Gold" gradient.
inline constexpr float TitleSize = 64;
// The game's logo in the lobby and the intro: bold, in the "Title" gradient.
inline constexpr float LogoSize = 130;
// The big number of a popup (a score, a countdown).
inline constexpr float HeroNumberSize = 140;
// A number under its caption (best score, rank, coins).
inline constexpr float NumberSize = 64;
// A button's label: bold.
inline constexpr float ButtonLabelSize = 52;
// Body text of a panel.
inline constexpr float BodySize = 44;
// A caption over a number, a label under an icon, a price's detail: bold.
inline constexpr float CaptionSize = 36;
// Small print (a tooltip, a countdown on a badge).
inline constexpr float SmallSize = 32;
// A label's box is this many times its font size tall.
inline constexpr float LineHeight = 1.4f;

// ---- panels ----
// Popups sit on the sliced "PopupPanel" in palette::Panel; rows and wells set
// into them on "PanelSmall" in palette::PanelLight or PanelAlternate.
inline constexpr float PanelWidth = 880;
// From a panel's edge to its content.
inline constexpr float PanelPadding = 60;
// The title's centre below the panel's top edge.
inline constexpr float TitleInset = 90;
// The close button's centre from the panel's upper-right corner.
inline constexpr float CloseInset = 70;

// ---- buttons ----
// Buttons are rounded rectangles: the raised "Button" sprite (corner radius
// 46 of 128 texture pixels) with a bold label; icon buttons are circles
// ("ButtonCircle").
// The raised face's centre above the box's, as a share of its height: where
// a button's label and mark sit.
inline constexpr float ButtonFaceLift = 0.05f;
// The one main action of a panel.
inline constexpr Vec2 ButtonWide{520, 140};
// Two buttons side by side (yes / no, coins / ad).
inline constexpr Vec2 ButtonPair{340, 140};
// From the panel's centre line to the centre of each button of a pair.
inline constexpr float PairOffset = 190;
// Round icon buttons: a close button, the lobby's menu.
inline constexpr float IconButtonSize = 120;
inline constexpr float MenuButtonSize = 150;
// The lobby's start button.
inline constexpr Vec2 StartButton{560, 200};

// ---- icons ----
// A title's icon, a menu button's glyph.
inline constexpr float IconLarge = 96;
// The coin or ad mark on a button, a row's icon.
inline constexpr float IconMedium = 72;
// The coin before a price in a cell, the flag of a row.
inline constexpr float IconSmall = 56;

// ---- spacing ----
// Between a line and the next (a caption and its number, two rows).
inline constexpr float Gap = 30;
// Between blocks of a panel (the numbers and the buttons).
inline constexpr float Section = 60;
// From the screen's edge to what sits along it (the lobby's top bar, its
// side menus).
inline constexpr float ScreenMargin = 30;

// ---- states ----
// A price the player cannot pay yet, an offer not ready: the same colours at
// this opacity.
inline constexpr float DimmedAlpha = 0.45f;

}  // namespace chroma::content::style

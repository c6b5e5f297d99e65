#pragma once
// The screens of the picture and the popup stack, kept in agreement.
//
// A screen is what a root canvas holds (Canvas::ScreenOf): a popup (a BaseUI
// screen, shown only by its Open and hidden by its Close) or one of the few
// base screens that are not popups and are never stacked, shown and hidden
// directly by their owners:
//   - the lobby (LobbyUI) and the run's HUD (GameUI),
//   - the curtain of the lobby-run transition (ChangedUI),
//   - the toast,
//   - the intro scene's logo,
// each marked with a BaseScreen component by the content, and
//   - the ad network's overlays (HouseAdView), which draw above every screen.
// CheckShownScreens holds the rule: every shown popup is on the stack, every
// stacked one is shown, and nothing else is shown on a root canvas.
#include <string>

#include "game/platform/SceneObject.h"

namespace chroma {

class BaseScreen : public Component {};

enum class eScreenKind {
  Popup,     // a BaseUI screen
  Base,      // BaseScreen or an ad overlay
  Unmarked,  // neither: a mistake of the content
};

eScreenKind ScreenKindOf(const SceneObject* screen);
const char* ScreenKindName(eScreenKind kind);

// What is wrong with the shown screens and the popup stack now, one fault per
// line; empty when they agree. The engine's frame check of the test harness
// and the headless driver.
std::string CheckShownScreens();

}  // namespace chroma

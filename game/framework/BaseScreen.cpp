/*
 * Sorts screens by their components and cross-checks the root canvases against the popup stack in
 * both directions. The first pass looks for shown screens that should not be there, the second for
 * stacked popups that are not visible; both add to one text.
 */
#include "game/framework/BaseScreen.h"

#include "game/framework/BaseUI.h"
#include "game/framework/UIManager.h"
#include "game/platform/HouseAdView.h"
#include "game/platform/UI.h"

namespace chroma {

eScreenKind ScreenKindOf(const SceneObject* screen) {
  if (!screen) return eScreenKind::Unmarked;
  // Tested first, so an object that also carries a BaseScreen counts as a popup and must be
  // stacked.
  if (screen->GetComponent<BaseUI<>>()) return eScreenKind::Popup;
  if (screen->GetComponent<BaseScreen>() || screen->GetComponent<HouseAdView>()) return eScreenKind::Base;
  return eScreenKind::Unmarked;
}

const char* ScreenKindName(eScreenKind kind) {
  switch (kind) {
    case eScreenKind::Popup: return "popup";
    case eScreenKind::Base: return "base";
    case eScreenKind::Unmarked: return "unmarked";
  }
  return "unmarked";
}

std::string CheckShownScreens() {
  std::string faults;
  // The newline goes before every fault but the first: two faults give "a\nb", with no trailing
  // break.
  auto fault = [&faults](const std::string& line) {
    if (!faults.empty()) faults += "\n";
    faults += line;
  };
  // With no live manager, any shown popup is a fault and the stack pass is skipped.
  UIManager* manager = UIManager::HasLiveInstance() ? UIManager::Instance() : nullptr;
  for (SceneObject* screen : Canvas::ShownScreens()) {
    switch (ScreenKindOf(screen)) {
      case eScreenKind::Popup:
        if (!manager || !manager->Contains(screen->GetComponent<BaseUI<>>()))
          fault(screen->Path() + " is shown but not on the popup stack (a screen shows only through its Open)");
        break;
      case eScreenKind::Base:
        break;
      case eScreenKind::Unmarked:
        fault(screen->Path() + " is shown on a root canvas but is neither a popup nor a base screen");
        break;
    }
  }
  if (manager)
    for (const auto& entry : manager->popupStack)
      if (BaseUI<>* s = entry.get(); s && !s->gameObject()->activeInHierarchy())
        fault(s->gameObject()->Path() + " is on the popup stack but hidden");
  return faults;
}

}  // namespace chroma

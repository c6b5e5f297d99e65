// The screens' calls (alerts, the tutorial, toasts, the popup stack) and
// their parts of the state line: screens, popups, toast and alert.
#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/BaseUI.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/Toast.h"
#include "game/framework/UIManager.h"
#include "game/platform/Engine.h"
#include "game/screens/TutorialPopup.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

// The argument is read before Guarded starts, so a missing or non-string value throws from here
// and no alert is opened. Only failures while opening become error text.
std::string OpenOneButton(const json& args, json&) {
  const std::string text = args.at(0).get<std::string>();
  return Guarded([text] { AlertPopup::Instance()->OpenOneButton(text, nullptr); });
}

// Reads its argument the same way, but runs without Guarded, so an exception passes through to the
// caller.
std::string OnEventToast(const json& args, json&) {
  GameEventManager::Instance()->OnEventToast(args.at(0).get<std::string>());
  return {};
}

// The shown screens of the stack, bottom first.
void ScreensState(json& out) {
  // Set before the manager check, so a missing manager gives [] and not null.
  out = json::array();
  if (!UIManager::HasLiveInstance()) return;
  for (const auto& h : UIManager::Instance()->popupStack)
    if (BaseUI<>* s = h.get(); s && s->gameObject()->activeSelf()) out.push_back(s->ScreenName());
}

// The whole stack with draw orders.
void PopupsState(json& out) {
  // Unlike ScreensState, hidden screens stay in the list with `shown` false. Empty stack entries
  // are skipped, and a screen without a canvas reports order 0.
  out = json::array();
  if (!UIManager::HasLiveInstance()) return;
  for (const auto& entry : UIManager::Instance()->popupStack) {
    BaseUI<>* screen = entry.get();
    if (!screen) continue;
    out.push_back({{"class", screen->ScreenName()},
                   {"order", screen->canvas() ? screen->canvas()->sortingOrder : 0},
                   {"shown", screen->gameObject()->activeSelf()}});
  }
}

// The alert while it is shown: its message and the captions of its shown
// buttons (no: null when only yes is shown).
void AlertState(json& out) {
  if (!AlertPopup::HasInstance() || !Shown(AlertPopup::Instance())) {
    out = nullptr;
    return;
  }
  AlertPopup* alert = AlertPopup::Instance();
  auto caption = [](const Text* t) { return t ? json(t->text) : json(nullptr); };
  const Text* no = alert->objNo ? alert->objNo->GetComponentInChildren<Text>() : nullptr;
  out = {{"text", caption(alert->textBody)},
         {"yes", caption(alert->textYes)},
         {"no", Shown(alert->objNo) ? caption(no) : json(nullptr)}};
}

// Null means no Toast object was found, which stays distinct from a toast whose last message is
// empty.
void ToastState(json& out) {
  Toast* toast = Engine::Get().FindObjectOfType<Toast>();
  out = toast ? json(toast->lastMessage()) : json(nullptr);
}

}  // namespace

void AddScreenRows(Registry& registry) {
  registry.AddCalls({
      {"AlertPopup.OpenOneButton", OpenOneButton},
      GuardedCall("TutorialPopup.Open", [] { TutorialPopup::Instance()->Open(); }),
      {"GameEventManager.OnEventToast", OnEventToast},
      GuardedCall("UIManager.OnEventSceneChanged", [] { UIManager::Instance()->OnEventSceneChanged(); }),
  });
  registry.AddStates({
      {"screens", ScreensState},
      {"popups", PopupsState},
      {"toast", ToastState},
      {"alert", AlertState},
  });
}

}  // namespace chroma::driver

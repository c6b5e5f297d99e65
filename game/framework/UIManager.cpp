#include "game/framework/UIManager.h"

#include <algorithm>

#include "game/framework/BaseUI.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Input.h"

namespace chroma {

void UIManager::Awake() {
  if (!KeepAsPersistentSingleton()) return;
}

void UIManager::PruneDead() {
  std::erase_if(popupStack, [](const Handle<BaseUI<>>& h) { return h.get() == nullptr; });
}

BaseUI<>* UIManager::Top() const {
  for (auto it = popupStack.rbegin(); it != popupStack.rend(); ++it)
    if (BaseUI<>* live = it->get()) return live;
  return nullptr;
}

bool UIManager::Contains(const BaseUI<>* baseUI) const {
  if (!baseUI) return false;
  return std::any_of(popupStack.begin(), popupStack.end(),
                     [baseUI](const Handle<BaseUI<>>& h) { return h.get() == baseUI; });
}

void UIManager::PushUI(BaseUI<>* baseUI) {
  if (!baseUI) return;
  PruneDead();
  if (Contains(baseUI)) return;
  // A screen closed out of turn leaves a gap: the new top still draws above
  // the one below it.
  int order = 2 * static_cast<int>(popupStack.size() + 1);
  if (BaseUI<>* below = Top(); below && below->canvas()) order = std::max(order, below->canvas()->sortingOrder + 2);
  popupStack.emplace_back(baseUI);
  if (Canvas* c = baseUI->canvas()) c->sortingOrder = order;
}

// Takes the screen's own entry off, wherever it is: the screens above one
// closed out of turn stay open, shown and stacked.
void UIManager::PopUI(BaseUI<>* baseUI) {
  PruneDead();
  std::erase_if(popupStack, [baseUI](const Handle<BaseUI<>>& h) { return h.get() == baseUI; });
}

void UIManager::OnEventSceneChanged() {
  PruneDead();
  while (!popupStack.empty()) {
    const size_t before = popupStack.size();
    if (BaseUI<>* top = popupStack.back().get()) top->ForceClose();
    // ForceClose pops one entry; never loop on an entry it could not take.
    if (popupStack.size() == before) popupStack.pop_back();
    PruneDead();
  }
}

void UIManager::Update() {
  // An ad on screen takes the back key before any screen it covers.
  if (Input::GetKeyDown(KeyCode::Escape) && !AdNetwork::Get().OnBackKey()) OnBackKey();
}

void UIManager::OnBackKey() {
  PruneDead();
  if (popupStack.empty()) {
    if (onBackWithNoScreen) onBackWithNoScreen();
    return;
  }
  BaseUI<>* top = Top();
  if (top && top->isEscpaeClose) top->Close();
}

}  // namespace chroma

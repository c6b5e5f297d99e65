#pragma once
// The popup stack. Every open screen is on it, newest on top, and nothing
// else: a screen is shown only by its Open and leaves the stack when it
// closes, in turn or not. A newly stacked screen draws at twice the stack
// size, and always above the screen below it. The back key
// closes the top screen (when it allows that), or, with nothing open, offers to
// quit in the lobby and pauses during a run. A scene change force-closes every
// stacked screen first.
//
// Screens are created on first use from the template "UI/<ClassName>" under
// the object tagged "MainCanvas" (see BaseUI<T>::Instance).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/framework/ResourceManager.h"
#include "game/framework/Singleton.h"
#include "game/platform/Assets.h"
#include "game/platform/Engine.h"
#include "game/platform/SceneObject.h"

namespace chroma {

// BaseUI<> (BaseUI<void>) is the non-generic base of every screen; BaseUI<T>
// is the per-class base with the instance slot. Both live in BaseUI.h.
template <typename T = void>
class BaseUI;

// A reference the code needs is not there (no main canvas, no template).
class MissingReferenceException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UIManager : public MonoSingleton<UIManager> {
 public:
  static constexpr const char* MAIN_CANVAS_TAG = "MainCanvas";
  static constexpr const char* UI_PATH = "UI/";

  // Backdrop templates copied into Dim / Blur / DimBlur screens.
  std::shared_ptr<Template> dimObject;
  std::shared_ptr<Template> blurObject;
  // Bottom = first opened, back() = top.
  std::vector<Handle<BaseUI<>>> popupStack;

  // The back key with no screen open: the layer that knows where the player
  // is (lobby or run) answers it, offering to quit or pausing the run. The
  // content wires it; unset, the key does nothing then.
  static inline std::function<void()> onBackWithNoScreen;

  void Awake() override;
  void Update() override;

  void PushUI(BaseUI<>* baseUI);
  void PopUI(BaseUI<>* baseUI);
  bool CheckPopup() const { return popupStack.empty(); }
  void OnEventSceneChanged();

  // The top screen, or null with an empty stack.
  BaseUI<>* Top() const;
  bool Contains(const BaseUI<>* baseUI) const;

  template <typename T>
  std::shared_ptr<Template> GetPrefab() {
    const std::string path = UI_PATH + SimpleTypeName(typeid(T));
    std::shared_ptr<Template> prefab = ResourceManager::Instance()->LoadAsset<Template>(path);
    if (!prefab) throw MissingReferenceException("screen template not found: " + path);
    return prefab;
  }

  template <typename T>
  T* CreateInstance() {
    SceneObject* mainCanvas = Engine::Get().FindWithTag(MAIN_CANVAS_TAG);
    if (!mainCanvas) throw MissingReferenceException("MainCanvas not found");
    std::shared_ptr<Template> prefab = GetPrefab<T>();
    // Hidden until its Open, with its creation step done.
    SceneObject* copy = Engine::Get().InstantiateHidden(*prefab, mainCanvas);
    T* screen = copy ? copy->GetComponent<T>() : nullptr;
    if (!screen) throw MissingReferenceException("screen template has no " + SimpleTypeName(typeid(T)) + " component");
    return screen;
  }

 private:
  void OnBackKey();
  // Drops entries whose screens were destroyed with their scene.
  void PruneDead();
};

}  // namespace chroma

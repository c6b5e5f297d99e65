#pragma once
// The screen base. Every popup of the game derives from BaseUI<T> (T: the
// screen class itself); BaseUI<> is the common part the popup stack holds.
//
// A screen is created on first use of BaseUI<T>::Instance() as a copy of the
// template "UI/<T>" under the main canvas. The copy is hidden, whatever the
// template stores: a screen is shown only by its Open, so every shown screen
// is on the popup stack (CheckShownScreens, BaseScreen.h). The copy's creation
// step (Awake) runs at once all the same: it names the object, takes its
// canvas and builds its backdrop, which the first Open needs. Open stacks the
// screen (draw order from the stack), shows it, initialises it the first
// time, and lays it out above the banner when asked; Close() takes it off the
// stack and hides it. Closing never destroys a screen: it stays a hidden child
// of the main canvas until its scene goes.
//
// Sounds: the first opening sounds from Initialize, later openings of a
// hidden screen from Open; opening a shown screen is silent; closing sounds
// only when the screen was shown.
#include <functional>
#include <string>
#include <typeinfo>

#include "game/framework/SoundManager.h"
#include "game/framework/UIManager.h"
#include "game/platform/Handle.h"
#include "game/platform/Localization.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma {

enum class eBackGroundType { None = 0, Dim = 1, Blur = 2, DimBlur = 3 };

template <>
class BaseUI<void> : public Component {
 public:
  Canvas* canvas() const { return _canvas.get(); }
  void canvas(Canvas* value) { _canvas = Handle<Canvas>(value); }

  Button* ButtonClose = nullptr;
  SceneObject* backGround = nullptr;
  eBackGroundType backGroundType = eBackGroundType::None;
  bool isEscpaeClose = true;
  bool isBannerMode = false;
  bool isInit = false;
  RectTransform* rectTransform = nullptr;
  eSoundType openSound = eSoundType::PopupOn;
  eSoundType closeSound = eSoundType::PopupClose;

  virtual void Initialize();
  virtual void Open();
  virtual void Close();
  // The base Close steps, whatever the screen's own Close does.
  virtual void ForceClose();

  // The simple class name of the screen ("AlertPopup").
  virtual std::string ScreenName() const = 0;

  // The height the banner ad takes at the bottom of the screen, 0 while it is
  // hidden; banner-mode screens are laid out above it. The ad layer answers
  // it (wired by the content); unset, no banner is assumed.
  static inline std::function<float()> bannerInset;

 protected:
  // Creation step shared by every BaseUI<T>: name, canvas, backdrop.
  void SetUpCreatedScreen(const std::string& className);
  void ApplyBannerLayout();
  void PlaySound(eSoundType type);

 private:
  void BaseClose();
  Handle<Canvas> _canvas;
};

template <typename T>
class BaseUI : public BaseUI<void> {
 public:
  // The live screen of class T; created under the main canvas when there is
  // none (throws MissingReferenceException without a main canvas/template).
  static T* Instance() {
    if (T* live = _instance.get()) return live;
    T* created = UIManager::Instance()->CreateInstance<T>();
    if (!_instance.get()) _instance = Handle<T>(created);
    return _instance.get();
  }
  // True when a live screen exists (no creation).
  static bool HasInstance() { return _instance.get() != nullptr; }

  std::string ScreenName() const override { return SimpleTypeName(typeid(T)); }

  // Creation step.
  void Awake() override {
    localizeListener_ = Localization::Get().SubscribeLanguageChanged([this] { OnLocalizeEvent(); });
    _instance = Handle<T>(static_cast<T*>(this));
    SetUpCreatedScreen(SimpleTypeName(typeid(T)));
  }
  // Destruction step.
  void OnDestroy() override {
    if (localizeListener_) Localization::Get().UnsubscribeLanguageChanged(localizeListener_);
    localizeListener_ = 0;
    if (_instance.get() == static_cast<T*>(this)) _instance.reset();
  }
  // Shown and hidden hooks.
  void OnEnable() override {}
  void OnDisable() override {}
  virtual void OnLocalizeEvent() {}
  virtual void CheckUI() {}

 protected:
  static inline Handle<T> _instance;

 private:
  ILocalization::ListenerId localizeListener_ = 0;
};

}  // namespace chroma

#include "game/framework/BaseUI.h"

#include "game/framework/ExtendMethod.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"

namespace chroma {

void BaseUI<void>::SetUpCreatedScreen(const std::string& className) {
  gameObject()->name(className);
  canvas(GetComponent<Canvas>());

  UIManager* manager = UIManager::Instance();
  // Each backdrop goes to the first place among the screen's children, so the
  // one added last is drawn first.
  auto addBackdrop = [this](const std::shared_ptr<Template>& backdrop, const char* which) {
    if (!backdrop) {
      Debug::LogError(std::string("UIManager has no ") + which + " backdrop template; " + gameObject()->name() +
                      " opens without it");
      return;
    }
    SceneObject* copy = Engine::Get().Instantiate(*backdrop, gameObject());
    if (copy) copy->SetAsFirstSibling();
  };
  switch (backGroundType) {
    case eBackGroundType::Dim:
      addBackdrop(manager->dimObject, "dim");
      break;
    case eBackGroundType::Blur:
      addBackdrop(manager->blurObject, "blur");
      break;
    case eBackGroundType::DimBlur:
      addBackdrop(manager->blurObject, "blur");
      // Added after the blur, so the dim lies first and is drawn beneath it.
      addBackdrop(manager->dimObject, "dim");
      break;
    case eBackGroundType::None:
      break;
  }
}

void BaseUI<void>::Initialize() {
  // Keeps later opens from adding the close listener a second time.
  isInit = true;
  rectTransform = GetComponent<RectTransform>();
  if (ButtonClose) ButtonClose->onClick.AddListener([this] { Close(); });
  PlaySound(openSound);
}

void BaseUI<void>::Open() {
  const bool wasShown = gameObject()->activeSelf();
  UIManager::Instance()->PushUI(this);
  ExtendMethod::SetActive(gameObject(), true);
  // The first time after showing: a screen's objects below its root wake
  // when it is first shown, and Initialize sets them up.
  if (!isInit)
    Initialize();
  else if (!wasShown)
    PlaySound(openSound);
  if (isBannerMode) ApplyBannerLayout();
}

void BaseUI<void>::Close() { BaseClose(); }

void BaseUI<void>::ForceClose() { BaseClose(); }

void BaseUI<void>::BaseClose() {
  UIManager::Instance()->PopUI(this);
  if (gameObject()->activeSelf()) PlaySound(closeSound);
  ExtendMethod::SetActive(gameObject(), false);
}

void BaseUI<void>::ApplyBannerLayout() {
  RectTransform* rect = rectTransform ? rectTransform : GetComponent<RectTransform>();
  if (!rect) return;
  // The network reports pixels; they are used as layout units unchanged.
  const float h = bannerInset ? bannerInset() : 0.0f;
  if (h <= 0.0f) {
    rect->anchoredPosition = Vec2{0, 0};
    rect->sizeDelta = Vec2{0, 0};
    return;
  }
  // With stretched anchors and a centred pivot, an inset of 100 makes the screen 100 shorter and
  // moves its centre up by 50, so the top edge stays and the bottom rises by 100.
  rect->anchoredPosition = Vec2{0, h * 0.5f};
  rect->sizeDelta = Vec2{0, -h};
}

void BaseUI<void>::PlaySound(eSoundType type) {
  if (type == eSoundType::None) return;
  SoundManager::Instance()->SetSound(type);
}

}  // namespace chroma

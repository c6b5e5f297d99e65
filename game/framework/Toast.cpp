/*
 * Two components work through the container's active state: Toast switches it off and on for each
 * message, which restarts ToastFade's clock, and ToastFade hides it when the time is up. Toast
 * keeps the last message with its language, so that one still on screen can be translated.
 */
#include "game/framework/Toast.h"

#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Time.h"

namespace chroma {

void Toast::Awake() {
  GameEventManager::Instance()->EventToast.Subscribe(this, &Toast::OnEventToast);
  languageListener_ = Localization::Get().SubscribeLanguageChanged([this] { OnLanguageChanged(); });
}

void Toast::OnDestroy() {
  GameEventManager::Instance()->EventToast.Unsubscribe(this, &Toast::OnEventToast);
  if (languageListener_) Localization::Get().UnsubscribeLanguageChanged(languageListener_);
  languageListener_ = 0;
}

void Toast::OnEventToast(const std::string& value) {
  // Hiding first makes the next activation a real change, so ToastFade::OnEnable runs again for a
  // message that replaces a visible one.
  if (container && container->activeSelf()) ExtendMethod::SetActive(container, false);
  ExtendMethod::SetActive(container, true);
  ExtendMethod::SetText(text, value);
  Fit(value);
  lastMessage_ = value;
  lastLanguage_ = Localization::Get().CurrentLanguage();
}

void Toast::OnLanguageChanged() {
  if (!container || !container->activeSelf()) return;
  ILocalization& loc = Localization::Get();
  // The old language is needed here, so lastLanguage_ is updated only afterwards.
  lastMessage_ = loc.Retranslate(lastMessage_, lastLanguage_);
  lastLanguage_ = loc.CurrentLanguage();
  ExtendMethod::SetText(text, lastMessage_);
  Fit(lastMessage_);
}

void Toast::Fit(const std::string& value) {
  if (!sizeFor) return;
  const Vec2 size = sizeFor(value);
  if (auto* rt = GetComponent<RectTransform>()) rt->sizeDelta = size;
}

void ToastFade::OnEnable() {
  elapsed_ = 0;
  ApplyAlpha(1);
}

void ToastFade::Update() {
  elapsed_ += Time::unscaledDeltaTime();
  if (elapsed_ <= holdSeconds) return;
  // With the defaults, 1.75 s elapsed gives t = 0.5 and alpha 0.5; a fade time of zero gives t = 1
  // without dividing.
  const float t = fadeSeconds > 0 ? (elapsed_ - holdSeconds) / fadeSeconds : 1.0f;
  if (t >= 1) {
    ApplyAlpha(1);
    gameObject()->SetActive(false);
    return;
  }
  ApplyAlpha(1 - t);
}

// Every graphic under the container keeps its own colour; only alpha moves.
void ToastFade::ApplyAlpha(float alpha) {
  for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>(true)) {
    Color c = g->color;
    c.a = alpha;
    g->color = c;
  }
}

}  // namespace chroma

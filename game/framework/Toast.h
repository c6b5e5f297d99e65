#pragma once
// The one-line message any part of the game shows by raising EventToast with
// finished text. Only the newest message is visible: a new one restarts the
// container's show-and-fade from the beginning. A message still on screen
// when the language changes is shown again in the new language, when it is
// the text of a term.
#include <functional>
#include <string>

#include "game/platform/Localization.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma {

class Toast : public Component {
 public:
  SceneObject* container = nullptr;
  Text* text = nullptr;
  // The size the toast takes for a message (the content's measure of its
  // text with the panel's margins); the toast keeps its size without one.
  std::function<Vec2(const std::string&)> sizeFor;

  void Awake() override;
  void OnDestroy() override;
  void OnEventToast(const std::string& value);
  void OnLanguageChanged();

  // The last message shown (state for the driver and tests).
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  void Fit(const std::string& value);
  std::string lastMessage_;
  std::string lastLanguage_;
  ILocalization::ListenerId languageListener_ = 0;
};

// The container's show-and-fade: shown at full opacity for holdSeconds, then
// faded out over fadeSeconds (real time) and hidden. It restarts each time the
// container is shown.
class ToastFade : public Component {
 public:
  float holdSeconds = 1.5f;
  float fadeSeconds = 0.5f;
  void OnEnable() override;
  float elapsed() const { return elapsed_; }
  void Update() override;

 private:
  void ApplyAlpha(float alpha);
  float elapsed_ = 0;
};

}  // namespace chroma

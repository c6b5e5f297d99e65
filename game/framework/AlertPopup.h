#pragma once
// The game's message box: a text with one button (yes) or two (yes, no). A
// button runs its callback, then closes the alert. With no "no" callback the
// no button simply closes it.
#include <functional>
#include <string>

#include "game/framework/BaseUI.h"

namespace chroma {

class AlertPopup : public BaseUI<AlertPopup> {
 public:
  Text* textBody = nullptr;
  std::function<void()> callbackYes;
  std::function<void()> callbackNo;
  SceneObject* objYes = nullptr;
  SceneObject* objNo = nullptr;

  void Open() override;
  void Close() override;

  void OpenOneButton(const std::string& value, std::function<void()> actionYes);
  void OpenTwoButton(const std::string& value, std::function<void()> actionYes, std::function<void()> actionNo);
  void OnClickYes();
  void OnClickNo();
};

}  // namespace chroma

#pragma once
// The game's message box: a text with one button (yes) or two (yes, no). A
// button runs its callback, then closes the alert. With no "no" callback the
// no button simply closes it. A message that is the text of a term follows a
// language change while the alert is open.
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
  void OnLocalizeEvent() override;

 private:
  void SetBody(const std::string& value);
  std::string bodyLanguage_;
};

}  // namespace chroma

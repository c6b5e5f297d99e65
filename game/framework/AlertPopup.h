#pragma once
// The game's message box: a text with one button (yes) or two (yes, no). A
// button runs its callback, then closes the alert. With no "no" callback the
// no button simply closes it. A message that is the text of a term follows a
// language change while the alert is open, and so does the yes button's
// caption, a term too: "Yes" unless the opener names what the button does
// ("Retry", "OK", "Quit").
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
  // The yes button's caption; the alert writes it from yesTerm.
  Text* textYes = nullptr;

  static constexpr const char* TERM_YES = "name_yes";

  void Open() override;
  void Close() override;

  // yesTerm: the term of the yes button's caption.
  void OpenOneButton(const std::string& value, std::function<void()> actionYes, std::string yesTerm = TERM_YES);
  void OpenTwoButton(const std::string& value, std::function<void()> actionYes, std::function<void()> actionNo);
  const std::string& yesTerm() const { return yesTerm_; }
  void OnClickYes();
  void OnClickNo();
  void OnLocalizeEvent() override;

 private:
  void SetBody(const std::string& value);
  void SetYesTerm(std::string term);
  std::string bodyLanguage_;
  std::string yesTerm_ = TERM_YES;
};

}  // namespace chroma

#include "game/framework/AlertPopup.h"

#include "game/framework/ExtendMethod.h"

namespace chroma {

void AlertPopup::Open() { BaseUI<AlertPopup>::Open(); }

void AlertPopup::Close() { BaseUI<AlertPopup>::Close(); }

void AlertPopup::OpenTwoButton(const std::string& value, std::function<void()> actionYes,
                               std::function<void()> actionNo) {
  ExtendMethod::SetText(textBody, value);
  callbackYes = std::move(actionYes);
  if (actionNo) {
    callbackNo = std::move(actionNo);
  } else {
    Handle<AlertPopup> self(this);
    callbackNo = [self] {
      if (AlertPopup* live = self.get()) live->Close();
    };
  }
  ExtendMethod::SetActive(objNo, true);
  Open();
}

void AlertPopup::OpenOneButton(const std::string& value, std::function<void()> actionYes) {
  ExtendMethod::SetText(textBody, value);
  callbackYes = std::move(actionYes);
  ExtendMethod::SetActive(objNo, false);
  Open();
}

// The callback may open this alert again with new content; it runs on a copy
// so that replacing callbackYes/callbackNo inside it is safe.
void AlertPopup::OnClickYes() {
  if (auto callback = callbackYes) callback();
  Close();
}

void AlertPopup::OnClickNo() {
  if (auto callback = callbackNo) callback();
  Close();
}

}  // namespace chroma

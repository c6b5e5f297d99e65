/*
 * Fills the alert's body, caption, callbacks and look, then shows it through the popup base. The
 * destructive and purchase openers reuse the two-button one and then replace its look. The body's
 * language is remembered beside its text, so a later language change can translate what is
 * displayed.
 */
#include "game/framework/AlertPopup.h"

#include "game/framework/ExtendMethod.h"

namespace chroma {

void AlertPopup::Open() { BaseUI<AlertPopup>::Open(); }

void AlertPopup::Close() { BaseUI<AlertPopup>::Close(); }

void AlertPopup::SetBody(const std::string& value) {
  ExtendMethod::SetText(textBody, value);
  bodyLanguage_ = Localization::Get().CurrentLanguage();
}

void AlertPopup::SetYesTerm(std::string term) {
  yesTerm_ = std::move(term);
  ExtendMethod::SetTranslationText(textYes, yesTerm_);
}

// The caption is refreshed even while hidden; the body is skipped then, since each opener sets it
// anew. Retranslate needs the old language, so bodyLanguage_ is updated last.
void AlertPopup::OnLocalizeEvent() {
  ExtendMethod::SetTranslationText(textYes, yesTerm_);
  if (!textBody || !gameObject()->activeSelf()) return;
  ILocalization& loc = Localization::Get();
  ExtendMethod::SetText(textBody, loc.Retranslate(textBody->text, bodyLanguage_));
  bodyLanguage_ = loc.CurrentLanguage();
}

void AlertPopup::SetLook(Look look, const Offer* offer) {
  look_ = look;
  if (applyLook) applyLook(look, offer);
}

void AlertPopup::OpenDestructive(const std::string& value, std::function<void()> actionYes) {
  OpenTwoButton(value, std::move(actionYes), nullptr);
  // Must follow OpenTwoButton, which resets the look to Plain.
  SetLook(Look::Destructive);
}

void AlertPopup::OpenPurchase(const std::string& value, const Offer& offer, std::function<void()> actionYes) {
  OpenTwoButton(value, std::move(actionYes), nullptr);
  SetLook(Look::Purchase, &offer);
}

void AlertPopup::OpenTwoButton(const std::string& value, std::function<void()> actionYes,
                               std::function<void()> actionNo) {
  SetLook(Look::Plain);
  SetBody(value);
  SetYesTerm(TERM_YES);
  callbackYes = std::move(actionYes);
  if (actionNo) {
    callbackNo = std::move(actionNo);
  } else {
    // A handle instead of a bare this makes the callback do nothing once the alert is destroyed.
    // OnClickNo then closes a second time, silently, because the close sound needs an active
    // object.
    Handle<AlertPopup> self(this);
    callbackNo = [self] {
      if (AlertPopup* live = self.get()) live->Close();
    };
  }
  ExtendMethod::SetActive(objNo, true);
  Open();
}

void AlertPopup::OpenOneButton(const std::string& value, std::function<void()> actionYes, std::string yesTerm) {
  SetLook(Look::Plain);
  SetBody(value);
  SetYesTerm(std::move(yesTerm));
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

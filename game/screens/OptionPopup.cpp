/*
 * Connects the settings screen to the managers that own each setting: sound, language, colour
 * mode, joystick side and reduced motion. A click or slider changes the value in its owner, and
 * the matching Set method then writes the text from what the owner reports. A language change
 * comes back through a listener and rewrites the texts composed here. Account export and deletion
 * run through alerts and server replies, so their callbacks check that what they need still
 * exists.
 */
#include "game/screens/OptionPopup.h"

#include <cmath>
#include <cstdio>

#include "game/backend/ServerManager.h"
#include "game/data/ColorManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/Links.h"
#include "game/framework/ReducedMotion.h"
#include "game/framework/SoundManager.h"
#include "game/platform/OS.h"
#include "game/platform/PlatformSignIn.h"
#include "game/run/GameManager.h"

namespace chroma {

void OptionPopup::Awake() {
  BaseUI<OptionPopup>::Awake();
  // The listener holds a Handle instead of `this`, and looks the popup up on each call, so a call
  // after the popup is gone does nothing.
  Handle<OptionPopup> self(this);
  languageListener_ = Localization::Get().SubscribeLanguageChanged([self] {
    if (OptionPopup* live = self.get()) live->OnLanguageChanged();
  });
}

void OptionPopup::OnDestroy() {
  BaseUI<OptionPopup>::OnDestroy();
  // The id is nonzero only while subscribed; clearing it afterwards keeps a second pass from
  // unsubscribing again.
  if (languageListener_) Localization::Get().UnsubscribeLanguageChanged(languageListener_);
  languageListener_ = 0;
}

void OptionPopup::Initialize() {
  BaseUI<OptionPopup>::Initialize();
  SoundManager* sound = SoundManager::Instance();
  // Moving a slider runs its handler, which stores the same value again.
  if (bgmSlider) bgmSlider->value(sound->bgmValue());
  if (effectSlider) effectSlider->value(sound->effectValue());
  SetVolumeTexts();
  SetVersionText();
  SetUserIdText();

  for (size_t i = 0; i < togglesLanguage.size(); ++i) {
    // Each callback captures its own copy of the index, which ties the toggle to the language code
    // and caption at the same position.
    const int index = static_cast<int>(i);
    Handle<OptionPopup> self(this);
    ExtendMethod::OnValueChanged(togglesLanguage[i], [self, index](bool isOn) {
      if (OptionPopup* live = self.get()) live->OnValueChanged(isOn, index);
    });
  }
  // Runs after the callbacks are attached, so that switching on the current language's toggle can
  // reach OnValueChanged and colour its caption.
  const std::string current = Localization::Get().CurrentLanguage();
  for (size_t i = 0; i < languageCodes.size() && i < togglesLanguage.size(); ++i) {
    if (languageCodes[i] == current && togglesLanguage[i]) togglesLanguage[i]->isOn(true);
  }
}

void OptionPopup::Open() {
  BaseUI<OptionPopup>::Open();
  PlaceJoystickSide();
  SetColorBlindText();
  SetReducedMotionText();
  // Shown while there is something to link, and a sign-in to link it with.
  const bool linked = ServerManager::HasLiveInstance() && ServerManager::Instance()->isCheckGoogleLink;
  ExtendMethod::SetActive(googleButton, !linked && PlatformSignIn::Get().IsAvailable());
}

void OptionPopup::Close() {
  // Closing goes one layer at a time: with the joystick panel open, the first call hides the panel
  // and the next one closes the popup.
  if (joystickPopup && joystickPopup->activeSelf()) {
    ExtendMethod::SetActive(joystickPopup, false);
    return;
  }
  BaseUI<OptionPopup>::Close();
}

// Called for the toggle that goes off as well as for the one that goes on. Going off just greys
// the caption; the language changes on the "on" call alone.
void OptionPopup::OnValueChanged(bool isOn, int index) {
  if (index < 0 || static_cast<size_t>(index) >= languageCodes.size()) return;
  // There may be fewer captions than codes, in which case the caption is null and the language can
  // still be changed.
  Text* caption = static_cast<size_t>(index) < textsLanguage.size() ? textsLanguage[static_cast<size_t>(index)] : nullptr;
  if (!isOn) {
    ExtendMethod::SetColor(caption, disableColor, true);
    return;
  }
  ILocalization& loc = Localization::Get();
  const std::string& name = languageCodes[static_cast<size_t>(index)];
  // A language the service lacks leaves the language as it is.
  if (loc.HasLanguage(name) && loc.CurrentLanguage() != name) loc.SetCurrentLanguage(name);
  ExtendMethod::SetColor(caption, enableColor, true);
}

void OptionPopup::OnValueChagnedBGM(float value) {
  SoundManager* sound = SoundManager::Instance();
  sound->bgmValue(value);
  // Reads the volume back from SoundManager instead of showing the argument, so the text matches
  // what is in effect.
  ExtendMethod::SetText(textBgmValue, FormatPercent(sound->bgmValue()));
}

void OptionPopup::OnValueChagnedEffect(float value) {
  SoundManager* sound = SoundManager::Instance();
  sound->effectValue(value);
  ExtendMethod::SetText(textEffectValue, FormatPercent(sound->effectValue()));
}

void OptionPopup::OnClickIDCopy() {
  OS::Get().SetClipboard(DataManager::Instance()->accountId);
  GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation(TERM_ID_COPY));
}

void OptionPopup::OnClickMail() { Links::Open(SupportMailLink()); }

void OptionPopup::OnClickMusicLink() { Links::Open(GameSettings::Get().musicAuthorUrl); }

void OptionPopup::OnClickGoogleLink() {
  if (ServerManager::HasLiveInstance()) ServerManager::Instance()->GoogleLinkLogin();
}

void OptionPopup::OnClickJoystick() {
  DataManager* dm = DataManager::Instance();
  dm->isJoystick(!dm->isJoystick());
  PlaceJoystickSide();
}

void OptionPopup::OnClickColorBlind() {
  // Steps to the next mode and wraps: the last one, MODE_COUNT - 1, goes back to 0.
  const int next = (static_cast<int>(ColorManager::colorBlindMode()) + 1) % ColorManager::MODE_COUNT;
  ColorManager::Instance()->colorBlindMode(static_cast<eColorBlindMode>(next));
  SetColorBlindText();
}

void OptionPopup::OnClickReducedMotion() {
  ReducedMotion::Store(!ReducedMotion::On());
  SetReducedMotionText();
}

void OptionPopup::SetReducedMotionText() {
  ExtendMethod::SetTranslationText(textReducedMotion,
                                   ReducedMotion::On() ? TERM_REDUCED_MOTION_ON : TERM_REDUCED_MOTION_OFF);
}

void OptionPopup::SetColorBlindText() {
  // The mode is used directly as an index, so TERMS_COLOR_BLIND needs one term for each mode, in
  // the order of the enum.
  ExtendMethod::SetTranslationText(textColorBlind, TERMS_COLOR_BLIND[static_cast<size_t>(ColorManager::colorBlindMode())]);
}

void OptionPopup::OnClickJoystickOpen() { ExtendMethod::SetActive(joystickPopup, true); }

// Asks first, then requests the document, then saves it. The popup may go away during either wait,
// so the handle is checked when the player confirms and again when the document arrives.
void OptionPopup::OnClickExport() {
  Handle<OptionPopup> self(this);
  BaseUI<AlertPopup>::Instance()->OpenTwoButton(Localization::Get().GetTranslation(TERM_EXPORT_CONFIRM), [self] {
    if (!self || !ServerManager::HasLiveInstance()) return;
    ServerManager::Instance()->SendExportAccount([self](const std::string& document) {
      if (OptionPopup* live = self.get()) live->SaveExport(document);
    });
  }, nullptr);
}

// Ends in one of two messages: a failure opens an alert carrying the system's error text, a
// success shows a toast with the path of the saved file.
void OptionPopup::SaveExport(const std::string& document) {
  const SavedDocument saved = OS::Get().SaveDocument(EXPORT_STEM, document);
  ILocalization& loc = Localization::Get();
  if (!saved.ok()) {
    BaseUI<AlertPopup>::Instance()->OpenOneButton(
        ExtendMethod::SetParameter(loc.GetTranslation(TERM_EXPORT_FAIL), "0", saved.error), nullptr);
    return;
  }
  GameEventManager::Instance()->OnEventToast(
      ExtendMethod::SetParameter(loc.GetTranslation(TERM_EXPORT_DONE), "0", saved.path));
}

// Deletion takes two confirmations. This first one sends nothing to the server; it just schedules
// AskDeleteAgain.
void OptionPopup::OnClickDeleteAccount() {
  Handle<OptionPopup> self(this);
  BaseUI<AlertPopup>::Instance()->OpenDestructive(Localization::Get().GetTranslation(TERM_DELETE_CONFIRM), [self] {
    // The alert closes after this callback: the second question opens on
    // the next frame, or it would be closed with the first.
    if (self) self->StartCoroutine(self->AskDeleteAgain());
  });
}

Routine OptionPopup::AskDeleteAgain() {
  co_await NextFrame();
  // This callback captures nothing, so the request does not depend on the popup still being there.
  // The restart waits for the server call's callback, so it is not run on the confirmation itself.
  BaseUI<AlertPopup>::Instance()->OpenDestructive(Localization::Get().GetTranslation(TERM_DELETE_FINAL), [] {
    if (!ServerManager::HasLiveInstance()) return;
    ServerManager::Instance()->SendDeleteAccount([] { GameManager::Instance()->OnClickRestart(); });
  });
}

// Percent-encodes everything but letters, digits and - _ . ~, byte by byte. A UTF-8 "é" is the two
// bytes C3 A9 and becomes "%C3%A9"; a line break becomes "%0A".
std::string OptionPopup::EscapeURL(const std::string& url) {
  std::string out;
  // Three characters per byte is the worst case, so the string does not have to grow in the loop.
  out.reserve(url.size() * 3);
  // The bytes have to be unsigned: a negative char would be widened to an int and print more than
  // two hex digits.
  for (unsigned char c : url) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      // Form encoding writes a space as "+"; mail clients want "%20".
      out += "%20";
    } else {
      // Room for the percent sign, two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string OptionPopup::FormatPercent(float value) {
  // Rounds instead of cutting off: 0.29 as a float is slightly below 0.29, and truncating would
  // show 28 instead of 29.
  const long long percent = std::llround(static_cast<double>(value) * 100.0);
  return ExtendMethod::SetParameter(Localization::Get().GetTranslation(TERM_PERCENT), "0", std::to_string(percent));
}

std::string OptionPopup::SupportMailLink() {
  IOperatingSystem& os = OS::Get();
  const std::string body = "\n\n\n\n\n--------\nUser ID : " + DataManager::Instance()->accountId +
                           "\nDevice Model : " + os.DeviceModel() + "\nDevice OS : " + os.OperatingSystem() +
                           "\nApp Version : " + os.AppVersion() + "\n--------";
  // Subject and body are escaped separately and the separators are not: an "&" or line break
  // within the text must not end the field, while "?" and "&" here must still divide the link.
  return "mailto:" + GameSettings::Get().supportMail + "?subject=" + EscapeURL(MAIL_SUBJECT) +
         "&body=" + EscapeURL(body);
}

// Rewrites the texts this class puts together from translated parts, since they hold the old
// language's words until they are set again.
void OptionPopup::OnLanguageChanged() {
  SetUserIdText();
  SetColorBlindText();
  SetReducedMotionText();
  // The percent sign and the version label are written as the language
  // writes them, too.
  if (isInit) {
    SetVolumeTexts();
    SetVersionText();
  }
}

void OptionPopup::SetUserIdText() {
  ExtendMethod::SetText(textUserID,
                        Localization::Get().GetTranslation(TERM_USERID) + " : " + DataManager::Instance()->accountId);
}

void OptionPopup::SetVolumeTexts() {
  SoundManager* sound = SoundManager::Instance();
  ExtendMethod::SetText(textBgmValue, FormatPercent(sound->bgmValue()));
  ExtendMethod::SetText(textEffectValue, FormatPercent(sound->effectValue()));
}

void OptionPopup::SetVersionText() {
  ExtendMethod::SetText(textVersion, ExtendMethod::SetParameter(Localization::Get().GetTranslation(TERM_VERSION), "0",
                                                                OS::Get().AppVersion()));
}

// The side is chosen by order among siblings, not by position: objLeft goes last when isJoystick
// is set and first otherwise.
void OptionPopup::PlaceJoystickSide() {
  if (!objLeft) return;
  if (DataManager::Instance()->isJoystick())
    objLeft->SetAsLastSibling();
  else
    objLeft->SetAsFirstSibling();
}

}  // namespace chroma

#pragma once
// Options: the music and effect volumes with their percentages, the display
// language among four, the account id with a copy button, the app version,
// the support mail and the music author's page, the side of the colour
// control with an inner panel about it, the Google link of a guest
// account (only where the device has a platform sign-in), and the player's
// own data: a copy of the account saved on the device, and the account's
// deletion.
//
// The popup only shows and changes values that live elsewhere: the volumes
// in the sound service (and the preferences "bgm" and "effect"), the
// language in the localisation service, the control side in the profile
// ("user_joystick"), the link in ServerManager. Its handlers are bound by the
// template; the language toggles' listeners are added by the first opening.
#include <string>
#include <vector>

#include "game/framework/BaseUI.h"
#include "game/platform/Localization.h"
#include "game/platform/Math.h"
#include "game/platform/Routine.h"
#include "game/platform/UI.h"

namespace chroma {

class OptionPopup : public BaseUI<OptionPopup> {
 public:
  Slider* bgmSlider = nullptr;
  Text* textBgmValue = nullptr;
  Slider* effectSlider = nullptr;
  Text* textEffectValue = nullptr;
  Text* textUserID = nullptr;
  Text* textVersion = nullptr;
  // The colour control's mark in the layout preview, first among its
  // siblings while the control is on the left, last while it is on the right;
  // objRight, the jump control's, stays where it is.
  SceneObject* objLeft = nullptr;
  SceneObject* objRight = nullptr;
  std::vector<Toggle*> togglesLanguage;
  std::vector<Text*> textsLanguage;
  // The languages by the names the localisation service knows them under, in
  // the order of the toggles.
  std::vector<std::string> languageCodes{"English", "Korean", "Italian", "Russian"};
  Color enableColor = Color::White();
  Color disableColor = Color::White();
  SceneObject* joystickPopup = nullptr;
  SceneObject* googleButton = nullptr;
  // The colour-blind mode's switch: its label names the mode in force.
  Text* textColorBlind = nullptr;
  // The reduced-motion switch: its label says whether it is on.
  Text* textReducedMotion = nullptr;

  // The terms of the texts this popup composes.
  static constexpr const char* TERM_USERID = "name_userid";
  static constexpr const char* TERM_ID_COPY = "name_id_copy";
  static constexpr const char* TERM_VERSION = "name_option_version";
  static constexpr const char* TERM_PERCENT = "name_option_percent";
  // The mode names, by eColorBlindMode.
  static constexpr const char* TERMS_COLOR_BLIND[4] = {"name_colorblind_off", "name_colorblind_deuteranopia",
                                                       "name_colorblind_protanopia", "name_colorblind_tritanopia"};
  static constexpr const char* TERM_REDUCED_MOTION_ON = "name_reduced_motion_on";
  static constexpr const char* TERM_REDUCED_MOTION_OFF = "name_reduced_motion_off";
  static constexpr const char* MAIL_SUBJECT = "Bug Report / Questions";
  static constexpr const char* TERM_EXPORT_CONFIRM = "name_option_export_confirm";
  static constexpr const char* TERM_EXPORT_DONE = "name_option_export_done";
  static constexpr const char* TERM_EXPORT_FAIL = "name_option_export_fail";
  static constexpr const char* TERM_DELETE_CONFIRM = "name_option_delete_confirm";
  static constexpr const char* TERM_DELETE_FINAL = "name_option_delete_final";
  // The file name the account's copy is saved under (the OS adds the date).
  static constexpr const char* EXPORT_STEM = "chroma-account";

  void Awake() override;
  void OnDestroy() override;
  void Initialize() override;
  void Open() override;
  // Hides the inner control panel when it is shown (the popup stays open),
  // otherwise closes the popup: the back key takes the panel first.
  void Close() override;

  void OnValueChagnedBGM(float value);
  void OnValueChagnedEffect(float value);
  void OnClickIDCopy();
  void OnClickMail();
  void OnClickMusicLink();
  void OnClickGoogleLink();
  void OnClickJoystick();
  void OnClickJoystickOpen();
  // Asks, then saves the account's document through the OS and toasts the
  // path; the backend's failure alerts, and so does a save that fails.
  void OnClickExport();
  // Asks twice (the second alert names what is lost for good), then deletes
  // the account and starts afresh: the lobby reloads and signs in as a new
  // guest. Any "no" or a failed call leaves everything as it was.
  void OnClickDeleteAccount();
  // The colour-blind switch: off, then each deficiency's table in turn, then
  // off again; stored in the preferences.
  void OnClickColorBlind();
  // The reduced-motion switch: on or off, stored in the preferences; the
  // next fever (or the one going on, from its next step) follows it.
  void OnClickReducedMotion();
  // Language toggle `index` switched on or off.
  void OnValueChanged(bool isOn, int index);

  // Form encoding (UTF-8 bytes; everything but letters, digits and "-_.~" as
  // %XX) with spaces as "%20", as mail clients read a mailto link.
  static std::string EscapeURL(const std::string& url);
  // "{0:p0}": the value times 100 to the nearest whole number, with the
  // percent sign placed as the current language writes it.
  static std::string FormatPercent(float value);
  // The mailto link of the support mail.
  static std::string SupportMailLink();

 private:
  void OnLanguageChanged();
  void SetUserIdText();
  void SetVolumeTexts();
  void SetVersionText();
  void PlaceJoystickSide();
  void SaveExport(const std::string& document);
  // The second question of the deletion, once the first alert has closed.
  Routine AskDeleteAgain();
  void SetColorBlindText();
  void SetReducedMotionText();
  ILocalization::ListenerId languageListener_ = 0;
};

}  // namespace chroma

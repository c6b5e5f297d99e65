// The options screen's calls (open, close, each button, toggle and slider)
// and its parts of the state line: options (what the screen shows), sound
// (the two volumes and the sources' volumes), language (the current language
// and any shown text that belongs to another one) and os (what was handed to
// the recording OS: clipboard, opened links and saved documents).
//
// Account ids are random: where one appears in a text it reads
// "{accountId}", so the same seed and script print the same lines.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/backend/ServerManager.h"
#include "game/data/ColorManager.h"
#include "game/data/DataManager.h"
#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/framework/ReducedMotion.h"
#include "game/framework/SoundManager.h"
#include "game/platform/Localization.h"
#include "game/platform/OS.h"
#include "game/platform/headless/RecordingOS.h"
#include "game/platform/UI.h"
#include "game/screens/OptionPopup.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

std::string TextOf(const Text* t) { return t ? MaskAccountId(t->text) : std::string(); }

// [value]: moves the slider to the value, as a drag does (its handler runs
// when the value changes).
CallRow SliderCall(std::string name, Slider* OptionPopup::*slider) {
  return {name, [name, slider](const json& args, json&) -> std::string {
            if (!args.is_array() || args.size() != 1 || !args[0].is_number())
              return "\"" + name + "\" takes one number from 0 to 1";
            const float value = args[0].get<float>();
            return Guarded([slider, value] {
              if (Slider* s = OptionPopup::Instance()->*slider) s->value(value);
            });
          }};
}

// [index]: taps the language toggle of languageCodes[index].
std::string OnClickLanguage(int index) {
  return Guarded([index] {
    OptionPopup* popup = OptionPopup::Instance();
    if (index < 0 || static_cast<size_t>(index) >= popup->togglesLanguage.size())
      throw std::out_of_range("no language toggle " + std::to_string(index));
    if (Toggle* t = popup->togglesLanguage[static_cast<size_t>(index)]) t->Press();
  });
}

void OptionsState(json& out) {
  if (!OptionPopup::HasInstance()) {
    out = nullptr;
    return;
  }
  OptionPopup* p = OptionPopup::Instance();
  json languages = json::array();
  for (size_t i = 0; i < p->languageCodes.size(); ++i) {
    const Toggle* t = i < p->togglesLanguage.size() ? p->togglesLanguage[i] : nullptr;
    const Text* caption = i < p->textsLanguage.size() ? p->textsLanguage[i] : nullptr;
    languages.push_back({{"code", p->languageCodes[i]},
                         {"on", t && t->isOn()},
                         {"caption", TextOf(caption)},
                         {"chosenColour", caption && caption->color == p->enableColor}});
  }
  const bool leftFirst = p->objLeft && p->objLeft->GetSiblingIndex() == 0;
  out = {
      {"shown", Shown(p)},
      {"bgm", p->bgmSlider ? Round(p->bgmSlider->value()) : 0.0},
      {"bgmLabel", TextOf(p->textBgmValue)},
      {"effect", p->effectSlider ? Round(p->effectSlider->value()) : 0.0},
      {"effectLabel", TextOf(p->textEffectValue)},
      {"language", Localization::Get().CurrentLanguage()},
      {"languages", languages},
      // The side the colour control's mark shows.
      {"side", leftFirst ? "left" : "right"},
      {"isJoystick", DataManager::Instance()->isJoystick()},
      {"joystickPopup", Shown(p->joystickPopup)},
      {"linked", ServerManager::HasLiveInstance() && ServerManager::Instance()->isCheckGoogleLink},
      {"googleButton", Shown(p->googleButton)},
      {"userId", TextOf(p->textUserID)},
      {"version", TextOf(p->textVersion)},
      {"colorBlind", TextOf(p->textColorBlind)},
      {"reducedMotion", ReducedMotion::On()},
      {"reducedMotionLabel", TextOf(p->textReducedMotion)},
  };
}

// The colour-blind mode in force and whether symbols are drawn (the run's
// colours are in runLook).
void ColorBlindState(json& out) {
  out = {{"mode", std::string(ColorManager::NameOf(ColorManager::colorBlindMode()))},
         {"symbols", ColorManager::showSymbols()}};
}

void SoundState(json& out) {
  if (!SoundManager::HasLiveInstance()) {
    out = nullptr;
    return;
  }
  SoundManager* s = SoundManager::Instance();
  out = {{"bgmValue", Round(s->bgmValue())},
         {"effectValue", Round(s->effectValue())},
         {"musicVolume", s->bgmSound ? Round(s->bgmSound->volume()) : 0.0},
         {"effectVolume", s->effectSound ? Round(s->effectSound->volume()) : 0.0}};
}

// Shown texts that are a term's text in another language and not in the
// current one: after a language change the list is empty.
void LanguageState(json& out) {
  ILocalization& loc = Localization::Get();
  const std::string current = loc.CurrentLanguage();
  const auto languages = loc.Languages();
  json foreign = json::array();
  for (Graphic* g : EventSystem::DrawList()) {
    const auto* t = dynamic_cast<const Text*>(g);
    if (!t || t->text.empty()) continue;
    for (const auto& language : languages) {
      if (language == current) continue;
      auto term = loc.TermOf(language, t->text);
      if (term && loc.GetTranslation(*term) != t->text) {
        foreign.push_back(MaskAccountId(t->text));
        break;
      }
    }
  }
  out = {{"current", current}, {"foreign", foreign}};
}

void OsState(json& out) {
  auto* os = dynamic_cast<RecordingOS*>(&OS::Get());
  if (!os) {
    out = nullptr;
    return;
  }
  json links = json::array();
  for (const auto& url : os->openedUrls) links.push_back(MaskAccountId(url));
  // Saved documents by path only: their text is the account's own, with
  // random ids and times in it.
  json documents = json::array();
  for (const auto& doc : os->savedDocuments) documents.push_back(doc.path);
  out = {{"clipboard", MaskAccountId(os->clipboard)}, {"links", links}, {"documents", documents}};
}

}  // namespace

void AddOptionRows(Registry& registry) {
  registry.AddCalls({
      GuardedCall("OptionPopup.Open", [] { OptionPopup::Instance()->Open(); }),
      GuardedCall("OptionPopup.Close", [] { OptionPopup::Instance()->Close(); }),
      SliderCall("OptionPopup.OnValueChagnedBGM", &OptionPopup::bgmSlider),
      SliderCall("OptionPopup.OnValueChagnedEffect", &OptionPopup::effectSlider),
      IntCall("OptionPopup.OnClickLanguage", OnClickLanguage),
      GuardedCall("OptionPopup.OnClickIDCopy", [] { OptionPopup::Instance()->OnClickIDCopy(); }),
      GuardedCall("OptionPopup.OnClickMail", [] { OptionPopup::Instance()->OnClickMail(); }),
      GuardedCall("OptionPopup.OnClickMusicLink", [] { OptionPopup::Instance()->OnClickMusicLink(); }),
      GuardedCall("OptionPopup.OnClickGoogleLink", [] { OptionPopup::Instance()->OnClickGoogleLink(); }),
      GuardedCall("OptionPopup.OnClickJoystick", [] { OptionPopup::Instance()->OnClickJoystick(); }),
      GuardedCall("OptionPopup.OnClickJoystickOpen", [] { OptionPopup::Instance()->OnClickJoystickOpen(); }),
      GuardedCall("OptionPopup.OnClickExport", [] { OptionPopup::Instance()->OnClickExport(); }),
      GuardedCall("OptionPopup.OnClickDeleteAccount", [] { OptionPopup::Instance()->OnClickDeleteAccount(); }),
      GuardedCall("OptionPopup.OnClickColorBlind", [] { OptionPopup::Instance()->OnClickColorBlind(); }),
      GuardedCall("OptionPopup.OnClickReducedMotion", [] { OptionPopup::Instance()->OnClickReducedMotion(); }),
  });
  registry.AddStates({
      {"options", OptionsState},
      {"colorBlind", ColorBlindState},
      {"sound", SoundState},
      {"language", LanguageState},
      {"os", OsState},
  });
}

}  // namespace chroma::driver

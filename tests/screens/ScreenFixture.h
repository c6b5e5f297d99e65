#pragma once
// A small lobby for the screen and ad tests: a main canvas tagged
// "MainCanvas" with the real screen infrastructure (UIManager with its
// backdrops, Toast, AdsManager, SceneLoadManager), a SoundManager whose effect
// clips are silent clips named after their sound, and an ad network chosen by
// the test (the headless services' scripted house network by default).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/ads/AdsManager.h"
#include "game/content/Content.h"
#include "game/content/DataContent.h"
#include "game/data/DataManager.h"
#include "game/framework/BaseUI.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/SoundManager.h"
#include "game/framework/Toast.h"
#include "game/framework/UIManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Audio.h"
#include "game/platform/Engine.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/Input.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/OS.h"
#include "game/platform/MemoryPreferences.h"
#include "game/platform/Scene.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/platform/headless/RecordingAudioDevice.h"
#include "game/platform/headless/RecordingOS.h"
#include "support/EngineFixture.h"

namespace chroma::testing {

inline HouseAdSettings ScriptedHouseSettings() {
  HouseAdSettings s;
  s.scripted = true;
  s.loadLatencySeconds = 0.1f;
  s.initLatencySeconds = 0;
  s.rewardedSeconds = 2;
  s.interstitialSeconds = 2;
  s.seed = 7;
  return s;
}

class ScreenFixture : public EngineFixture {
 protected:
  ScreenFixture() : EngineFixture({.emptyScene = "", .services = {.ads = ScriptedHouseSettings()}}) {}

  HouseAdNetwork* house = &services.ads();
  // The network the lobby's AdsManager talks to; tests may replace it before
  // LoadLobby runs.
  IAdNetwork* network = house;
  MemoryPreferences& prefs = services.prefs();
  RecordingOS& os = services.os();

  void SetUp() override {
    DataManager::ResetForTests();
    // The shipped term tables in English (the services' removal at the end
    // puts the empty default back).
    Localization::Set(&content::LocalizationTables());
    Localization::Get().SetCurrentLanguage("English");
    content::RegisterScreenTemplates();
    content::WireUpwardCalls();
    SceneManager::Register("Lobby", [](Scene& scene) { BuildLobby(scene); });
  }

  // Loads the lobby (and lets the ad network initialise and load).
  void LoadLobby() {
    AdNetwork::Set(network);
    SceneManager::LoadSceneNow("Lobby");
    services.audio().ClearLog();
  }

  static void BuildLobby(Scene& scene) {
    SceneObject* canvasObject = SceneObject::Create("Canvas");
    canvasObject->tag("MainCanvas");
    canvasObject->AddComponent<RectTransform>();
    canvasObject->AddComponent<Canvas>();

    SceneObject* soundObject = SceneObject::Create("SoundManager");
    auto* effect = soundObject->AddComponent<AudioSource>();
    auto* music = soundObject->AddComponent<AudioSource>();
    music->channelKind = AudioChannelKind::Music;
    auto* sound = soundObject->AddComponent<SoundManager>();
    sound->effectSound = Handle<AudioSource>(effect);
    sound->bgmSound = Handle<AudioSource>(music);
    sound->popupOnClip = AudioClip::Silent("PopupOn");
    sound->popupCloseClip = AudioClip::Silent("PopupClose");
    sound->congratulationsClip = AudioClip::Silent("Congratulations");
    sound->introClip = AudioClip::Silent("Intro");

    content::BuildScreenInfrastructure(scene, canvasObject);
  }

  // Effects played since the lobby loaded (or the last ClearSounds), by clip.
  int Played(const std::string& clip) {
    int n = 0;
    for (const auto& e : services.audio().Entries(RecordingAudioDevice::Op::PlayOneShot))
      if (e.clip == clip) ++n;
    return n;
  }
  void ClearSounds() { services.audio().ClearLog(); }

  static UIManager* Manager() { return UIManager::Instance(); }
  static AdsManager* Ads() { return AdsManager::Instance(); }

  static void Advance(float seconds) { Engine::Get().Advance(seconds); }
  static void Frame() { Engine::Get().Frames(1); }
  static void BackKey() {
    Input::PressKey(KeyCode::Escape);
    Frame();
  }

  // Classes of the stacked screens, bottom first.
  static std::vector<std::string> Stack() {
    std::vector<std::string> out;
    for (const auto& h : UIManager::Instance()->popupStack)
      if (BaseUI<>* s = h.get()) out.push_back(s->ScreenName());
    return out;
  }
};

}  // namespace chroma::testing

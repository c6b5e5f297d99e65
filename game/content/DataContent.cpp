// Profile, sound and analytics content: the clip loaders, the localisation
// tables (when the app has not set a service), and the sound, analytics and
// clock objects of the main scene.
#include "game/content/DataContent.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "game/content/Content.h"
#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/SoundManager.h"
#include "game/platform/Audio.h"
#include "game/platform/DataFolder.h"
#include "game/platform/Localization.h"
#include "game/platform/TableLocalization.h"
#include "game/platform/Log.h"

namespace chroma::content {

namespace {

std::filesystem::path g_soundFolder;

std::filesystem::path FindSoundFolder() {
  if (const char* env = std::getenv("CHROMA_SOUND_DIR"); env && *env) return env;
  return FindDataFolder(GameSettings::Get().assetsDir) / "sound";
}

// The fourteen clips, by the file names the sound tool writes.
struct ClipSlot {
  const char* name;
  std::shared_ptr<AudioClip> SoundManager::*field;
};
constexpr ClipSlot kClips[] = {
    {"lobby", &SoundManager::lobbyClip},
    {"game", &SoundManager::gameClip},
    {"tile", &SoundManager::tileClip},
    {"coin", &SoundManager::coinClip},
    {"feverStart", &SoundManager::feverStartClip},
    {"fever", &SoundManager::feverClip},
    {"intro", &SoundManager::introClip},
    {"uiChange", &SoundManager::uiChangeClip},
    {"popupOn", &SoundManager::popupOnClip},
    {"popupClose", &SoundManager::popupCloseClip},
    {"congratulations", &SoundManager::congratulationsClip},
    {"dead", &SoundManager::deadClip},
    {"daily", &SoundManager::dailyClip},
    {"feverItem", &SoundManager::feverItemClip},
};

// The shipped tables, loaded once.
TableLocalization& ShippedTables() {
  static TableLocalization tables = TableLocalization::LoadFolder(FindDataFolder(GameSettings::Get().assetsDir) / "i18n");
  return tables;
}

void RegisterLocalization() {
  if (Localization::Get().Languages().empty()) Localization::Set(&ShippedTables());
}

}  // namespace

ILocalization& LocalizationTables() { return ShippedTables(); }

void SetSoundFolder(std::filesystem::path folder) { g_soundFolder = std::move(folder); }

std::filesystem::path SoundFolder() {
  if (g_soundFolder.empty()) g_soundFolder = FindSoundFolder();
  return g_soundFolder;
}

void RegisterDataContent() {
  Resources::RegisterPrefix(SOUND_PATH, [](std::string_view rest) -> std::shared_ptr<Asset> {
    const std::string name(rest);
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
    return AudioClip::LoadWav(name, SoundFolder() / (name + ".wav"));
  });
  RegisterLocalization();
}

void BuildDataObjects(Scene&) {
  // The player's language choice lives in the preferences of this boot.
  if (&Localization::Get() == &ShippedTables()) ShippedTables().RememberInPreferences();

  // Built hidden so the sources and clips are in place before the manager's
  // creation step reads its volumes and schedules the music.
  SceneObject* sound = SceneObject::Create("SoundManager");
  sound->SetActive(false);
  SceneObject* bgm = SceneObject::Create("BGM", sound);
  SceneObject* effect = SceneObject::Create("Effect", sound);
  auto* manager = sound->AddComponent<SoundManager>();
  auto* bgmSource = bgm->AddComponent<AudioSource>();
  bgmSource->channelKind = AudioChannelKind::Music;
  bgmSource->loop = true;
  auto* effectSource = effect->AddComponent<AudioSource>();
  manager->bgmSound = bgmSource;
  manager->effectSound = effectSource;
  for (const auto& slot : kClips) {
    auto clip = Resources::Load<AudioClip>(std::string(SOUND_PATH) + slot.name);
    if (!clip) clip = AudioClip::Silent(slot.name);
    manager->*slot.field = clip;
  }
  bgmSource->clip = manager->lobbyClip;
  sound->SetActive(true);

  SceneObject::Create("AnalyticsManager")->AddComponent<AnalyticsManager>();
  SceneObject::Create("TimeManager")->AddComponent<TimeManager>();
}

}  // namespace chroma::content

#pragma once
// Where the profile/sound content finds its files.
#include <filesystem>

namespace chroma {
class ILocalization;
}

namespace chroma::content {

// The game's term tables (assets/i18n), read on first use. The content puts
// them behind the Localization front when it registers, unless a service
// with languages is there already; programs and tests install them with the
// other outside services.
ILocalization& LocalizationTables();

// The folder holding the generated clips (<clip>.wav). Set by the app from
// its settings; when unset, the environment variable CHROMA_SOUND_DIR, then
// "sound" in the game's data folder (game/platform/DataFolder.h), where the
// build's sound tool writes them.
void SetSoundFolder(std::filesystem::path folder);
std::filesystem::path SoundFolder();

// Resource path of a clip: "Sound/" + name.
constexpr const char* SOUND_PATH = "Sound/";

}  // namespace chroma::content

#pragma once
// The tamper-resistant preferences file in the data folder:
//   - every entry is masked with XChaCha20 under a per-entry random nonce and
//     authenticated with crypto_auth over (key name, type, nonce, masked
//     bytes), both keys derived from a random per-installation key kept in a
//     0600 key file beside the data file;
//   - entries stay sealed in memory too and are verified on every read, so an
//     entry that was edited, swapped with another or copied under another key
//     reads as absent and calls the preference-tamper callback
//     (Obscured::SetPreferenceTamperCallback);
//   - every Set, DeleteKey and DeleteAll saves at once (a Set of the value
//     already stored writes nothing; a game writes a few
//     values per run, so there is nothing to gain from batching), and every
//     save is atomic: a temporary file is written, flushed and fsynced, then
//     renamed over the old file, so a crash mid-save leaves the previous file
//     whole.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/platform/Preferences.h"

namespace chroma {

struct FilePreferencesOptions {
  std::filesystem::path folder;  // created when missing
  std::string fileName = "prefs.dat";
  std::string keyFileName = "prefs.key";
  // Called after the temporary file is written and synced, just before it is
  // renamed over the old file; returning false abandons the save at that
  // point, exactly as a crash there would. For tests.
  std::function<bool()> beforeRename;
};

class FilePreferences final : public IPreferences {
 public:
  explicit FilePreferences(std::filesystem::path folder);
  explicit FilePreferences(FilePreferencesOptions options);
  ~FilePreferences() override;
  FilePreferences(const FilePreferences&) = delete;
  FilePreferences& operator=(const FilePreferences&) = delete;

  int32_t GetInt(std::string_view key, int32_t defaultValue = 0) override;
  void SetInt(std::string_view key, int32_t value) override;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) override;
  void SetFloat(std::string_view key, float value) override;
  bool GetBool(std::string_view key, bool defaultValue = false) override;
  void SetBool(std::string_view key, bool value) override;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  bool Save() override;

  const std::filesystem::path& FilePath() const { return filePath_; }
  const std::filesystem::path& KeyPath() const { return keyPath_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path filePath_;
  std::filesystem::path keyPath_;
};

}  // namespace chroma

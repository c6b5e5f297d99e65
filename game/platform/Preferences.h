#pragma once
// The preferences store: small typed values under text keys that survive a
// restart (worn items, colour sets, volumes, today's mission counters, the
// guest id).
//
// IPreferences is the interface game code sees through the static front
// Prefs. MemoryPreferences keeps everything in memory (tests, headless runs).
// FilePreferences is the tamper-resistant file in the data folder:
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
// A value read with a type other than the one it was stored with reads as the
// default.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace chroma {

class IPreferences {
 public:
  virtual ~IPreferences() = default;

  virtual int32_t GetInt(std::string_view key, int32_t defaultValue = 0) = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual float GetFloat(std::string_view key, float defaultValue = 0.0f) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual bool GetBool(std::string_view key, bool defaultValue = false) = 0;
  virtual void SetBool(std::string_view key, bool value) = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = {}) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;

  virtual bool HasKey(std::string_view key) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  // Writes everything to lasting storage; false when that failed (the values
  // stay in memory and the next write tries again).
  virtual bool Save() = 0;
};

using PreferenceValue = std::variant<int32_t, float, bool, std::string>;

class MemoryPreferences final : public IPreferences {
 public:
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
  bool Save() override { return true; }

 private:
  std::map<std::string, PreferenceValue, std::less<>> values_;
};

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

// The static front game code calls: Prefs::SetInt("user_body", 3). The backend
// is not owned; with none set, a process-wide MemoryPreferences serves.
class Prefs {
 public:
  static void SetBackend(IPreferences* backend);
  static IPreferences& Backend();

  static int32_t GetInt(std::string_view key, int32_t defaultValue = 0) { return Backend().GetInt(key, defaultValue); }
  static void SetInt(std::string_view key, int32_t value) { Backend().SetInt(key, value); }
  static float GetFloat(std::string_view key, float defaultValue = 0.0f) { return Backend().GetFloat(key, defaultValue); }
  static void SetFloat(std::string_view key, float value) { Backend().SetFloat(key, value); }
  static bool GetBool(std::string_view key, bool defaultValue = false) { return Backend().GetBool(key, defaultValue); }
  static void SetBool(std::string_view key, bool value) { Backend().SetBool(key, value); }
  static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
    return Backend().GetString(key, defaultValue);
  }
  static void SetString(std::string_view key, std::string_view value) { Backend().SetString(key, value); }
  static bool HasKey(std::string_view key) { return Backend().HasKey(key); }
  static void DeleteKey(std::string_view key) { Backend().DeleteKey(key); }
  static void DeleteAll() { Backend().DeleteAll(); }
  static bool Save() { return Backend().Save(); }
};

}  // namespace chroma

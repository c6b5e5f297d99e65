#pragma once
// Preferences in a key-value text store of the platform's (the browser's
// local storage), with the tamper check of FilePreferences:
//   - every entry is masked under a per-entry random nonce and authenticated
//     over (key name, type, nonce, masked bytes), both keys derived from a
//     random per-installation key kept under a store key of its own;
//   - entries stay sealed in memory and are verified on every read, so an
//     entry that was edited, swapped with another or copied under another
//     key reads as absent and calls the preference-tamper callback
//     (Obscured::SetPreferenceTamperCallback);
//   - every Set, DeleteKey and DeleteAll stores at once (a Set of the value
//     already stored writes nothing).
// The browser has no libsodium, so the primitives are HMAC-SHA-256's: the
// MAC itself, and the mask a keystream of HMAC blocks over nonce and counter.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "game/platform/Preferences.h"

namespace chroma {

struct PreferenceStore {
  // The text stored under a key, nothing when there is none.
  std::function<std::optional<std::string>(const std::string& key)> get;
  // Stores the text; false when the store refused it (full, forbidden).
  std::function<bool(const std::string& key, const std::string& value)> set;
  // Fills n bytes from the platform's random source; false when it has none.
  std::function<bool(unsigned char* out, size_t n)> random;
  std::string dataKey = "chroma-prefs";
  std::string keyKey = "chroma-prefs-key";
};

class StoragePreferences final : public IPreferences {
 public:
  explicit StoragePreferences(PreferenceStore store);
  ~StoragePreferences() override;
  StoragePreferences(const StoragePreferences&) = delete;
  StoragePreferences& operator=(const StoragePreferences&) = delete;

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma

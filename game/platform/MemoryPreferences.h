#pragma once
// Preferences in memory: the store of tests and headless runs, and the one the
// Prefs front serves while no other is installed. Save always succeeds and
// writes nothing.
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "game/platform/Preferences.h"

namespace chroma {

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

}  // namespace chroma

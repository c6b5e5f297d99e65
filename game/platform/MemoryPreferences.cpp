/*
 * Keeps preferences in one map of variants, so a key has one value of one type at a time. Setters
 * replace both the value and its type; getters go through GetTyped, which does not convert between
 * types.
 */
#include "game/platform/MemoryPreferences.h"

namespace chroma {
namespace {

// Returns the fallback both for an absent key and for one holding another type: after SetInt("k",
// 1), GetFloat("k", 2.5f) gives 2.5. T must be one of the variant's alternatives.
template <typename T>
T GetTyped(const std::map<std::string, PreferenceValue, std::less<>>& values, std::string_view key, T fallback) {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return fallback;
}

}  // namespace

int32_t MemoryPreferences::GetInt(std::string_view key, int32_t defaultValue) {
  return GetTyped<int32_t>(values_, key, defaultValue);
}
void MemoryPreferences::SetInt(std::string_view key, int32_t value) { values_.insert_or_assign(std::string(key), value); }
float MemoryPreferences::GetFloat(std::string_view key, float defaultValue) {
  return GetTyped<float>(values_, key, defaultValue);
}
void MemoryPreferences::SetFloat(std::string_view key, float value) { values_.insert_or_assign(std::string(key), value); }
bool MemoryPreferences::GetBool(std::string_view key, bool defaultValue) {
  return GetTyped<bool>(values_, key, defaultValue);
}
void MemoryPreferences::SetBool(std::string_view key, bool value) { values_.insert_or_assign(std::string(key), value); }
std::string MemoryPreferences::GetString(std::string_view key, std::string_view defaultValue) {
  return GetTyped<std::string>(values_, key, std::string(defaultValue));
}
void MemoryPreferences::SetString(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(key), std::string(value));
}
// True whatever the stored type, so a getter of another type may still return its default.
bool MemoryPreferences::HasKey(std::string_view key) { return values_.find(key) != values_.end(); }
void MemoryPreferences::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}
void MemoryPreferences::DeleteAll() { values_.clear(); }

}  // namespace chroma

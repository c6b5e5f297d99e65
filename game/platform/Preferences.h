#pragma once
// The preferences store: small typed values under text keys that survive a
// restart (worn items, colour sets, volumes, today's mission counters, the
// guest id).
//
// IPreferences is the interface game code sees through the static front
// Prefs. The stores: FilePreferences (FilePreferences.h), the tamper-resistant
// file in the data folder; MemoryPreferences (MemoryPreferences.h), in memory,
// which also serves while no store is installed.
// A value read with a type other than the one it was stored with reads as the
// default.
#include <cstdint>
#include <string>
#include <string_view>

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

// The static front game code calls: Prefs::SetInt("user_body", 3). The backend
// is not owned; with none set, a process-wide MemoryPreferences serves (values
// kept until the process ends).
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

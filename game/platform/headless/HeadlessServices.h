#pragma once
// Every outside service as a test double, owned together: in-memory
// preferences, in-memory analytics, a recording OS, a scripted platform
// sign-in, a recording audio device and a scripted house-ad network, plus a
// backend transport the owner passes in (none by default). It is what tests
// and headless runs install instead of the real services:
//
//   HeadlessServices services({.backend = embedded.get()});
//   services.Install();                  // every front, in one call
//   services.ScriptSignIn(true, "code"); // the platform sign-in succeeds
//   ... services.os().openedUrls ...     // what the game asked of the OS
//
// Destroying it removes the services when it installed them (the scenes are
// torn down first).
#include <cstddef>
#include <string>

#include "game/platform/HouseAdNetwork.h"
#include "game/platform/MemoryPreferences.h"
#include "game/platform/Services.h"
#include "game/platform/headless/MemoryAnalytics.h"
#include "game/platform/headless/RecordingAudioDevice.h"
#include "game/platform/headless/RecordingOS.h"
#include "game/platform/headless/ScriptedSignIn.h"

namespace chroma {

// The house network of repeatable runs: every load fills, every shown
// rewarded ad earns its reward; `seed` feeds the draws the settings leave.
HouseAdSettings ScriptedHouseAds(unsigned seed = 1);

struct HeadlessServicesOptions {
  HouseAdSettings ads = ScriptedHouseAds();
  IBackendTransport* backend = nullptr;  // not owned
  size_t analyticsCapacity = 0;          // events kept (0: all)
};

class HeadlessServices {
 public:
  explicit HeadlessServices(HeadlessServicesOptions options = {});
  ~HeadlessServices();
  HeadlessServices(const HeadlessServices&) = delete;
  HeadlessServices& operator=(const HeadlessServices&) = delete;

  // The doubles behind every front; `overrides` sets services of the caller's
  // in place of some of them (a real backend, the content's localisation).
  void Install(const Services& overrides = {});
  // Tears the scenes down and puts every front back on its default.
  void Remove();
  bool installed() const { return installed_; }

  // The bundle as Install puts it in place (without overrides).
  Services services();

  // The next platform authentications succeed (handing over serverAuthCode)
  // or fail.
  void ScriptSignIn(bool succeed, std::string serverAuthCode = {});

  MemoryPreferences& prefs() { return prefs_; }
  MemoryAnalytics& analytics() { return analytics_; }
  RecordingOS& os() { return os_; }
  ScriptedSignIn& signIn() { return signIn_; }
  RecordingAudioDevice& audio() { return audio_; }
  HouseAdNetwork& ads() { return ads_; }
  IBackendTransport* backend() const { return backend_; }

 private:
  MemoryPreferences prefs_;
  MemoryAnalytics analytics_;
  RecordingOS os_;
  ScriptedSignIn signIn_;
  RecordingAudioDevice audio_;
  HouseAdNetwork ads_;
  IBackendTransport* backend_;
  bool installed_ = false;
};

}  // namespace chroma

/*
 * Swaps the game's outside services as one bundle: With layers one bundle over another,
 * InstallServices hands a bundle to the fronts, and RemoveServices installs an empty one.
 */
#include "game/platform/Services.h"

#include "game/platform/AdNetwork.h"
#include "game/platform/Analytics.h"
#include "game/platform/Audio.h"
#include "game/platform/Backend.h"
#include "game/platform/Engine.h"
#include "game/platform/Localization.h"
#include "game/platform/OS.h"
#include "game/platform/PlatformSignIn.h"
#include "game/platform/Preferences.h"

namespace chroma {

Services Services::With(const Services& other) const {
  // Works on a copy, so neither bundle changes; a null in `other` cannot clear a member set here.
  Services s = *this;
  if (other.preferences) s.preferences = other.preferences;
  if (other.backend) s.backend = other.backend;
  if (other.analytics) s.analytics = other.analytics;
  if (other.ads) s.ads = other.ads;
  if (other.signIn) s.signIn = other.signIn;
  if (other.os) s.os = other.os;
  if (other.audio) s.audio = other.audio;
  if (other.localization) s.localization = other.localization;
  return s;
}

// Replaces the whole set: a null member also drops the service installed there before, so merge
// partial bundles using With.
void InstallServices(const Services& services) {
  Prefs::SetBackend(services.preferences);
  Backend::Set(services.backend);
  Analytics::Set(services.analytics);
  AdNetwork::Set(services.ads);
  PlatformSignIn::Set(services.signIn);
  OS::Set(services.os);
  Audio::SetDevice(services.audio);
  Localization::Set(services.localization);
}

void RemoveServices() {
  Engine::Reset();
  InstallServices({});
}

}  // namespace chroma

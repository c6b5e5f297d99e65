/*
 * Routes preference calls to the installed backend, or to one in-memory store while none is set;
 * switching backends copies no values.
 */
#include "game/platform/Preferences.h"

#include "game/platform/MemoryPreferences.h"

namespace chroma {

namespace {
IPreferences*& BackendSlot() {
  static IPreferences* backend = nullptr;
  return backend;
}
}  // namespace

void Prefs::SetBackend(IPreferences* backend) { BackendSlot() = backend; }

IPreferences& Prefs::Backend() {
  if (BackendSlot()) return *BackendSlot();
  static MemoryPreferences fallback;
  return fallback;
}

}  // namespace chroma

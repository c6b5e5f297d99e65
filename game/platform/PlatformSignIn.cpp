/*
 * Keeps one process-wide sign-in pointer and falls back to a shared NoPlatformSignIn whenever that
 * pointer is null.
 */
#include "game/platform/PlatformSignIn.h"

#include "game/platform/Engine.h"

namespace chroma {
namespace {
IPlatformSignIn*& Slot() {
  static IPlatformSignIn* s = nullptr;
  return s;
}
}  // namespace

void NoPlatformSignIn::Authenticate(std::function<void(bool)> done) {
  // Posting the callback keeps done from running inside the Authenticate call.
  Engine::Get().Post([done = std::move(done)] {
    if (done) done(false);
  });
}

IPlatformSignIn& PlatformSignIn::Get() {
  static NoPlatformSignIn none;
  return Slot() ? *Slot() : none;
}
void PlatformSignIn::Set(IPlatformSignIn* signIn) { Slot() = signIn; }

}  // namespace chroma

/*
 * Counts each authentication and posts its answer to the engine, with the outcome fixed at the
 * call.
 */
#include "game/platform/headless/ScriptedSignIn.h"

#include "game/platform/Engine.h"

namespace chroma {

void ScriptedSignIn::Authenticate(std::function<void(bool)> done) {
  ++authentications;
  bool ok = succeed;
  Engine::Get().Post([done = std::move(done), ok] {
    if (done) done(ok);
  });
}

}  // namespace chroma

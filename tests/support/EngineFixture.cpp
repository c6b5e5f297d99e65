/*
 * Puts the process-wide engine state in a known condition around each test: the constructor loads
 * its optional scene only once services are installed, and the destructor undoes the settings that
 * would outlast the fixture.
 */
#include "support/EngineFixture.h"

#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/Scene.h"
#include "game/platform/Time.h"

namespace chroma::testing {

EngineFixture::EngineFixture(EngineFixtureOptions options) : services(std::move(options.services)) {
  Engine::Reset();
  if (options.freshSceneRegistry) SceneManager::ClearRegistry();
  Debug::SetQuiet(true);
  services.Install();
  if (!options.emptyScene.empty()) {
    SceneManager::Register(options.emptyScene, [](Scene&) {});
    SceneManager::LoadSceneNow(options.emptyScene);
  }
}

EngineFixture::~EngineFixture() {
  services.Remove();
  Time::timeScale(1);
  Debug::SetQuiet(false);
}

}  // namespace chroma::testing

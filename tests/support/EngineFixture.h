#pragma once
// A fresh engine for one test, with the headless services behind every
// front:
//
//   class WorldTest : public EngineFixture {};   // an empty scene "Main" shown
//   TEST_F(WorldTest, ...) { services.os().openedUrls ...; }
//
// Construction resets the engine, empties the scene registry, quiets the log
// on standard error (sinks still get every line), installs the services and
// loads an empty scene; destruction tears the scenes down, removes the
// services and resets the time scale. The work is done in the constructor and
// destructor, so members of a derived fixture (a booted GameHarness) are made
// after it and go before it.
#include <gtest/gtest.h>

#include <string>

#include "game/platform/headless/HeadlessServices.h"

namespace chroma::testing {

struct EngineFixtureOptions {
  // False: the scenes registered so far stay (the game's content, registered
  // once per process).
  bool freshSceneRegistry = true;
  // Registered with nothing in it and loaded alone; empty: no scene is loaded.
  std::string emptyScene = "Main";
  HeadlessServicesOptions services = {};
};

class EngineFixture : public ::testing::Test {
 protected:
  explicit EngineFixture(EngineFixtureOptions options = {});
  ~EngineFixture() override;

  HeadlessServices services;
};

}  // namespace chroma::testing

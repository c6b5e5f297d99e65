/*
 * Builds, drives and tears down a headless game for tests. The constructor clears process-wide
 * state, opens the embedded backend, installs the services, registers the content and ends in
 * Boot(), which runs frames until sign-in finishes or a limit is reached. Tests then act on scene
 * objects by path and move time through Engine. Engine, DataManager, GameEventManager and
 * BackendClient are reached as process-wide objects, so the constructor, Restart() and the
 * destructor each reset them.
 */
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include "game/backend/BackendClient.h"
#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/data/DataManager.h"
#include "game/driver/Driver.h"
#include "game/framework/BaseScreen.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/content/DataContent.h"
#include "game/platform/DataFolder.h"
#include "game/platform/Engine.h"
#include "game/platform/embedded/EmbeddedTransport.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/run/VariableJoystick.h"
#include "support/ScriptedIdentityProvider.h"

namespace chroma::testing {

namespace {
void ResetProcessState() {
  Engine::Reset();
  DataManager::ResetForTests();
  GameEventManager::ResetForTests();
}
}  // namespace

// Members are destroyed in reverse order, so the transport, which holds a pointer to google, goes
// first.
struct GameHarness::Backend {
  ScriptedIdentityProvider google;  // outlives the transport
  std::unique_ptr<EmbeddedTransport> transport;
};

GameHarness::GameHarness(unsigned seed, bool askDisplayName)
    : GameHarness(GameHarnessOptions{.seed = seed, .askDisplayName = askDisplayName}) {}

GameHarness::GameHarness(GameHarnessOptions options)
    : backend_(std::make_unique<Backend>()), askDisplayName_(options.askDisplayName) {
  ResetProcessState();
  BackendClient::Get().ForgetSession();
  GameSettings::Get().seed = options.seed;
  backend_->google.accounts = std::move(options.googleAccounts);
  EmbeddedTransport::Options o;
  o.seedDir = (FindDataFolder(GameSettings::Get().assetsDir) / "seed").string();
  o.google = &backend_->google;
  o.runSeed = options.seed;
  o.settingsFile = options.settingsFile;
  std::string error;
  backend_->transport = EmbeddedTransport::Open(o, &error);
  // gtest's ASSERT_ macros return from the function and cannot be used in a constructor, so the
  // failure is recorded and construction goes on.
  if (!backend_->transport) ADD_FAILURE() << "embedded backend: " << error;
  services_ = options.services;
  // A caller's services are only borrowed: they must outlive the harness, whose destructor calls
  // Remove() on them.
  if (!services_) {
    ownServices_ = std::make_unique<HeadlessServices>(HeadlessServicesOptions{.ads = ScriptedHouseAds(options.seed)});
    services_ = ownServices_.get();
  }
  Services game;
  game.backend = backend_->transport.get();
  game.localization = &content::LocalizationTables();
  services_->Install(game.With(options.overrides));
  content::RegisterAll();
  driver::RegisterAll();
  if (!Boot()) ADD_FAILURE() << "the guest sign-in did not finish";
}

// bootFrames_ counts the frames run, the first included. The loop stops at 15 * 60 = 900 frames,
// 15 simulated seconds at kFrame, and the result is then false unless sign-in has just finished.
bool GameHarness::Boot() {
  // Every frame of a test ends with the shown screens and the popup stack in
  // agreement.
  Engine::Get().AddFrameCheck("screens", CheckShownScreens);
  Engine::Get().onFrameCheckFailed = [](const std::string& name, const std::string& failure) {
    ADD_FAILURE() << "frame " << Time::frameCount() << ", check \"" << name << "\": " << failure;
  };
  SceneManager::LoadSceneNow(SceneManager::NameOfBuildIndex(0));
  // Cleared after the scene load but before the first frame, so the sign-in run by the frames
  // below finds no prompt to open.
  if (!askDisplayName_) DataManager::Instance()->openDisplayNamePopup = nullptr;
  Frames(1);
  bootFrames_ = 1;
  for (; bootFrames_ < 15 * 60 && !signedIn(); ++bootFrames_) Frames(1);
  return signedIn();
}

// Leaves services_ and backend_ in place and does not register the content again.
bool GameHarness::Restart() {
  ResetProcessState();
  BackendClient::Get().ForgetSession();
  return Boot();
}

// The state is reset while the services are still installed; the transport and any own services
// are destroyed only after this body, once Remove() has run.
GameHarness::~GameHarness() {
  ResetProcessState();
  services_->Remove();
  BackendClient::Get().ForgetSession();
}

ScriptedIdentityProvider& GameHarness::google() { return backend_->google; }

bool GameHarness::signedIn() const {
  return ServerManager::HasLiveInstance() && ServerManager::Instance()->isLoggedIn();
}

void GameHarness::Frames(int n) { Engine::Get().Frames(n, kFrame); }

// Both callbacks write to locals by reference, so each reply has to arrive within the two frames
// run after its call.
std::string GameHarness::AdView(protocol::AdPlacement at) {
  std::string view;
  ServerManager::Instance()->StartAdView(at, [&](const std::string& v, const std::string&) { view = v; });
  Frames(2);
  bool complete = false;
  ServerManager::Instance()->CompleteAdView(view, at, [&](bool ok, const std::string&) { complete = ok; });
  Frames(2);
  EXPECT_FALSE(view.empty());
  EXPECT_TRUE(complete);
  return view;
}

void GameHarness::Advance(float seconds) { Engine::Get().Advance(seconds, kFrame); }

void GameHarness::PressKey(KeyCode key) { Input::PressKey(key); }

void GameHarness::Key(KeyCode key) {
  PressKey(key);
  Frames(1);
}

SceneObject* GameHarness::Find(const std::string& path) const { return Engine::Get().FindByPath(path); }

// Checks only that the button is active and interactable, not whether something covers it, and
// runs no frame afterwards.
bool GameHarness::Click(const std::string& path) {
  SceneObject* o = Find(path);
  Button* b = o ? o->GetComponent<Button>() : nullptr;
  if (!b || !o->activeInHierarchy() || !b->interactable) {
    ADD_FAILURE() << "no shown button at " << path;
    return false;
  }
  b->Press();
  return true;
}

// With centre (100, 100) and radius 50, an offset of (0, -1) drags to (100, 50). The touch stays
// down, so further calls continue the same drag until Release().
void GameHarness::Drag(const std::string& path, float x, float y) {
  SceneObject* o = Find(path);
  Joystick* j = o ? o->GetComponent<Joystick>() : nullptr;
  ASSERT_NE(j, nullptr) << "no joystick at " << path;
  if (!j->isPressed()) j->OnPointerDown(j->Center());
  j->OnDrag(j->Center() + Vec2{x, y} * j->Radius());
}

void GameHarness::Release(const std::string& path) {
  SceneObject* o = Find(path);
  Joystick* j = o ? o->GetComponent<Joystick>() : nullptr;
  ASSERT_NE(j, nullptr) << "no joystick at " << path;
  if (j->isPressed()) j->OnPointerUp(j->Center());
}

// Runs the frame checks first, so changes made since the last frame, by a Click() for example, are
// checked too.
nlohmann::json GameHarness::State() const {
  Engine::Get().RunFrameChecks();
  nlohmann::json state = nlohmann::json::object();
  driver::CollectState(state);
  return state;
}

}  // namespace chroma::testing

#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include "game/backend/BackendClient.h"
#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/data/DataManager.h"
#include "game/driver/Driver.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Backend.h"
#include "game/platform/Engine.h"
#include "game/platform/HouseAds.h"
#include "game/platform/embedded/EmbeddedTransport.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/run/VariableJoystick.h"

namespace chroma::testing {

namespace {
void ResetProcessState() {
  Engine::Reset();
  DataManager::ResetForTests();
  GameEventManager::ResetForTests();
}
}  // namespace

struct GameHarness::Services {
  std::unique_ptr<EmbeddedTransport> backend;
  std::unique_ptr<HouseAdNetwork> ads;
};

GameHarness::GameHarness(unsigned seed, bool askDisplayName)
    : services_(std::make_unique<Services>()), askDisplayName_(askDisplayName) {
  ResetProcessState();
  BackendClient::Get().ForgetSession();
  Prefs::SetBackend(&prefs_);
  GameSettings::Get().seed = seed;
  EmbeddedTransport::Options o;
  o.seedDir = std::string(CHROMA_ASSETS_DIR) + "/seed";
  std::string error;
  services_->backend = EmbeddedTransport::Open(o, &error);
  if (!services_->backend) ADD_FAILURE() << "embedded backend: " << error;
  Backend::Set(services_->backend.get());
  HouseAdSettings ads;
  ads.scripted = true;
  ads.seed = seed ? seed : 1;
  services_->ads = std::make_unique<HouseAdNetwork>(ads);
  AdNetwork::Set(services_->ads.get());
  content::RegisterAll();
  driver::RegisterAll();
  if (!Boot()) ADD_FAILURE() << "the guest sign-in did not finish";
}

bool GameHarness::Boot() {
  SceneManager::LoadSceneNow(SceneManager::NameOfBuildIndex(0));
  if (!askDisplayName_) DataManager::Instance()->openDisplayNamePopup = nullptr;
  Frames(1);
  bootFrames_ = 1;
  for (; bootFrames_ < 15 * 60 && !signedIn(); ++bootFrames_) Frames(1);
  return signedIn();
}

bool GameHarness::Restart() {
  ResetProcessState();
  BackendClient::Get().ForgetSession();
  return Boot();
}

GameHarness::~GameHarness() {
  ResetProcessState();
  Prefs::SetBackend(nullptr);
  AdNetwork::Set(nullptr);
  Backend::Set(nullptr);
  BackendClient::Get().ForgetSession();
}

bool GameHarness::signedIn() const {
  return ServerManager::HasLiveInstance() && ServerManager::Instance()->isLoggedIn();
}

void GameHarness::Frames(int n) { Engine::Get().Frames(n, kFrame); }

void GameHarness::Advance(float seconds) { Engine::Get().Advance(seconds, kFrame); }

void GameHarness::PressKey(KeyCode key) { Input::PressKey(key); }

void GameHarness::Key(KeyCode key) {
  PressKey(key);
  Frames(1);
}

SceneObject* GameHarness::Find(const std::string& path) const { return Engine::Get().FindByPath(path); }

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

nlohmann::json GameHarness::State() const {
  nlohmann::json state = nlohmann::json::object();
  driver::CollectState(state);
  return state;
}

}  // namespace chroma::testing

/*
 * Gives each test new singletons and turns their callbacks into counters and captured lines. SetUp
 * connects the log and the event hub, builds the colour table and ends with Restart. Restart
 * replaces the DataManager alone, so it has to attach the three hooks again, while the counters,
 * logs and preferences carry over.
 */
#include "DataFixture.h"

#include "game/platform/Scene.h"
#include "game/data/ColorManager.h"

namespace chroma::testing {

namespace {

using Key = HandlerList<>::OpKey;

// The address of the static is the same on each call and belongs to nothing else, so it serves as
// a stable key. One key is enough because each subscription is on a different event.
Key CounterKey() {
  static int tag;
  Key k;
  k.type = &typeid(int*);
  const void* p = &tag;
  std::memcpy(k.bytes.data(), &p, sizeof p);
  return k;
}

}  // namespace

void DataTest::SetUp() {
  Debug::SetSink([this](LogLevel, std::string_view line) { logs_.emplace_back(line); });

  GameEventManager::ResetForTests();
  auto* hub = GameEventManager::Instance();
  hub->EventItemChanged.Subscribe(this, CounterKey(), [this] { ++itemChanged_; });
  hub->EventCoinUpdate.Subscribe(this, CounterKey(), [this] { ++coinUpdates_; });
  hub->EventFeverTicketUpdate.Subscribe(this, CounterKey(), [this] { ++ticketUpdates_; });

  auto* colors = SceneObject::Create("ColorManager")->AddComponent<ColorManager>();
  colors->colorSettings.resize(static_cast<size_t>(colorTableSize_));

  Restart();
}

void DataTest::TearDown() {
  DataManager::ResetForTests();
  GameEventManager::ResetForTests();
  // The sink captures this fixture and must be gone before the fixture is destroyed.
  Debug::SetSink(nullptr);
}

void DataTest::Restart() {
  DataManager::ResetForTests();
  dm()->sendDailyMissionReset = [this] { ++missionResets_; };
  dm()->openUpdateAlert = [this] { ++updateAlerts_; };
  dm()->openDisplayNamePopup = [this] { ++namePopups_; };
}

void DataTest::SignIn(const protocol::SignInPayload& payload, const protocol::LoginData& login) {
  dm()->InitUserData("ACC1", payload);
  dm()->SetLoginData(login);
}

bool DataTest::Logged(const std::string& fragment) const {
  for (const auto& line : logs_)
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace chroma::testing

#pragma once
// A small world for the profile, clock and sound tests: the engine fixture
// (one loaded scene, the headless services), fresh singletons, captured log
// lines and hub event counters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/MemoryPreferences.h"
#include "game/platform/headless/RecordingOS.h"
#include "protocol/DateTime.h"
#include "protocol/Records.h"
#include "support/EngineFixture.h"

namespace chroma::testing {

inline protocol::DateTime At(const char* iso) {
  auto t = protocol::ParseDateTime(iso);
  EXPECT_TRUE(t.has_value()) << iso;
  return t.value_or(protocol::EarliestDateTime());
}

inline protocol::CatalogItem Entry(std::string id, std::string cls, std::optional<uint32_t> price,
                                   std::vector<std::string> tags = {}) {
  protocol::CatalogItem item;
  item.ItemId = std::move(id);
  item.ItemClass = std::move(cls);
  item.Tags = std::move(tags);
  if (price) item.VirtualCurrencyPrices["CO"] = *price;
  return item;
}

inline protocol::InventoryItem Owned(std::string id) {
  protocol::InventoryItem item;
  item.ItemId = std::move(id);
  return item;
}

class DataTest : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Preferences that outlive a DataManager, as across an app restart.
  void Restart();
  // Sign-in with `payload` and `login`.
  void SignIn(const protocol::SignInPayload& payload, const protocol::LoginData& login);
  // Advances the engine's real clock by `seconds` (one frame).
  void AdvanceReal(float seconds) { Engine::Get().Tick(seconds); }

  bool Logged(const std::string& fragment) const;

  DataManager* dm() { return DataManager::Instance(); }

  MemoryPreferences& prefs_ = services.prefs();
  RecordingOS& os_ = services.os();
  std::vector<std::string> logs_;
  int itemChanged_ = 0;
  int coinUpdates_ = 0;
  int ticketUpdates_ = 0;
  int missionResets_ = 0;
  int updateAlerts_ = 0;
  int namePopups_ = 0;
  int colorTableSize_ = 8;
};

}  // namespace chroma::testing

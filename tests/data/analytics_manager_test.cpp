/*
 * Checks that AnalyticsManager reports Init once by itself and passes other events on to a
 * headless sink with their names, order and parameters unchanged.
 */
#include <gtest/gtest.h>

#include "game/framework/AnalyticsManager.h"
#include "game/platform/Engine.h"
#include "game/platform/headless/MemoryAnalytics.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

class AnalyticsManagerTest : public testing::EngineFixture {
 protected:
  MemoryAnalytics& sink_ = services.analytics();
};

TEST_F(AnalyticsManagerTest, LogsInitOnceAtItsFirstFrame) {
  AnalyticsManager* front = AnalyticsManager::Instance();  // created on first use
  // Creating the manager logs nothing yet. Init comes with the first frame, and running three
  // frames shows that it is not repeated.
  EXPECT_TRUE(sink_.Events().empty());
  Engine::Get().Frames(3);
  EXPECT_EQ(sink_.Names(), std::vector<std::string>{"Init"});
  EXPECT_EQ(AnalyticsManager::Instance(), front);
}

TEST_F(AnalyticsManagerTest, ForwardsNamesExactlyWithTheirParameters) {
  AnalyticsManager* front = AnalyticsManager::Instance();
  Engine::Get().Frames(1);
  // Init is already in the sink after that frame. Clearing it lets the positions below start at 0,
  // which puts the mission event at 4.
  sink_.Clear();
  front->Log("open_shop");
  // Sent twice on purpose: equal names must not be merged.
  front->Log("open_shop");
  front->Log("FullScreenAD");
  front->Log("purchase_feverticket");
  front->LogMission(3);
  front->LogParameter("Custom", {{"level", 2}, {"mode", std::string("x")}});

  EXPECT_EQ(sink_.Names(), (std::vector<std::string>{"open_shop", "open_shop", "FullScreenAD", "purchase_feverticket",
                                                     "DailyMission", "Custom"}));
  const auto& mission = sink_.Events()[4];
  ASSERT_EQ(mission.parameters.size(), 1u);
  EXPECT_EQ(mission.parameters[0], (AnalyticsParameter{"MissionIndex", 3}));
  EXPECT_TRUE(sink_.Events()[0].parameters.empty());
  EXPECT_EQ(sink_.Events()[5].parameters.size(), 2u);
}

}  // namespace
}  // namespace chroma

// One version text: the build's, reported by the stand-in OS of headless runs
// and published by the seed's title data, so a fresh backend asks no update.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "game/platform/DataFolder.h"
#include "game/platform/headless/RecordingOS.h"
#include "game/platform/Version.h"

namespace chroma {
namespace {

TEST(Version, TheSeedAndTheHeadlessOSReportTheBuildsVersion) {
  ASSERT_FALSE(BuildVersion().empty());
  EXPECT_EQ(RecordingOS().AppVersion(), BuildVersion());
  std::ifstream in(FindDataFolder("") / "seed" / "title-data.json");
  ASSERT_TRUE(in) << "the build stages the seed beside the programs";
  auto doc = nlohmann::json::parse(in);
  EXPECT_EQ(doc["Version"].get<std::string>(), BuildVersion());
  EXPECT_TRUE(doc.contains("DailyReward")) << "the rest of the title data is kept";
}

}  // namespace
}  // namespace chroma

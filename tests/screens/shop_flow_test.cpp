// The driver script tests/screens/shop_flow.jsonl on the booted game: a new
// player earns coins in runs, buys the cube and the forest green in the
// shop, and the next run climbs with both. Each check reads the state lines
// the script prints (numbered in the script's comments).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/driver/ScriptRunner.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

// The script's state lines; the other lines it prints (ignored clicks, call
// results) are kept apart.
struct Output {
  int status = -1;
  std::vector<json> states;
  std::vector<json> others;
  std::string text;
};

Output RunFlow() {
  std::ifstream file(std::string(CHROMA_SOURCE_DIR) + "/tests/screens/shop_flow.jsonl");
  EXPECT_TRUE(file) << "tests/screens/shop_flow.jsonl";
  GameHarness game(3, /*askDisplayName=*/true);
  std::ostringstream out, err;
  driver::ScriptRunner runner(out);
  Output o;
  o.status = runner.Run(file, err);
  o.text = out.str() + err.str();
  std::istringstream lines(out.str());
  for (std::string l; std::getline(lines, l);) {
    json j = json::parse(l);
    (j.contains("run") ? o.states : o.others).push_back(std::move(j));
  }
  return o;
}

// The shown cell of an item on the shop's state, or null.
json Cell(const json& shop, const std::string& itemId) {
  for (const auto& c : shop["cells"])
    if (c["itemId"] == itemId) return c;
  return nullptr;
}

TEST(ShopFlowTest, ANewPlayerEarnsCoinsBuysABodyAndAColourAndClimbsWithThem) {
  const Output o = RunFlow();
  ASSERT_EQ(o.status, 0) << o.text;
  for (const auto& other : o.others) EXPECT_FALSE(other.contains("ignored")) << other.dump();
  const auto& s = o.states;
  ASSERT_EQ(s.size(), 22u) << o.text;

  // A new player: no coins, the free ball, the first three colours.
  EXPECT_EQ(s[0]["profile"]["coin"], 0);
  EXPECT_EQ(s[0]["profile"]["body"]["itemId"], "Body_000");
  EXPECT_EQ(s[0]["profile"]["color3"], json::array({0, 1, 2}));
  EXPECT_EQ(s[0]["screens"], json::array());

  // Coins come from the free reward, then from every run and its result ad.
  EXPECT_EQ(s[1]["profile"]["coin"], 100);
  for (size_t i = 2; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(s[i]["profile"]["coin"].get<int>(), s[i - 1]["profile"]["coin"].get<int>());
    EXPECT_EQ(s[i]["lobby"]["coin"], std::to_string(s[i]["profile"]["coin"].get<int>()));
    EXPECT_EQ(s[i]["screens"], json::array());
  }
  // The first run climbed 150 tiles and paid more than the ad's 50.
  EXPECT_GT(s[2]["profile"]["coin"].get<int>() - s[1]["profile"]["coin"].get<int>(), 50);
  const int before = s[6]["profile"]["coin"];
  ASSERT_GE(before, 300);

  // The shop on its body tab: the worn ball free, the cube for sale at 300.
  const json& shop = s[7]["shop"];
  ASSERT_TRUE(shop.is_object());
  EXPECT_EQ(shop["tab"], "Body");
  EXPECT_EQ(shop["coin"], std::to_string(before));
  EXPECT_EQ(Cell(shop, "Body_000"), (json{{"itemId", "Body_000"}, {"owned", true}, {"worn", true}, {"price", nullptr},
                                          {"affordable", false}}));
  EXPECT_EQ(Cell(shop, "Body_001"), (json{{"itemId", "Body_001"}, {"owned", false}, {"worn", false}, {"price", "300"},
                                          {"affordable", true}}));
  EXPECT_EQ(shop["joystick"]["shown"], false);

  // The tap asks, the avatar tries the cube on; yes buys it at 300.
  EXPECT_EQ(s[8]["screens"], json::array({"ShopPopup", "AlertPopup"}));
  EXPECT_EQ(s[8]["shop"]["preview"]["body"], "Shape001");
  EXPECT_EQ(s[8]["shop"]["preview"]["tryOn"], "Body_001");
  EXPECT_EQ(s[9]["screens"], json::array({"ShopPopup", "RewardConfirmPopup"}));
  EXPECT_EQ(s[9]["profile"]["coin"], before - 300);
  EXPECT_EQ(s[9]["shop"]["coin"], std::to_string(before - 300));
  EXPECT_EQ(Cell(s[9]["shop"], "Body_001")["owned"], true);
  EXPECT_EQ(Cell(s[9]["shop"], "Body_001")["worn"], false);
  EXPECT_EQ(Cell(s[9]["shop"], "Body_001")["price"], nullptr);
  EXPECT_EQ(s[9]["profile"]["body"]["itemId"], "Body_000");
  EXPECT_EQ(s[9]["shop"]["preview"]["body"], "Shape000");

  // The second tap wears it, on the profile and on the preview.
  EXPECT_EQ(s[10]["profile"]["body"]["itemId"], "Body_001");
  EXPECT_EQ(Cell(s[10]["shop"], "Body_001")["worn"], true);
  EXPECT_EQ(Cell(s[10]["shop"], "Body_000")["worn"], false);
  EXPECT_EQ(s[10]["shop"]["preview"]["body"], "Shape001");

  // The next runs already climb as the cube.
  EXPECT_EQ(s[11]["runLook"]["body"], "Shape001");
  const int second = s[15]["profile"]["coin"];
  ASSERT_GE(second, 300);

  // The colour tab: the wheel shows the set; forest green for sale.
  const json& colours = s[16]["shop"];
  EXPECT_EQ(colours["tab"], "Color");
  EXPECT_EQ(colours["joystick"]["shown"], true);
  EXPECT_EQ(colours["joystick"]["colors"], json::array({"#d55e00", "#56b4e9", "#f0e442"}));
  EXPECT_EQ(Cell(colours, "Color_003")["price"], "300");
  EXPECT_EQ(Cell(colours, "Color_003")["affordable"], true);
  EXPECT_EQ(Cell(colours, "Color_002")["price"], nullptr);

  // Bought: owned, in no slot yet.
  EXPECT_EQ(s[17]["screens"], json::array({"ShopPopup", "AlertPopup"}));
  EXPECT_EQ(s[18]["profile"]["coin"], second - 300);
  EXPECT_EQ(Cell(s[18]["shop"], "Color_003")["owned"], true);
  EXPECT_EQ(Cell(s[18]["shop"], "Color_003")["price"], nullptr);
  EXPECT_EQ(s[18]["profile"]["color3"], json::array({0, 1, 2}));

  // Slot 2 lit, the forest green in it, checked; the next run's colours follow.
  const json& placed = s[19]["shop"];
  EXPECT_EQ(s[19]["profile"]["color3"], json::array({0, 1, 3}));
  EXPECT_EQ(placed["joystick"]["edited"], 2);
  EXPECT_EQ(placed["joystick"]["lit"], 2);
  EXPECT_EQ(placed["joystick"]["colors"][2], "#009e73");
  EXPECT_EQ(Cell(placed, "Color_003")["checked"], true);
  EXPECT_EQ(Cell(placed, "Color_002")["checked"], false);

  // The next run: the cube in forest green, slot 2 of the joystick forest
  // green and lit (a run starts on colour 2), forest green among the tiles.
  for (size_t i : {20u, 21u}) {
    SCOPED_TRACE(i);
    const json& look = s[i]["runLook"];
    EXPECT_EQ(s[i]["hud"]["shown"], true);
    EXPECT_EQ(look["body"], "Shape001");
    EXPECT_EQ(look["color3"], json::array({0, 1, 3}));
    EXPECT_EQ(look["joystick"], json::array({"#d55e00", "#56b4e9", "#009e73"}));
    EXPECT_EQ(look["tiles"], json::array({"#d55e00", "#56b4e9", "#009e73"}));
  }
  EXPECT_EQ(s[20]["hud"]["joystickSector"], 2);
  EXPECT_EQ(s[20]["run"]["selectIndex"], 2);
  EXPECT_EQ(s[20]["runLook"]["bodyColor"], "#26ad88");  // forest green, lightened for the avatar
  EXPECT_EQ(s[20]["runLook"]["avatarColors"][2], "#26ad88");
  EXPECT_EQ(s[21]["run"]["score"], 5);
}

}  // namespace
}  // namespace chroma::testing

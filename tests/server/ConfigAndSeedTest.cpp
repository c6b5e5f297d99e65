// The settings file and the seed content.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "protocol/Records.h"
#include "server/config/ServerConfig.h"
#include "server/service/Service.h"

namespace chroma::server {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every setting, read back from the example file and from the defaults.
TEST(Config, TheExampleFileHoldsTheDefaults) {
  ServerConfig defaults, loaded;
  std::string error;
  ASSERT_TRUE(LoadConfigFile(std::string(CHROMA_SOURCE_DIR) + "/chroma-server.toml", loaded, &error)) << error;
  auto want = ListSettings(defaults);
  auto got = ListSettings(loaded);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].value, want[i].value) << want[i].key;
  EXPECT_TRUE(ChangedSettings(defaults, loaded).empty());
}

// A reload puts the live settings in force and names the rest, which keep
// their running values until a restart.
TEST(Config, AReloadTakesTheLiveSettingsOnly) {
  ServerConfig running, next;
  std::string error;
  ASSERT_TRUE(LoadConfigText("log_level = \"debug\"\n[scripts]\nrevive_price = 70\ncatalog_version = \"2.00\"\n"
                             "mission_rewards = [1, 2, 3, 4, 5, 6]\n[http]\nport = 9999\n[postgres]\npool = 3",
                             next, &error))
      << error;
  ServerConfig applied = WithLiveSettings(running, next);
  EXPECT_EQ(applied.logLevel, "debug");
  EXPECT_EQ(applied.backend.scripts.revivePrice, 70);
  EXPECT_EQ(applied.backend.scripts.catalogVersion, "2.00");
  EXPECT_EQ(applied.backend.scripts.missionRewards[5], 6);
  EXPECT_EQ(applied.port, running.port);
  EXPECT_EQ(applied.postgres.pool, running.postgres.pool);
  std::map<std::string, bool> changed;
  for (const auto& c : ChangedSettings(running, next)) changed[c.key] = c.live;
  EXPECT_EQ(changed, (std::map<std::string, bool>{{"http.port", false},
                                                  {"log_level", true},
                                                  {"postgres.pool", false},
                                                  {"scripts.catalog_version", true},
                                                  {"scripts.mission_rewards", true},
                                                  {"scripts.revive_price", true}}));
  EXPECT_TRUE(ChangedSettings(next, WithLiveSettings(next, next)).empty());
}

TEST(Config, SettingsAreCheckedKeyByKey) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"scripts.revive_price = 60", true},
      {"log_level = \"warn\"", true},
      {"log_level = \"verbose\"", false},
      {"log_level = \"Info\"", false},
      {"[postgres]\nconnect_timeout_ms = 500\nstatement_timeout_ms = 800", true},
      {"postgres.statement_timeout_ms = 0", false},
      {"[health]\nprobe_interval_ms = 50", false},
      {"[ranks]\noutbox_interval_ms = 100\ncheck_interval_seconds = 0", true},
      {"[http]\nport = 9090\nthreads = 8", true},
      {"scripts.day_start_minutes = 540", true},
      {"scripts.day_start_minutes = 1440", false},
      {"scripts.revive_price = \"60\"", false},
      {"scripts.revive_price = -1", false},
      {"scripts.mission_rewards = [1, 2, 3]", false},
      {"scripts.no_such_key = 1", false},
      {"porrt = 1", false},
      {"http.port = 70000", false},
      {"[postgres]\npool = 32\nacquire_timeout_ms = 500\nattempts = 3\nschema = \"game\"", true},
      {"postgres.pool = 0", false},
      {"postgres.attempts = 0", false},
      {"postgres.acquire_timeout_ms = 0", false},
      {"this is not toml", false},
      {"rank_index = \"redis\"", true},
      {"rank_index = \"memory\"", true},
      {"rank_index = \"sql\"", false},
      {"[redis]\nsocket = \"/run/redis/redis.sock\"\npassword = \"s3cret\"\ntimeout_ms = 500", true},
      {"redis.timeout_ms = 0", false},
      {"redis.port = 0", false},
      {"redis.connections = 0", false},
  };
  for (const auto& c : cases) {
    ServerConfig config;
    std::string error;
    EXPECT_EQ(LoadConfigText(c.text, config, &error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  ServerConfig config;
  std::string error;
  ASSERT_TRUE(LoadConfigText("[scripts]\nrevive_price = 60\nday_start_minutes = 540\n[http]\nport = 9090", config, &error));
  EXPECT_EQ(config.backend.scripts.revivePrice, 60);
  EXPECT_EQ(config.backend.scripts.dayStart, std::chrono::minutes(540));
  EXPECT_EQ(config.port, 9090);
  ASSERT_TRUE(LoadConfigText("rank_index = \"redis\"\n[redis]\nhost = \"10.0.0.5\"\nport = 6380\nkey_prefix = \"eu:\"",
                             config, &error));
  EXPECT_EQ(config.ranks.kind, rank::RankIndexKind::Redis);
  EXPECT_EQ(config.ranks.redis.host, "10.0.0.5");
  EXPECT_EQ(config.ranks.redis.port, 6380);
  EXPECT_EQ(config.ranks.redis.keyPrefix, "eu:");
}

// The Redis index holds scores up to 8,388,607 exactly; a higher allowed
// score stops the service at start, before any Redis is reached.
TEST(Config, ARedisRankIndexRefusesAMaxScoreItCannotHold) {
  ServerConfig config;
  config.database = ":memory:";
  config.backend.wordSheetPath = std::string(CHROMA_BINARY_DIR) + "/share/chroma-server/FilteringSheet.csv";
  config.ranks.kind = rank::RankIndexKind::Redis;
  config.ranks.redis.socket = "/nonexistent/redis.sock";
  config.backend.scripts.maxScore = 8'388'608;
  std::string error;
  EXPECT_EQ(Service::Open(config, nullptr, &error), nullptr);
  EXPECT_NE(error.find("scripts.max_score"), std::string::npos) << error;
  // A Redis that does not answer does not stop the start: rank calls wait for it.
  config.backend.scripts.maxScore = 8'388'607;
  auto service = Service::Open(config, nullptr, &error);
  ASSERT_NE(service, nullptr) << error;
  EXPECT_EQ(service->backend().health().ranks(), RanksState::Unreachable);
  EXPECT_NE(service->backend().health().ranksProblem().find("cannot reach Redis at /nonexistent/redis.sock"),
            std::string::npos);
}

TEST(Seed, CatalogueHasTheExpectedShape) {
  auto items = protocol::Parse<std::vector<protocol::CatalogItem>>(
      ReadAll(std::string(CHROMA_SOURCE_DIR) + "/assets/seed/catalog-1.00.json"));
  ASSERT_TRUE(items.ok()) << items.error();
  std::map<std::string, std::vector<uint32_t>> prices;  // on sale, by class, in index order
  bool withdrawn = false;
  for (const auto& item : items.value()) {
    if (!item.Tags.empty() && item.Tags[0] == "Remove") {
      withdrawn = true;
      continue;
    }
    std::string digits;
    for (char c : item.ItemId)
      if (c >= '0' && c <= '9') digits += c;
    ASSERT_EQ(std::stoul(digits), prices[item.ItemClass].size()) << item.ItemId << ": indexes run from 0";
    prices[item.ItemClass].push_back(item.VirtualCurrencyPrices.at("CO"));
  }
  EXPECT_TRUE(withdrawn);
  const std::pair<const char*, size_t> minimum[] = {{"Body", 12}, {"Face", 12}, {"Effect", 8}, {"Color", 12}};
  for (const auto& [cls, count] : minimum) {
    const auto& p = prices[cls];
    EXPECT_GE(p.size(), count) << cls;
    size_t free = std::string(cls) == "Color" ? 3 : 1;
    for (size_t i = 0; i < p.size(); ++i) {
      if (i < free) {
        EXPECT_EQ(p[i], 0u) << cls << " " << i;
      } else {
        EXPECT_GT(p[i], p[i - 1]) << cls << " " << i << ": prices rise";
      }
    }
  }
}

TEST(Seed, TitleDataHoldsTheDailyTableAndTheBuildsVersion) {
  // The build writes the version into its copy of the title data.
  auto doc = nlohmann::json::parse(ReadAll(std::string(CHROMA_BINARY_DIR) + "/share/chroma-server/seed/title-data.json"));
  EXPECT_EQ(doc["Version"], CHROMA_VERSION);
  auto table = protocol::Parse<std::vector<protocol::DailyRewardData>>(doc["DailyReward"].get<std::string>());
  ASSERT_TRUE(table.ok()) << table.error();
  ASSERT_EQ(table->size(), 6u);
  int tickets = 0;
  for (int day = 0; day < 6; ++day) {
    EXPECT_EQ(table.value()[static_cast<size_t>(day)].Day, day);
    tickets += table.value()[static_cast<size_t>(day)].Type == "FeverTicket";
  }
  EXPECT_GT(tickets, 0);
}

}  // namespace
}  // namespace chroma::server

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

// Checks the settings loader, the score limit tied to the Redis rank index, and the seed files the
// server ships with. Settings are loaded from the example file or from short texts and compared
// field by field, while the seed JSON is read whole by ReadAll and parsed into protocol records. A
// file that cannot be opened reads as an empty string, so the failure shows up in the parse. Paths
// start from the source or the build directory, both fixed at compile time.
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
  EXPECT_EQ(loaded.port, defaults.port);
  EXPECT_EQ(loaded.bodyLimit, defaults.bodyLimit);
  EXPECT_EQ(loaded.backend.sessionLifetime, defaults.backend.sessionLifetime);
  const auto &a = loaded.backend.scripts, &b = defaults.backend.scripts;
  EXPECT_EQ(a.missionRewards, b.missionRewards);
  EXPECT_EQ(a.rewardCoinMaxPerCall, b.rewardCoinMaxPerCall);
  EXPECT_EQ(a.rewardCoinMaxPerHour, b.rewardCoinMaxPerHour);
  EXPECT_EQ(loaded.backend.expiredSessionRetention, defaults.backend.expiredSessionRetention);
  EXPECT_EQ(loaded.backend.requestReplyLifetime, defaults.backend.requestReplyLifetime);
  EXPECT_EQ(loaded.headerTimeout, defaults.headerTimeout);
  EXPECT_EQ(loaded.housekeepingInterval, defaults.housekeepingInterval);
  EXPECT_EQ(a.timeRewardCoinInterval, b.timeRewardCoinInterval);
  EXPECT_EQ(a.timeRewardFeverInterval, b.timeRewardFeverInterval);
  EXPECT_EQ(a.revivePrice, b.revivePrice);
  EXPECT_EQ(a.dayStart, b.dayStart);
  EXPECT_EQ(loaded.ranks.kind, defaults.ranks.kind);
  EXPECT_EQ(loaded.ranks.redis.port, defaults.ranks.redis.port);
  EXPECT_EQ(loaded.ranks.redis.timeout, defaults.ranks.redis.timeout);
  EXPECT_EQ(loaded.ranks.redis.keyPrefix, defaults.ranks.redis.keyPrefix);
  EXPECT_EQ(loaded.ranks.redis.connections, defaults.ranks.redis.connections);
  EXPECT_EQ(loaded.postgres.pool, defaults.postgres.pool);
  EXPECT_EQ(loaded.postgres.acquireTimeout, defaults.postgres.acquireTimeout);
  EXPECT_EQ(loaded.postgres.attempts, defaults.postgres.attempts);
  EXPECT_EQ(loaded.postgres.schema, defaults.postgres.schema);
  EXPECT_EQ(loaded.maxConnections, defaults.maxConnections);
  EXPECT_EQ(loaded.maxConnectionsPerAddress, defaults.maxConnectionsPerAddress);
  EXPECT_EQ(loaded.metricsToken, defaults.metricsToken);
  EXPECT_EQ(loaded.refusalPause, defaults.refusalPause);
  const auto &lb = loaded.backend, &db = defaults.backend;
  EXPECT_EQ(lb.maxLiveSessions, db.maxLiveSessions);
  EXPECT_EQ(lb.maxAnalyticsEvents, db.maxAnalyticsEvents);
  EXPECT_EQ(lb.analyticsRetention, db.analyticsRetention);
  EXPECT_EQ(lb.maxAnalyticsEventBytes, db.maxAnalyticsEventBytes);
  EXPECT_EQ(lb.maxConcurrentExports, db.maxConcurrentExports);
  for (size_t i = 0; i < kLimitClasses; ++i) {
    auto c = static_cast<LimitClass>(i);
    EXPECT_EQ(lb.limits.Of(c).perHour, db.limits.Of(c).perHour) << LimitClassName(c);
    EXPECT_EQ(lb.limits.Of(c).burst, db.limits.Of(c).burst) << LimitClassName(c);
  }
  EXPECT_EQ(lb.limits.maxTracked, db.limits.maxTracked);
  const auto &lc = loaded.console, &dc = defaults.console;
  EXPECT_EQ(lc.maxConnections, dc.maxConnections);
  EXPECT_EQ(lc.signInFreeFailures, dc.signInFreeFailures);
  EXPECT_EQ(lc.signInFreeFailuresPerName, dc.signInFreeFailuresPerName);
  EXPECT_EQ(lc.signInFreeFailuresPerAddress, dc.signInFreeFailuresPerAddress);
  EXPECT_EQ(lc.deviceLifetime, dc.deviceLifetime);
  EXPECT_EQ(lc.passwordChecks, dc.passwordChecks);
  EXPECT_EQ(lc.passwordCheckQueue, dc.passwordCheckQueue);
  EXPECT_EQ(lc.passwordCheckWait, dc.passwordCheckWait);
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
      {"[limits]\nscripts_per_hour = 100\nscripts_burst = 5\nmax_tracked = 10", true},
      {"limits.sign_in_per_hour = 0", true},
      {"limits.scripts_burst = 0", false},
      {"limits.scripts_per_hour = -1", false},
      {"limits.unknown_per_hour = 5", false},
      {"session.max_live_per_account = 0", false},
      {"analytics.retention_days = 0", false},
      {"analytics.max_event_bytes = 10", false},
      {"exports.max_concurrent = 0", false},
      {"[http]\nmax_connections = 500\nmax_connections_per_address = 0\nmetrics_token = \"t\"", true},
      {"http.max_connections = 0", false},
      {"[console]\npassword_checks = 4\npassword_check_queue = 0\nmax_connections = 8", true},
      {"console.password_checks = 0", false},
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
    // Only the first tag marks a withdrawn item. It is skipped before the index check, so its
    // number need not fit the sequence.
    if (!item.Tags.empty() && item.Tags[0] == "Remove") {
      withdrawn = true;
      continue;
    }
    std::string digits;
    for (char c : item.ItemId)
      if (c >= '0' && c <= '9') digits += c;
    // The digits of the id must equal the number of items of that class already seen. The fourth
    // body on sale has to be number 3; a gap, a duplicate or a wrong order fails.
    ASSERT_EQ(std::stoul(digits), prices[item.ItemClass].size()) << item.ItemId << ": indexes run from 0";
    // at() throws when an item on sale has no CO price, which fails the test.
    prices[item.ItemClass].push_back(item.VirtualCurrencyPrices.at("CO"));
  }
  EXPECT_TRUE(withdrawn);
  const std::pair<const char*, size_t> minimum[] = {{"Body", 12}, {"Face", 12}, {"Effect", 8}, {"Color", 12}};
  for (const auto& [cls, count] : minimum) {
    // A class missing from the file gives an empty list here and fails the minimum count.
    const auto& p = prices[cls];
    EXPECT_GE(p.size(), count) << cls;
    // The first three colors are free, and the first item of each other class.
    size_t free = std::string(cls) == "Color" ? 3 : 1;
    for (size_t i = 0; i < p.size(); ++i) {
      if (i < free) {
        EXPECT_EQ(p[i], 0u) << cls << " " << i;
      } else {
        // Strictly rising, so equal neighbours fail. The first paid item is compared with a free
        // one and must cost more than 0. Since i is at least 1 here, i - 1 stays in range.
        EXPECT_GT(p[i], p[i - 1]) << cls << " " << i << ": prices rise";
      }
    }
  }
}

TEST(Seed, TitleDataHoldsTheDailyTableAndTheBuildsVersion) {
  // The build writes the version into its copy of the title data.
  auto doc = nlohmann::json::parse(ReadAll(std::string(CHROMA_BINARY_DIR) + "/share/chroma-server/seed/title-data.json"));
  EXPECT_EQ(doc["Version"], CHROMA_VERSION);
  // DailyReward is a string that itself contains JSON, so it is parsed a second time.
  auto table = protocol::Parse<std::vector<protocol::DailyRewardData>>(doc["DailyReward"].get<std::string>());
  ASSERT_TRUE(table.ok()) << table.error();
  // Fatal, because the loop below indexes six rows.
  ASSERT_EQ(table->size(), 6u);
  int tickets = 0;
  for (int day = 0; day < 6; ++day) {
    // Days count from 0 and must match their position in the table.
    EXPECT_EQ(table.value()[static_cast<size_t>(day)].Day, day);
    // The comparison adds 1 for a ticket day and 0 for any other.
    tickets += table.value()[static_cast<size_t>(day)].Type == "FeverTicket";
  }
  EXPECT_GT(tickets, 0);
}

}  // namespace
}  // namespace chroma::server

// The SQLite store on a small disk (a tmpfs of its own, mounted by the test;
// skipped where mounting is not allowed) that fills up: writes answer 503
// StoreUnavailable and /readyz says "full"; reads, and the sign-in of an
// existing player, are still served; nothing acknowledged is lost, and once
// space is free again writes and readiness come back, with the sessions
// made meanwhile stored.
#include <sys/mount.h>

#include <fstream>

#include "Harness.h"

namespace chroma::server::testing {
namespace {

class DiskFull : public ServerTest {
 protected:
  void SetUp() override {
    mount_ = std::filesystem::temp_directory_path() / ("chroma-disk-full-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=4m") != 0) {
      std::filesystem::remove(mount_);
      mount_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    ServerTest::SetUp();
  }
  void TearDown() override {
    ServerTest::TearDown();
    if (mount_.empty()) return;
    ::umount2(mount_.c_str(), MNT_DETACH);
    std::filesystem::remove(mount_);
  }
  void Configure(ServerConfig& c) override {
    c.database = (mount_ / "game.db").string();
    // The filler events are larger than the default bound of an event.
    c.backend.maxAnalyticsEventBytes = 4096;
  }
  // Writes a file until the disk has no room left.
  void Fill() {
    std::ofstream out(mount_ / "filler", std::ios::binary);
    std::string block(64 * 1024, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  void Free() { std::filesystem::remove(mount_ / "filler"); }
  std::filesystem::path mount_;
};

TEST_F(DiskFull, WritesAreRefusedWithA503AndReadsAndSignInGoOn) {
  auto p = SignIn("disk-full");
  Grant(p, kCoins, 500);
  Script(p, "NewBestScore", {{"score", 700}});
  Fill();
  // The first writes may still fit in the WAL: write until one is refused.
  int acknowledged = 0;
  HttpReply refused;
  for (int i = 1; i <= 2000; ++i) {
    auto r = Post("/v1/analytics/events",
                  {{"Events", json::array({{{"Name", "Filler"},
                                            {"Time", "2026-12-22T09:59:00Z"},
                                            {"Params", {{"n", std::string(2000, 'x')}}}}})}},
                  p.token);
    if (r.status != 200) {
      refused = r;
      break;
    }
    ++acknowledged;
  }
  ASSERT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(refused.doc.value("error", ""), "StoreUnavailable");
  service_->backend().ProbeHealth("disk-test");
  auto ready = client_->Get("/readyz");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.doc["store"], "full") << ready.body;
  EXPECT_EQ(client_->Get("/healthz").status, 200);

  // Reads and an existing player's sign-in are served; a new player is not.
  auto login = Script(p, "Login");
  EXPECT_FALSE(login["result"].is_null()) << login.dump();
  // A score that is not better writes nothing: it is answered; a new best is refused.
  auto kept = Script(p, "NewBestScore", {{"score", 100}});
  EXPECT_EQ(kept["result"]["score"], 700) << kept.dump();
  EXPECT_EQ(kept["result"]["rank"], 0) << kept.dump();
  auto better = Post("/v1/scripts/run", {{"FunctionName", "NewBestScore"}, {"FunctionParameter", {{"score", 900}}}},
                     p.token);
  EXPECT_EQ(better.status, 503) << better.body;
  auto again = SignIn("disk-full");
  ASSERT_FALSE(again.token.empty());
  EXPECT_FALSE(Script(again, "Login")["result"].is_null());
  auto fresh = Post("/v1/auth/custom-id", {{"CustomId", "disk-new"}, {"CreateAccount", true}});
  EXPECT_EQ(fresh.status, 503) << fresh.body;

  Free();
  service_->backend().ProbeHealth("disk-test");
  EXPECT_EQ(client_->Get("/readyz").status, 200);
  EXPECT_EQ(Balance(p, kCoins), 500);
  {
    auto tx = service_->store().Begin(store::TxMode::Read);
    EXPECT_EQ(tx->AnalyticsEventCount(p.accountId), acknowledged);
  }
  // The session made while the disk was full is in the store now: another
  // service on the database knows it.
  std::string error;
  auto other = Service::Open(config_, &clock_, &error);
  ASSERT_TRUE(other) << error;
  EXPECT_TRUE(other->backend().Authenticate(again.token).ok());
  auto coins = Script(again, "RewardCoin", {{"coin", 5}, {"AD", false}});
  EXPECT_TRUE(coins["logs"].empty()) << coins.dump();
}

}  // namespace
}  // namespace chroma::server::testing

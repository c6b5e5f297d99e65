// Two chroma-server processes on one PostgreSQL schema: what one process
// wrote, the other answers by (sessions, request ids, timers, balances,
// inventory), and the races that are exact in one process stay exact across
// two. Ranks are left out: each process keeps its own rank index.
//
// Skipped without CHROMA_TEST_PG.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "RaceCases.h"
#include "server/core/Wallet.h"
#include "server/store/postgres/PostgresStore.h"

namespace chroma::server::testing {
namespace {

uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One chroma-server process, started from the build tree with a settings
// file of its own; stopped (SIGTERM) when destroyed.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& dir, const std::string& name, const std::string& database,
                const std::string& schema)
      : port_(FreePort()) {
    auto settings = dir / (name + ".toml");
    std::ofstream(settings) << "database = \"" << database << "\"\n"
                            << "seed_dir = \"" << CHROMA_BINARY_DIR << "/share/chroma-server/seed\"\n"
                            << "log_level = \"warn\"\n"
                            << "[postgres]\nschema = \"" << schema << "\"\npool = 8\n"
                            << "[http]\nport = " << port_ << "\nthreads = 4\n"
                            << "[names]\nword_sheet = \"" << CHROMA_BINARY_DIR
                            << "/share/chroma-server/FilteringSheet.csv\"\n"
                            << "[console]\nenabled = false\n"
                            // Plain scores and run coins, as older clients send them.
                            << "[scripts]\nverify_runs = false\n[ads]\nview_seconds = 0\n";
    std::string log = (dir / (name + ".log")).string();
    std::string program = std::string(CHROMA_BINARY_DIR) + "/server/chroma-server";
    std::string config = settings.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      FILE* out = std::freopen(log.c_str(), "w", stderr);
      (void)out;
      ::execl(program.c_str(), program.c_str(), "--config", config.c_str(), "serve", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits until the process answers its health check (or has ended).
  bool WaitUntilServing() {
    HttpClient probe(port_);
    for (int i = 0; i < 300; ++i) {
      if (probe.Get("/healthz").status == 200) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  uint16_t port() const { return port_; }

 private:
  uint16_t port_;
  pid_t pid_ = -1;
};

class TwoProcesses : public ::testing::Test, public RaceRig {
 protected:
  void SetUp() override {
    std::string uri = PostgresUri();
    if (uri.empty()) GTEST_SKIP() << "CHROMA_TEST_PG is not set";
    schema_ = "chroma_processes_test_" + std::to_string(::getpid());
    std::string error;
    ASSERT_TRUE(DropPostgresSchema(schema_, &error)) << error;
    dir_ = std::filesystem::temp_directory_path() / ("chroma-processes-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The first migrates and seeds; the second finds both done.
    // A free port can be taken between its choice and the server's bind on a
    // busy machine: such a start is tried again on another.
    for (const char* name : {"first", "second"}) {
      bool serving = false;
      for (int attempt = 0; attempt < 3 && !serving; ++attempt) {
        auto process = std::make_unique<ServerProcess>(dir_, name, uri, schema_);
        serving = process->WaitUntilServing();
        if (serving) processes_.push_back(std::move(process));
      }
      ASSERT_TRUE(serving) << name << " process did not start; see " << (dir_ / (std::string(name) + ".log"));
    }
    store_ = store::PostgresStore::Open(std::getenv("CHROMA_TEST_PG"), schema_, &error);
    ASSERT_TRUE(store_) << error;
  }
  void TearDown() override {
    if (store_) {
      auto tx = store_->Begin(store::TxMode::Read);
      for (const auto& id : accounts_) {
        for (const char* currency : {kCoins, kFeverTickets})
          EXPECT_EQ(tx->Balance(id, currency), tx->LedgerSum(id, currency)) << "account " << id << " " << currency;
      }
    }
    store_.reset();
    processes_.clear();
    if (!schema_.empty()) DropPostgresSchema(schema_, nullptr);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  uint16_t PortFor(int i) override { return processes_[static_cast<size_t>(i % 2)]->port(); }
  RacePlayer NewPlayer(const std::string& customId, int i) override {
    HttpClient c(PortFor(i));
    return SignIn(c, customId);
  }
  // A view of the placement, taken on one process and reported complete on it.
  static json WithAd(HttpClient& c, const RacePlayer& p, const std::string& placement, json arg) {
    auto ticket = Script(c, p, "StartAd", {{"placement", placement}});
    std::string id = ticket["result"]["AdId"].get<std::string>();
    auto done = c.Post("/v1/ads/house/watched", json{{"AdId", id}, {"Placement", placement}}.dump(), p.token);
    EXPECT_EQ(done.status, 200) << done.body;
    arg["ad"] = id;
    return arg;
  }
  RacePlayer SignIn(HttpClient& c, const std::string& customId) {
    auto r = c.Post("/v1/auth/custom-id", json{{"CustomId", customId}, {"CreateAccount", true}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    RacePlayer p{r.doc.value("SessionToken", ""), r.doc.value("AccountId", "")};
    accounts_.push_back(p.accountId);
    return p;
  }
  static json Script(HttpClient& c, const RacePlayer& p, const std::string& name, const json& arg = nullptr,
                     const std::string& requestId = "") {
    json body = {{"FunctionName", name}};
    if (!arg.is_null()) body["FunctionParameter"] = arg;
    auto r = c.Post("/v1/scripts/run", body.dump(), p.token, requestId);
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    return r.doc;
  }
  void Grant(const RacePlayer& p, const std::string& currency, int64_t amount) override {
    auto tx = store_->Begin(store::TxMode::Write);
    ASSERT_TRUE(ApplyDelta(*tx, p.accountId, currency, amount, "test grant", SystemClock().Now()).ok());
    tx->Commit();
  }
  int64_t Balance(const RacePlayer& p, const std::string& currency) override {
    return store_->Begin(store::TxMode::Read)->Balance(p.accountId, currency);
  }

  std::string schema_;
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<ServerProcess>> processes_;
  std::unique_ptr<store::Store> store_;
  std::vector<std::string> accounts_;
};

TEST_F(TwoProcesses, OneClientAlternatingBetweenThemSeesOneAccount) {
  HttpClient a(PortFor(0)), b(PortFor(1));
  auto p = SignIn(a, "wanderer");
  // The session of one process is good on the other.
  auto login = Script(b, p, "Login", {{"version", "1.00"}});
  EXPECT_TRUE(login["logs"].empty()) << login.dump();

  // A view taken on one process pays on the other.
  EXPECT_EQ(Script(b, p, "RewardCoin", WithAd(a, p, "ResultBonus", {{"coin", 10}, {"AD", true}}))["result"], 60);
  EXPECT_EQ(Script(a, p, "RewardCoin", WithAd(b, p, "ResultBonus", {{"coin", 10}, {"AD", true}}))["result"], 120);

  Grant(p, kCoins, 300);
  auto bought = b.Post("/v1/catalog/purchase", R"({"ItemId":"Body_001","Price":300,"VirtualCurrency":"CO"})", p.token);
  EXPECT_EQ(bought.status, 200) << bought.body;
  auto again = a.Post("/v1/catalog/purchase", R"({"ItemId":"Body_001","Price":300,"VirtualCurrency":"CO"})", p.token);
  EXPECT_NE(again.status, 200) << "the other process knows the item is owned";
  EXPECT_EQ(Script(a, p, "Login", {{"version", "1.00"}})["result"]["Inventory"].size(), 1u);
  EXPECT_EQ(Balance(p, kCoins), 120);

  // The timer one process set holds on the other.
  EXPECT_TRUE(Script(a, p, "TimeRewardCoin", WithAd(a, p, "TimeRewardCoin", json::object()))["logs"].empty());
  EXPECT_FALSE(Script(b, p, "TimeRewardCoin", WithAd(b, p, "TimeRewardCoin", json::object()))["logs"].empty())
      << "claimed already, through the other process";
  int64_t afterTimer = Balance(p, kCoins);

  // A request id used on one process is answered on the other from what was kept.
  json reward = WithAd(a, p, "ResultBonus", {{"coin", 5}, {"AD", true}});
  auto first = Script(a, p, "RewardCoin", reward, "reward-1");
  auto repeat = Script(b, p, "RewardCoin", reward, "reward-1");
  EXPECT_EQ(repeat, first);
  EXPECT_EQ(Balance(p, kCoins), afterTimer + 55) << "paid once";
  auto reused = b.Post("/v1/scripts/run", json{{"FunctionName", "RewardCoin"}, {"FunctionParameter", {{"coin", 6}, {"AD", true}, {"ad", reward["ad"]}}}}.dump(),
                       p.token, "reward-1");
  EXPECT_EQ(reused.doc.value("code", 0), 1014) << reused.body;

  // A second sign-in on the other process leaves the first session good.
  auto second = SignIn(b, "wanderer");
  EXPECT_EQ(second.accountId, p.accountId);
  EXPECT_TRUE(Script(a, second, "Login", {{"version", "1.00"}})["logs"].empty());
  EXPECT_TRUE(Script(b, p, "Login", {{"version", "1.00"}})["logs"].empty());
}

// The races of one server, with the calls of each alternating between the two.
TEST_F(TwoProcesses, FiftyPurchasesWithCoinsForOne) { testing::FiftyPurchasesWithCoinsForOne(*this); }
TEST_F(TwoProcesses, FiftyPurchasesOfDifferentItemsWithCoinsForOne) {
  testing::FiftyPurchasesOfDifferentItemsWithCoinsForOne(*this);
}
TEST_F(TwoProcesses, RevivesSpendEachCoinOnce) { testing::RevivesSpendEachCoinOnce(*this); }
TEST_F(TwoProcesses, OneDisplayNameOneWinner) { testing::OneDisplayNameOneWinner(*this); }
TEST_F(TwoProcesses, OneDailyClaimPerDay) { testing::OneDailyClaimPerDay(*this); }

TEST_F(TwoProcesses, ConcurrentSignInsOfANewCustomIdMakeOneAccount) {
  std::vector<std::string> ids(10);
  Concurrently(*this, 10, [&](int i, HttpClient& c) {
    auto r = c.Post("/v1/auth/custom-id", R"({"CustomId":"newcomer","CreateAccount":true})");
    EXPECT_EQ(r.status, 200) << r.body;
    ids[static_cast<size_t>(i)] = r.doc.value("AccountId", "");
  });
  for (const auto& id : ids) EXPECT_EQ(id, ids.front());
  accounts_.push_back(ids.front());
}

}  // namespace
}  // namespace chroma::server::testing

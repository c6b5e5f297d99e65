// Ranks in Redis: two chroma-server processes on one PostgreSQL database
// and one Redis rank each other's scores at once; `chroma-server reindex`
// restores the ranks of a flushed Redis; the health check fails while
// Redis does not answer. The processes need CHROMA_TEST_PG and
// CHROMA_TEST_REDIS (both started by .ci/run) and are skipped without them;
// the health case runs a redis-server of its own.
#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "RedisFixture.h"

extern char** environ;

namespace chroma::server::testing {
namespace {

using rank::testing::OwnRedis;
using rank::testing::RedisCommand;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Runs one statement on the test database; false with the error added.
bool PgExec(const std::string& sql) {
  PGconn* c = PQconnectdb(Env("CHROMA_TEST_PG"));
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  if (!ok) ADD_FAILURE() << PQerrorMessage(c);
  PQfinish(c);
  return ok;
}

// CHROMA_TEST_PG ("host=... port=... ...") as the postgresql:// URI the
// database setting takes, working in `schema`.
std::string PgUri(const std::string& schema) {
  std::istringstream in(Env("CHROMA_TEST_PG"));
  std::string uri = "postgresql:///?", word;
  while (in >> word) uri += word + "&";
  return uri + "options=-csearch_path%3D" + schema;
}

// A chroma-server process with the given settings, its log in a file;
// stopped (SIGTERM) when it goes.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& dir, const std::string& name, std::vector<std::string> args)
      : log_(dir / (name + ".log")) {
    pid_ = Spawn(std::move(args), log_);
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // Ends it at once, as a crash would.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Runs the program to its end; its exit code.
  static int Run(std::vector<std::string> args, const std::filesystem::path& log) {
    pid_t pid = Spawn(std::move(args), log);
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The port it listens on, read from its log once it says so (0 when it
  // ended or did not say within a generous bound).
  uint16_t WaitForPort() {
    static const std::regex listening(R"(listening on [0-9.]+:([0-9]+))");
    for (int i = 0; i < 600 && pid_ > 0; ++i) {
      std::ifstream in(log_);
      std::stringstream text;
      text << in.rdbuf();
      std::smatch m;
      std::string s = text.str();
      if (std::regex_search(s, m, listening)) return static_cast<uint16_t>(std::stoi(m[1]));
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ADD_FAILURE() << "chroma-server ended: " << s;
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

 private:
  static pid_t Spawn(std::vector<std::string> args, const std::filesystem::path& log) {
    args.insert(args.begin(), CHROMA_SERVER_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, CHROMA_SERVER_BIN, &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
  }

  std::filesystem::path log_;
  pid_t pid_ = -1;
};

class SharedRanks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Env("CHROMA_TEST_PG") || !Env("CHROMA_TEST_REDIS"))
      GTEST_SKIP() << "needs CHROMA_TEST_PG and CHROMA_TEST_REDIS";
    redis_ = *rank::testing::TestRedis();
    schema_ = "chroma_shared_ranks_" + std::to_string(::getpid());
    ASSERT_TRUE(PgExec("SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + schema_ +
                       " CASCADE; CREATE SCHEMA " + schema_));
    char pattern[] = "/tmp/chroma-shared-ranks.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    processes_.clear();
    if (!schema_.empty()) PgExec("SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // The settings every process and the reindex share.
  std::vector<std::string> Settings() const {
    std::vector<std::string> s = {"--config", "/dev/null", "--database", PgUri(schema_), "--set", "rank_index=redis",
                                  "--set", "redis.key_prefix=" + redis_.keyPrefix, "--set", "console.enabled=false",
                                  // Plain scores, as older clients send them.
                                  "--set", "scripts.verify_runs=false"};
    if (!redis_.socket.empty()) {
      s.insert(s.end(), {"--set", "redis.socket=" + redis_.socket});
    } else {
      s.insert(s.end(), {"--set", "redis.host=" + redis_.host, "--set", "redis.port=" + std::to_string(redis_.port)});
    }
    return s;
  }

  // Starts a server process; see WaitForPort.
  ServerProcess& Launch(const std::string& name) {
    auto args = Settings();
    args.insert(args.begin(), {"serve", "--port", "0", "--threads", "2"});
    processes_.push_back(std::make_unique<ServerProcess>(dir_, name, args));
    return *processes_.back();
  }

  // Two processes started together; their ports (0 for one that did not start).
  std::pair<uint16_t, uint16_t> LaunchTwo() {
    ServerProcess& first = Launch("one");
    ServerProcess& second = Launch("two");
    uint16_t p1 = first.WaitForPort();
    return {p1, second.WaitForPort()};
  }

  struct Player {
    std::string token, accountId;
  };
  static Player SignIn(HttpClient& client, const std::string& customId) {
    auto r = client.Post("/v1/auth/custom-id", json{{"CustomId", customId}, {"CreateAccount", true}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return Player{r.doc.value("SessionToken", ""), r.doc.value("AccountId", "")};
  }
  static HttpReply Score(HttpClient& client, const Player& p, int score) {
    return client.Post("/v1/scripts/run", json{{"FunctionName", "NewBestScore"}, {"FunctionParameter", {{"score", score}}}}.dump(),
                       p.token);
  }
  static HttpReply Top(HttpClient& client, const Player& p) {
    return client.Post("/v1/leaderboard", json{{"StatisticName", "Score"}, {"StartPosition", 0}, {"MaxResultsCount", 100}}.dump(),
                       p.token);
  }
  static HttpReply Around(HttpClient& client, const Player& p, int count) {
    return client.Post("/v1/leaderboard/around-player",
                       json{{"StatisticName", "Score"}, {"MaxResultsCount", count}}.dump(), p.token);
  }
  static std::vector<std::string> Ids(const HttpReply& r) {
    std::vector<std::string> ids;
    for (const auto& e : r.doc["Leaderboard"]) ids.push_back(e.value("AccountId", ""));
    return ids;
  }

  // Polls the top list until it holds exactly `want` (ids and scores), for
  // up to ten seconds; the last reply.
  static HttpReply TopBecomes(HttpClient& client, const Player& p, const std::vector<std::pair<std::string, int>>& want) {
    HttpReply r;
    for (int i = 0; i < 200; ++i) {
      r = Top(client, p);
      std::vector<std::pair<std::string, int>> got;
      if (r.status == 200)
        for (const auto& e : r.doc["Leaderboard"]) got.emplace_back(e.value("AccountId", ""), e.value("StatValue", -1));
      if (got == want) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return r;
  }

  rank::RedisSettings redis_;
  std::string schema_;
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<ServerProcess>> processes_;
};

// A score sent to one process is ranked at once by the other: its top list
// (cached per process, rebuilt on a change of the shared count) and the
// page around the player.
TEST_F(SharedRanks, AScoreSentToOneProcessIsRankedAtOnceByTheOther) {
  // Started together on a Redis without ranks: one builds them, the other
  // waits for that.
  auto [p1, p2] = LaunchTwo();
  ASSERT_NE(p1, 0);
  ASSERT_NE(p2, 0);
  HttpClient one(p1), two(p2);
  auto a = SignIn(one, "shared-a");
  auto b = SignIn(two, "shared-b");
  auto c = SignIn(one, "shared-c");
  ASSERT_EQ(Top(two, b).status, 200);  // process two caches its (empty) top list

  ASSERT_EQ(Score(one, a, 300).status, 200);
  auto top = Top(two, b);
  ASSERT_EQ(top.status, 200) << top.body;
  EXPECT_EQ(Ids(top), std::vector<std::string>{a.accountId});

  ASSERT_EQ(Score(two, b, 500).status, 200);
  ASSERT_EQ(Score(one, c, 300).status, 200);  // ties with a, who was first
  EXPECT_EQ(Ids(Top(one, a)), (std::vector<std::string>{b.accountId, a.accountId, c.accountId}));
  EXPECT_EQ(Ids(Top(two, b)), (std::vector<std::string>{b.accountId, a.accountId, c.accountId}));

  // Around the player, asked of the process the player did not score on.
  auto around = Around(two, c, 3);
  ASSERT_EQ(around.status, 200) << around.body;
  EXPECT_EQ(Ids(around), (std::vector<std::string>{a.accountId, c.accountId}));
  EXPECT_EQ(around.doc["Leaderboard"][1]["Position"], 2);
  auto reply = Score(two, a, 900);  // a's session from process one, on two
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(Around(one, a, 1).doc["Leaderboard"][0]["Position"], 0);
  EXPECT_EQ(Ids(Top(one, c)), (std::vector<std::string>{a.accountId, b.accountId, c.accountId}));
}

// A new name shows at once in the other process's cached top list too: a
// rename counts as a change of the shared list.
TEST_F(SharedRanks, ARenameShowsAtOnceInTheOtherProcesssTopList) {
  auto [p1, p2] = LaunchTwo();
  ASSERT_NE(p1, 0);
  ASSERT_NE(p2, 0);
  HttpClient one(p1), two(p2);
  auto a = SignIn(one, "rename-a");
  ASSERT_EQ(Score(one, a, 120).status, 200);
  auto before = Top(two, a);  // process two caches its top list
  ASSERT_EQ(before.status, 200) << before.body;
  ASSERT_EQ(Ids(before), std::vector<std::string>{a.accountId});

  auto renamed = one.Post("/v1/account/display-name", json{{"DisplayName", "Climber"}}.dump(), a.token);
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  auto after = Top(two, a);
  ASSERT_EQ(after.status, 200) << after.body;
  EXPECT_EQ(after.doc["Leaderboard"][0].value("DisplayName", ""), "Climber") << after.body;
}

// Redis lost the ranks: the process rebuilds them from the database by
// itself; a new best sent meanwhile is kept and reaches the board.
TEST_F(SharedRanks, AFlushedRedisIsRebuiltByTheProcessesThemselves) {
  uint16_t port = Launch("one").WaitForPort();
  ASSERT_NE(port, 0);
  HttpClient client(port);
  auto a = SignIn(client, "flush-a");
  auto b = SignIn(client, "flush-b");
  ASSERT_EQ(Score(client, a, 40).status, 200);
  ASSERT_EQ(Score(client, b, 70).status, 200);

  for (const char* key : {"rank", "rank:built", "rank:top"}) RedisCommand(redis_, {"DEL", redis_.keyPrefix + key});
  auto kept = Score(client, a, 50);
  EXPECT_EQ(kept.status, 200) << kept.body;
  auto top = TopBecomes(client, a, {{b.accountId, 70}, {a.accountId, 50}});
  EXPECT_EQ(top.status, 200) << top.body;
  EXPECT_EQ(Ids(top), (std::vector<std::string>{b.accountId, a.accountId})) << top.body;
  EXPECT_EQ(Around(client, a, 1).doc["Leaderboard"][0]["Position"], 1);

  // `reindex` still rebuilds them on demand.
  auto args = Settings();
  args.insert(args.begin(), "reindex");
  ASSERT_EQ(ServerProcess::Run(args, dir_ / "reindex.log"), 0);
  EXPECT_EQ(Ids(Top(client, a)), (std::vector<std::string>{b.accountId, a.accountId}));
}

// Redis refuses writes while a player makes a new best and another deletes
// the account; the process that took them is killed before Redis takes
// writes again. The changes wait in the database's outbox, and the next
// process brings the board in step with the database.
TEST_F(SharedRanks, ChangesRedisRefusedSurviveACrashAndReachTheBoard) {
  OwnRedis own;
  if (!own.started()) GTEST_SKIP() << "redis-server is not installed";
  redis_ = own.settings();
  ServerProcess& one = Launch("one");
  uint16_t port = one.WaitForPort();
  ASSERT_NE(port, 0);
  HttpClient client(port);
  auto a = SignIn(client, "outbox-a");
  auto b = SignIn(client, "outbox-b");
  auto c = SignIn(client, "outbox-c");
  ASSERT_EQ(Score(client, a, 5000).status, 200);
  ASSERT_EQ(Score(client, b, 3000).status, 200);
  ASSERT_EQ(Score(client, c, 4000).status, 200);

  RedisCommand(redis_, {"CONFIG", "SET", "min-replicas-to-write", "1"});  // every write refused
  auto best = Score(client, a, 900000);
  EXPECT_EQ(best.status, 200) << best.body;
  auto erased = client.Post("/v1/account/delete", json{{"Confirm", true}}.dump(), c.token);
  EXPECT_EQ(erased.status, 200) << erased.body;
  one.Kill();
  RedisCommand(redis_, {"CONFIG", "SET", "min-replicas-to-write", "0"});

  uint16_t port2 = Launch("two").WaitForPort();
  ASSERT_NE(port2, 0);
  HttpClient client2(port2);
  auto top = TopBecomes(client2, b, {{a.accountId, 900000}, {b.accountId, 3000}});
  EXPECT_EQ(top.status, 200) << top.body;
  EXPECT_EQ(Ids(top), (std::vector<std::string>{a.accountId, b.accountId})) << top.body;
}

// The in-process service on ranks in a Redis the test stops.
class RanksInRedis : public ServerTest {
 protected:
  void SetUp() override {
    if (!redis_.started()) GTEST_SKIP() << "redis-server is not installed";
    ServerTest::SetUp();
  }
  void Configure(ServerConfig& c) override {
    c.ranks.kind = rank::RankIndexKind::Redis;
    c.ranks.redis = redis_.settings();
  }
  // Polls /healthz (at most once a second it probes) until it answers `status`.
  int HealthBecomes(int status) {
    int got = 0;
    for (int i = 0; i < 100 && got != status; ++i) {
      got = client_->Get("/healthz").status;
      if (got != status) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return got;
  }
  OwnRedis redis_;
};

// Redis stopped: the process stays live and ready (the rank index is not
// required for readiness by default), rank calls answer 503
// RanksUnavailable, sign-in and a new best are served from the store; a new,
// empty Redis is rebuilt by the process and holds the new best.
TEST_F(RanksInRedis, WhileRedisIsGoneOnlyRankCallsWaitAndANewRedisIsRebuilt) {
  service_->StartProbing(std::chrono::milliseconds(50), std::chrono::milliseconds(20), std::chrono::seconds(0));
  auto a = SignIn("health-a");
  Script(a, "NewBestScore", {{"score", 10}});
  service_->backend().ProbeHealth("ranks-test");
  auto page = MetricsPage().body;
  EXPECT_NE(page.find("\nchroma_rank_index_players 1\n"), std::string::npos) << page;

  redis_.Stop();
  auto refused = Post("/v1/leaderboard/around-player", {{"StatisticName", "Score"}, {"MaxResultsCount", 3}}, a.token);
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(refused.doc.value("error", ""), "RanksUnavailable");
  auto best = Script(a, "NewBestScore", {{"score", 25}});  // answered 200
  EXPECT_EQ(best["result"]["rank"], 0) << best.dump();  // from the store
  auto again = SignIn("health-a");
  EXPECT_FALSE(again.token.empty());
  auto login = Script(again, "Login");
  EXPECT_EQ(login["result"]["Rank"], 0) << login.dump();
  service_->backend().ProbeHealth("ranks-test");
  auto live = client_->Get("/healthz");
  EXPECT_EQ(live.status, 200);
  EXPECT_EQ(live.doc["ranks"], "unreachable") << live.body;
  EXPECT_EQ(client_->Get("/readyz").status, 200);
  page = MetricsPage().body;
  auto errors = page.find("\nchroma_rank_redis_errors_total ");
  ASSERT_NE(errors, std::string::npos) << page;
  EXPECT_GT(std::stod(page.substr(errors + 32)), 0);

  ASSERT_TRUE(redis_.Start());
  HttpReply around;
  for (int i = 0; i < 200; ++i) {
    around = Post("/v1/leaderboard/around-player", {{"StatisticName", "Score"}, {"MaxResultsCount", 3}}, a.token);
    if (around.status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(around.status, 200) << around.body;
  EXPECT_EQ(around.doc["Leaderboard"][0]["StatValue"], 25) << around.body;
}

// The index drifted from the database (an entry lost, one too many, one
// out of date): the check finds each difference and repairs it, and counts
// the repairs on /metrics.
TEST_F(RanksInRedis, TheCheckRepairsDriftFromTheDatabase) {
  auto a = SignIn("drift-a");
  auto b = SignIn("drift-b");
  auto c = SignIn("drift-c");
  Script(a, "NewBestScore", {{"score", 30}});
  Script(b, "NewBestScore", {{"score", 20}});
  Script(c, "NewBestScore", {{"score", 10}});
  ASSERT_TRUE(service_->backend().ApplyRankOutbox(100).ok());
  auto settings = redis_.settings();
  const std::string key = settings.keyPrefix + "rank";
  RedisCommand(settings, {"ZREM", key, a.accountId});
  RedisCommand(settings, {"ZADD", key, "5", "ghost-account"});
  RedisCommand(settings, {"ZADD", key, "XX", "1", c.accountId});  // c above everyone
  auto repaired = service_->backend().CheckRanks();
  ASSERT_TRUE(repaired.ok()) << repaired.error().message;
  EXPECT_EQ(repaired.value(), 3u);
  auto top = Post("/v1/leaderboard", {{"StatisticName", "Score"}, {"StartPosition", 0}, {"MaxResultsCount", 10}}, a.token);
  ASSERT_EQ(top.status, 200) << top.body;
  std::vector<std::string> ids;
  for (const auto& e : top.doc["Leaderboard"]) ids.push_back(e.value("AccountId", ""));
  EXPECT_EQ(ids, (std::vector<std::string>{a.accountId, b.accountId, c.accountId}));
  EXPECT_EQ(service_->backend().CheckRanks().value(), 0u);
  auto page = MetricsPage().body;
  EXPECT_NE(page.find("\nchroma_rank_drift_repaired_total 3\n"), std::string::npos) << page;
}

}  // namespace
}  // namespace chroma::server::testing

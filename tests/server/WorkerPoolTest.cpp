// The handler pool: a store call that does not return holds one worker, not
// the I/O thread, the other connections or /healthz; a full pool answers
// 503 ServerBusy; the pool's load shows in /metrics.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Harness.h"
#include "protocol/text/NameCheck.h"
#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server::testing {
namespace {

// A store whose next write transactions, once armed, wait in Begin() until
// the test releases them.
class LatchedStore final : public store::Store {
 public:
  explicit LatchedStore(store::Store& inner) : inner_(inner) {}
  int Migrate() override { return inner_.Migrate(); }
  std::unique_ptr<store::Transaction> Begin(store::TxMode mode) override {
    if (mode == store::TxMode::Write) {
      std::unique_lock lock(mutex_);
      if (armed_) {
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !armed_; });
        --waiting_;
      }
    }
    return inner_.Begin(mode);
  }
  void Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  void WaitUntilWaiting(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= n; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    armed_ = false;
    changed_.notify_all();
  }

 private:
  store::Store& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  int waiting_ = 0;
};

// The real router and core over the latched store, behind one I/O thread
// and two workers, with no room for a request to wait.
class WorkerPool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("chroma-pool-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::string error;
    sqlite_ = store::SqliteStore::Open((dir_ / "backend.db").string(), &error);
    ASSERT_TRUE(sqlite_) << error;
    latched_ = std::make_unique<LatchedStore>(*sqlite_);
    latched_->Migrate();
    backend_ = std::make_unique<Backend>(*latched_, clock_, ServerConfig::DefaultBackendSettings(), filter_, nullptr);
    router_ = std::make_unique<Router>(*backend_, "pool-metrics");
    HttpServer::Options o;
    o.threads = 1;
    o.workers = 2;
    o.workQueue = 0;
    o.metrics = &backend_->metrics();
    server_ = std::make_unique<HttpServer>(o, [this](const ApiRequest& r) { return router_->Handle(r); });
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void TearDown() override {
    if (latched_) latched_->Release();
    server_.reset();
    router_.reset();
    backend_.reset();
    latched_.reset();
    sqlite_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A sign-in on a connection of its own, on a thread of its own.
  std::thread SignInAside(const std::string& customId, HttpReply& out) {
    return std::thread([this, customId, &out] {
      HttpClient c(server_->port());
      out = c.Post("/v1/auth/custom-id", json{{"CustomId", customId}, {"CreateAccount", true}}.dump());
    });
  }
  static double Gauge(const std::string& page, const std::string& name) {
    auto at = page.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(page.substr(at + name.size() + 2));
  }

  std::filesystem::path dir_;
  ManualClock clock_{At("2026-12-22T10:00:00Z")};
  text::WordFilter filter_;
  std::unique_ptr<store::SqliteStore> sqlite_;
  std::unique_ptr<LatchedStore> latched_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(WorkerPool, AStoreCallThatWaitsHoldsNeitherTheIoThreadNorOtherConnections) {
  HttpClient client(server_->port());
  auto earlier = client.Post("/v1/auth/custom-id", R"({"CustomId":"earlier","CreateAccount":true})");
  ASSERT_EQ(earlier.status, 200) << earlier.body;
  std::string token = earlier.doc["SessionToken"];

  latched_->Arm();
  HttpReply slow;
  std::thread aside = SignInAside("slow", slow);
  latched_->WaitUntilWaiting(1);

  EXPECT_EQ(client.Get("/healthz").status, 200);
  auto login = client.Post("/v1/scripts/run", R"({"FunctionName":"Login"})", token);
  EXPECT_EQ(login.status, 200) << login.body;
  auto metrics = client.Send("GET", "/metrics", "Authorization: Bearer pool-metrics\r\n");
  EXPECT_EQ(Gauge(metrics.body, "chroma_workers_busy"), 2) << "the waiting sign-in and this request";
  EXPECT_EQ(slow.status, 0) << "all of it while the sign-in still waited";

  latched_->Release();
  aside.join();
  EXPECT_EQ(slow.status, 200) << slow.body;
  EXPECT_EQ(Gauge(client.Send("GET", "/metrics", "Authorization: Bearer pool-metrics\r\n").body, "chroma_worker_queue_length"), 0);
}

TEST_F(WorkerPool, AFullPoolAnswersServerBusyAndServesAgainOnceFree) {
  latched_->Arm();
  HttpReply first, second;
  std::thread a = SignInAside("a", first);
  std::thread b = SignInAside("b", second);
  latched_->WaitUntilWaiting(2);
  // Both workers hold a sign-in and no request may wait.
  HttpClient client(server_->port());
  auto refused = client.Get("/healthz");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.doc["error"], "ServerBusy") << refused.body;
  EXPECT_EQ(refused.doc["code"], 1015);
  latched_->Release();
  a.join();
  b.join();
  EXPECT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(client.Get("/healthz").status, 200);
}

// Health, readiness and the counters are answered on the I/O thread while
// every worker waits on the store; the counters there still need the token.
TEST_F(WorkerPool, TheAtOnceAnswersComePastAFullPoolAndMetricsStillNeedTheToken) {
  HttpServer::Options o;
  o.threads = 1;
  o.workers = 2;
  o.workQueue = 0;
  o.metrics = &backend_->metrics();
  o.atOnce = &Router::AnswersAtOnce;
  server_ = std::make_unique<HttpServer>(o, [this](const ApiRequest& r) { return router_->Handle(r); });
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;

  latched_->Arm();
  HttpReply first, second;
  std::thread a = SignInAside("a", first);
  std::thread b = SignInAside("b", second);
  latched_->WaitUntilWaiting(2);

  HttpClient client(server_->port());
  EXPECT_EQ(client.Get("/healthz").status, 200);
  EXPECT_EQ(client.Get("/readyz").status, 200);
  EXPECT_EQ(client.Send("GET", "/metrics", "").status, 401);
  EXPECT_EQ(client.Send("GET", "/metrics", "Authorization: Bearer pool-metricz\r\n").status, 401);
  auto metrics = client.Send("GET", "/metrics", "Authorization: Bearer pool-metrics\r\n");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(Gauge(metrics.body, "chroma_workers_busy"), 2) << "both workers still held";
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.status, 0);

  latched_->Release();
  a.join();
  b.join();
  EXPECT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(second.status, 200) << second.body;
}

}  // namespace
}  // namespace chroma::server::testing

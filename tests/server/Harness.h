// A real chroma-server (Service + HttpServer) on a temporary SQLite file (or,
// for a fixture that asks for it, a fresh schema of the PostgreSQL that
// CHROMA_TEST_PG names) and a loopback port chosen by the system, with a
// hand-driven clock, plus a small blocking HTTP/1.1 client. After every test
// the harness checks that each account's balances equal the sums of its
// ledger rows.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <sys/types.h>
#include <string>

#include "server/core/Clock.h"
#include "server/http/HttpServer.h"
#include "server/service/Service.h"

namespace chroma::server::testing {

using nlohmann::json;

struct HttpReply {
  int status = 0;
  std::string body;
  json doc;  // parsed body (discarded when not JSON)
  std::string head;  // the status line and the header lines

  // The value of the first header of that name (any case), or empty.
  std::string Header(const std::string& name) const;
};

// One keep-alive connection to 127.0.0.1:port; reconnects when the server
// closed it.
class HttpClient {
 public:
  // source: the loopback address to connect from (127.0.0.1 when empty),
  // so a test can be several clients.
  explicit HttpClient(uint16_t port, std::string source = {}) : port_(port), source_(std::move(source)) {}
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // requestId: sent as the request id header when not empty.
  HttpReply Post(const std::string& target, const std::string& body, const std::string& token = "",
                 const std::string& requestId = "");
  HttpReply Get(const std::string& target);
  // A request with more header lines ("If-None-Match: \"x\"\r\n" each).
  HttpReply Send(const std::string& method, const std::string& target, const std::string& headers);
  // Sends raw bytes on a fresh connection and reads one response.
  HttpReply Raw(const std::string& bytes);

 private:
  HttpReply Exchange(const std::string& request, bool retry);
  bool Connect();
  void Close();
  bool ReadReply(HttpReply& out);
  uint16_t port_;
  std::string source_;
  bool headOnly_ = false;
  int fd_ = -1;
  std::string pending_;
};

DateTime At(const std::string& iso);

// A port no one listens on now (taken again only by chance).
uint16_t FreeLoopbackPort();

// One chroma-server program of the build tree in a process of its own, on
// a settings file the test writes (with the staged seed, the word sheet, a
// free port and no console unless `settings` says otherwise); stopped with
// SIGTERM when destroyed.
struct ChildLimits {
  uint64_t dataBytes = 0;    // RLIMIT_DATA when not 0
  uint64_t descriptors = 0;  // RLIMIT_NOFILE when not 0
};
class ServerChild {
 public:
  using Limits = ChildLimits;
  ServerChild(const std::filesystem::path& dir, const std::string& name, const std::string& database,
              const std::string& settings = "", Limits limits = {});
  ~ServerChild();
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  // Waits until it answers its health check; false when it ended first.
  bool WaitUntilServing();
  // True while the process runs.
  bool Running();
  void Kill(int signal);
  // Waits for the process to end; its exit status or -signal.
  int Wait();
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The most resident memory it held so far (VmHWM), in KiB.
  int64_t PeakKib() const;
  const std::string& log() const { return log_; }

 private:
  uint16_t port_;
  pid_t pid_ = -1;
  int status_ = 0;
  std::string log_;
};

enum class Db { Sqlite, Postgres };
std::string DbName(const ::testing::TestParamInfo<Db>& info);

// The PostgreSQL of CHROMA_TEST_PG as a postgresql:// URI (the form the
// database setting takes), or empty when it names none.
std::string PostgresUri();
// Drops a schema of that PostgreSQL with everything in it; false with the
// error when it cannot.
bool DropPostgresSchema(const std::string& schema, std::string* error);

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Settings for the server about to start; override to change them.
  virtual void Configure(ServerConfig&) {}
  // True: the server works on PostgreSQL, in a schema of its own (the test
  // is skipped without CHROMA_TEST_PG).
  virtual bool OnPostgres() const { return false; }

  // Signs in (creating the account) and remembers the account for the ledger check.
  struct Player {
    std::string token;
    std::string accountId;
  };
  Player SignIn(const std::string& customId, const std::string& country = "");

  HttpReply Post(const std::string& target, const json& body, const std::string& token = "");
  // GET /metrics with the metrics token the harness sets.
  HttpReply MetricsPage();
  static constexpr const char* kMetricsToken = "harness-metrics-token";
  // Runs a script; expects HTTP 200 and returns the envelope.
  json Script(const Player& p, const std::string& name, const json& arg = nullptr);
  static bool Refused(const json& envelope) { return !envelope["logs"].empty(); }
  // A rewarded ad's view of the placement, taken ("StartAd") and reported
  // complete by the house network, as the game does before an ad reward;
  // the clock moves on by the ad's length first.
  std::string AdView(const Player& p, const std::string& placement);
  // The argument with the view of the placement under "ad".
  json WithAd(const Player& p, const std::string& placement, json arg = json::object());

  // Balance changes straight through the core's wallet (test setup only).
  void Grant(const Player& p, const std::string& currency, int64_t amount);
  int64_t Balance(const Player& p, const std::string& currency);
  int64_t LedgerRows(const Player& p);

  std::filesystem::path dir_;
  std::string pgSchema_;
  ManualClock clock_{At("2026-12-22T10:00:00Z")};
  ServerConfig config_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<HttpClient> client_;
  std::set<std::string> accounts_;
};

}  // namespace chroma::server::testing

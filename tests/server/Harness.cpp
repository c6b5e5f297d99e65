/*
 * Gives the server's tests a blocking loopback HTTP client, a launcher for the real server binary
 * as a child process, PostgreSQL helpers and a fixture that runs the service in the test's own
 * process. The fixture opens a service on a new SQLite file or schema, seeds it, puts an HTTP
 * server on a port the kernel picks and connects a client to it; its sign-in, script and ad
 * helpers go through that client, while balances and ledgers are read straight from the store.
 * Accounts signed in are remembered, and teardown compares their balances with their ledgers.
 * Teardown takes things down in reverse, because the server's handler refers to the service.
 */
#include "Harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <random>

#include "protocol/Contract.h"
#include "server/core/Wallet.h"

namespace chroma::server::testing {

HttpClient::~HttpClient() { Close(); }

// Also drops the bytes read ahead, so what is left of an old connection cannot be parsed as the
// start of a reply on the next one.
void HttpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool HttpClient::Connect() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A receive that waits ten seconds fails, so a server that stays silent ends the exchange
  // instead of hanging the test.
  timeval tv{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Binding to a chosen local address before connecting makes the server see the client come from
  // there, such as another 127.x.x.x address. The port stays 0, so the kernel picks it.
  if (!source_.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (::inet_pton(AF_INET, source_.c_str(), &from.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      Close();
      return false;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return false;
  }
  return true;
}

// Reads one reply from pending_, receiving more as needed, and leaves bytes beyond it there for
// the next call. Returns false when the connection ends or times out first; status and head are
// already set if that happens inside the body.
bool HttpClient::ReadReply(HttpReply& out) {
  for (;;) {
    size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      char buf[16384];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending_.append(buf, static_cast<size_t>(n));
    }
    std::string head = pending_.substr(0, end);
    pending_.erase(0, end + 4);
    // The status line has fixed columns: in "HTTP/1.1 503 ..." the code is the three characters
    // from index 9.
    int status = std::stoi(head.substr(9, 3));
    size_t length = 0;
    bool close = false;
    // Header names are case-insensitive, so the searches run on a lowered copy while the reply
    // keeps the head as it was sent.
    std::string lower = head;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto p = lower.find("content-length:"); p != std::string::npos) length = std::stoul(lower.substr(p + 15));
    if (lower.find("connection: close") != std::string::npos) close = true;
    // An interim 100 reply is followed by the real one on the same connection, so it is dropped
    // and reading starts over.
    if (status == 100) continue;
    // A reply to HEAD and a 304 carry no body, whatever their length says.
    if (headOnly_ || status == 304) length = 0;
    auto more = [this] {
      char buf[16384];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending_.append(buf, static_cast<size_t>(n));
      return true;
    };
    out.status = status;
    out.head = head;
    if (lower.find("transfer-encoding: chunked") != std::string::npos && !headOnly_) {
      // Chunks until the last, empty one (no extensions or trailers here).
      out.body.clear();
      for (;;) {
        size_t eol;
        while ((eol = pending_.find("\r\n")) == std::string::npos)
          if (!more()) return false;
        size_t size = std::stoul(pending_.substr(0, eol), nullptr, 16);
        // A chunk is its size line, the data and a closing CRLF. For "5\r\nhello\r\n" eol is 1 and
        // size 5, so 1 + 2 + 5 + 2 = 10 bytes must be there before the data is taken from index 3.
        while (pending_.size() < eol + 2 + size + 2)
          if (!more()) return false;
        out.body.append(pending_, eol + 2, size);
        pending_.erase(0, eol + 2 + size + 2);
        if (size == 0) break;
      }
    } else {
      while (pending_.size() < length)
        if (!more()) return false;
      out.body = pending_.substr(0, length);
      pending_.erase(0, length);
    }
    // Parsing with exceptions off turns an empty or non-JSON body into a discarded value, so
    // replies such as the metrics page do not throw here.
    out.doc = json::parse(out.body, nullptr, false);
    if (close) Close();
    return true;
  }
}

// Sends the request on the kept connection, opening one if there is none, and reads the reply.
// With retry set, a failed send or read is tried once more on a new connection, since the server
// may have closed the idle one after the last reply. The same bytes are sent again, so a request
// whose reply was lost can reach the server twice. If no attempt gets an answer, the caller
// receives a default-constructed reply.
HttpReply HttpClient::Exchange(const std::string& request, bool retry) {
  HttpReply reply;
  if (fd_ < 0 && !Connect()) return reply;
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      Close();
      return retry ? Exchange(request, false) : reply;
    }
    sent += static_cast<size_t>(n);
  }
  if (!ReadReply(reply)) {
    Close();
    if (retry) return Exchange(request, false);
  }
  return reply;
}

HttpReply HttpClient::Post(const std::string& target, const std::string& body, const std::string& token,
                           const std::string& requestId) {
  std::string req = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
  if (!requestId.empty()) req += std::string(protocol::kRequestIdHeader) + ": " + requestId + "\r\n";
  req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return Exchange(req, true);
}

HttpReply HttpClient::Get(const std::string& target) {
  return Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true);
}

// The headers argument must end each of its lines with CRLF, as the blank line that closes the
// head is appended directly after it. headOnly_ has to stay set until Exchange returns, because
// ReadReply uses it to expect no body after HEAD.
HttpReply HttpClient::Send(const std::string& method, const std::string& target, const std::string& headers) {
  headOnly_ = method == "HEAD";
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
  if (method == "POST") req += "Content-Length: 0\r\n";
  HttpReply reply = Exchange(req + "\r\n", true);
  headOnly_ = false;
  return reply;
}

// Starts after the status line and returns the first header of that name, compared without case
// and with leading spaces removed: "Retry-After: 1" gives "1". An absent header gives an empty
// string, the same as an empty one.
std::string HttpReply::Header(const std::string& name) const {
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string want = lower(name) + ":";
  size_t from = head.find("\r\n");
  while (from != std::string::npos) {
    size_t start = from + 2;
    size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (lower(line.substr(0, want.size())) == want) {
      size_t v = want.size();
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    from = end;
  }
  return {};
}

// Sends the bytes exactly as given on a connection of their own, without a retry, so a malformed
// request is sent at most once and cannot disturb later exchanges.
HttpReply HttpClient::Raw(const std::string& bytes) {
  Close();
  HttpReply reply = Exchange(bytes, false);
  Close();
  return reply;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it took. Nothing
// holds the port once the socket is closed, so use it soon.
uint16_t FreeLoopbackPort() {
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

ServerChild::ServerChild(const std::filesystem::path& dir, const std::string& name, const std::string& database,
                         const std::string& settings, Limits limits)
    : port_(FreeLoopbackPort()) {
  auto file = dir / (name + ".toml");
  {
    // The port goes into the test's [http] table when it has one.
    std::string rest = settings;
    const std::string port = "port = " + std::to_string(port_) + "\n";
    // TOML does not allow a table to be defined twice, so an [http] table in the settings gets the
    // port inserted right after its header line, which is 7 characters long with the newline.
    if (auto http = rest.find("[http]\n"); http != std::string::npos) {
      rest.insert(http + 7, port);
    } else {
      rest += "\n[http]\n" + port;
    }
    std::ofstream out(file);
    // These top-level keys must come before the settings: after a table header they would belong
    // to that table. The settings may begin with top-level keys of their own for the same reason.
    out << "database = \"" << database << "\"\n"
        << "seed_dir = \"" << CHROMA_BINARY_DIR << "/share/chroma-server/seed\"\n"
        << "log_level = \"warn\"\n"
        << rest << "\n"
        << "[names]\nword_sheet = \"" << CHROMA_BINARY_DIR << "/share/chroma-server/FilteringSheet.csv\"\n";
    if (settings.find("[console]") == std::string::npos) out << "[console]\nenabled = false\n";
  }
  log_ = (dir / (name + ".log")).string();
  std::string program = std::string(CHROMA_BINARY_DIR) + "/server/chroma-server";
  std::string config = file.string();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Appending keeps the earlier output when a test starts a second server under the same name
    // and folder.
    FILE* err = std::freopen(log_.c_str(), "a", stderr);
    (void)err;
    // Limits are set in the child, so they survive the exec but leave the test process alone. Zero
    // means the inherited limit stays.
    if (limits.dataBytes) {
      rlimit r{limits.dataBytes, limits.dataBytes};
      ::setrlimit(RLIMIT_DATA, &r);
    }
    if (limits.descriptors) {
      rlimit r{limits.descriptors, limits.descriptors};
      ::setrlimit(RLIMIT_NOFILE, &r);
    }
    ::execl(program.c_str(), program.c_str(), "--config", config.c_str(), "serve", static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers copied from the test process,
    // and Wait then reports 127.
    _exit(127);
  }
}

ServerChild::~ServerChild() {
  if (Running()) {
    Kill(SIGTERM);
    Wait();
  }
}

// Polls without blocking and, if the child has ended, reaps it. status_ keeps its exit code, or
// the negated signal number, so SIGKILL gives -9. Setting pid_ to -1 stops Kill from signalling a
// process that later gets the same id.
bool ServerChild::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    pid_ = -1;
    return false;
  }
  return true;
}

void ServerChild::Kill(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

// Blocks until the child ends. If Running has already reaped it, the status stored then is
// returned, so calling both in either order works.
int ServerChild::Wait() {
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    pid_ = -1;
  }
  return status_;
}

// Polls up to 400 times with 50 ms between tries, about 20 seconds of waiting, and gives up early
// if the child has exited.
bool ServerChild::WaitUntilServing() {
  HttpClient probe(port_);
  for (int i = 0; i < 400; ++i) {
    if (probe.Get("/healthz").status == 200) return true;
    if (!Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// VmHWM is the kernel's high-water mark of resident memory, in KiB. Ask while the child is still
// running: after it has been reaped there is no such entry in /proc and the result is -1.
int64_t ServerChild::PeakKib() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

DateTime At(const std::string& iso) {
  auto t = protocol::ParseDateTime(iso);
  if (!t) throw std::runtime_error("bad time " + iso);
  return *t;
}

std::string DbName(const ::testing::TestParamInfo<Db>& info) {
  return info.param == Db::Sqlite ? "sqlite" : "postgres";
}

std::string PostgresUri() {
  const char* conninfo = std::getenv("CHROMA_TEST_PG");
  if (!conninfo || !*conninfo) return {};
  PQconninfoOption* options = PQconninfoParse(conninfo, nullptr);
  if (!options) return {};
  // Every keyword goes into the query part, percent-encoded.
  auto encode = [](const std::string& v) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : v) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        // The high four bits, then the low four, each pick a hex digit: a space, 0x20, becomes
        // %20.
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };
  std::string uri = "postgresql://";
  char sep = '?';
  for (auto* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    uri += sep + std::string(o->keyword) + "=" + encode(o->val);
    sep = '&';
  }
  PQconninfoFree(options);
  return uri;
}

// Succeeds without doing anything when no test database is configured. The schema name is quoted
// as an identifier, and a schema that does not exist is no error.
bool DropPostgresSchema(const std::string& schema, std::string* error) {
  const char* conninfo = std::getenv("CHROMA_TEST_PG");
  if (!conninfo || !*conninfo) return true;
  PGconn* c = PQconnectdb(conninfo);
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    char* name = PQescapeIdentifier(c, schema.c_str(), schema.size());
    PGresult* r = PQexec(c, ("SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + std::string(name) +
                             " CASCADE").c_str());
    PQfreemem(name);
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  // The message belongs to the connection, so it is copied before PQfinish frees it.
  if (!ok && error) *error = PQerrorMessage(c);
  PQfinish(c);
  return ok;
}

// A skip or failed assertion returns from here early, and googletest still calls TearDown, which
// is why that checks what was created.
void ServerTest::SetUp() {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() / ("chroma-server-test-" + std::to_string(rd()) + std::to_string(::getpid()));
  std::filesystem::create_directories(dir_);
  config_.database = (dir_ / "backend.db").string();
  if (OnPostgres()) {
    config_.database = PostgresUri();
    if (config_.database.empty()) GTEST_SKIP() << "CHROMA_TEST_PG is not set";
    // The name depends on the process id, so test processes running side by side do not share a
    // schema. It is dropped first in case an earlier process with the same id left one behind.
    pgSchema_ = "chroma_server_test_" + std::to_string(::getpid());
    std::string error;
    ASSERT_TRUE(DropPostgresSchema(pgSchema_, &error)) << error;
    config_.postgres.schema = pgSchema_;
  }
  // The server's data folder as the build stages it (seed title data with the build's version).
  config_.seedDir = std::string(CHROMA_BINARY_DIR) + "/share/chroma-server/seed";
  config_.backend.wordSheetPath = std::string(CHROMA_BINARY_DIR) + "/share/chroma-server/FilteringSheet.csv";
  config_.port = 0;
  config_.threads = 4;
  config_.bodyLimit = 16 * 1024;
  config_.backend.sessionLifetime = std::chrono::hours(24 * 30);
  config_.metricsToken = kMetricsToken;
  // Tests sign many players in from one address, quickly: the limits'
  // own tests set them.
  config_.backend.limits = LimitSettings::Off();
  // The suites of the other scripts post scores and run coins in the plain
  // form older clients send; the run checks' own suite turns checking on.
  config_.backend.scripts.verifyRuns = false;
  // Ad views complete at once (AdView moves the clock on by the ad's
  // length): the ad checks' own suite gives the ads their length.
  config_.backend.ads.viewSeconds = std::chrono::seconds(0);
  // Called after the defaults, so a suite can override them, and before the service opens, so its
  // changes take effect.
  Configure(config_);
  std::string error;
  service_ = Service::Open(config_, &clock_, &error);
  ASSERT_TRUE(service_) << error;
  ASSERT_TRUE(service_->SeedIfEmpty(config_.seedDir, &error)) << error;
  HttpServer::Options o = ListenOptions(config_);
  // The port and the short timeouts are set after ListenOptions has read the configuration, so
  // they win over whatever Configure chose for them.
  o.port = 0;
  o.headerTimeout = std::chrono::seconds(5);
  o.readTimeout = std::chrono::seconds(5);
  o.idleTimeout = std::chrono::seconds(5);
  o.stopGrace = std::chrono::seconds(2);
  o.metrics = &service_->backend().metrics();
  // The handler keeps a reference to the service and the options point at its metrics, so the
  // service must outlive the server.
  const Service& service = *service_;
  server_ = std::make_unique<HttpServer>(o, [&service](const ApiRequest& r) { return service.Handle(r); });
  ASSERT_TRUE(server_->Start(&error)) << error;
  client_ = std::make_unique<HttpClient>(server_->port());
}

void ServerTest::TearDown() {
  if (service_) {
    // The read transaction ends with this block, before the service that owns the store is
    // destroyed.
    auto tx = service_->store().Begin(store::TxMode::Read);
    for (const auto& id : accounts_) {
      for (const char* currency : {kCoins, kFeverTickets}) {
        EXPECT_EQ(tx->Balance(id, currency), tx->LedgerSum(id, currency))
            << "account " << id << " currency " << currency << ": balance differs from its ledger";
        EXPECT_GE(tx->Balance(id, currency), 0);
      }
    }
  }
  client_.reset();
  // The server stops before the service its handler calls is destroyed, and the schema is dropped
  // once the service is gone.
  if (server_) server_->Stop();
  server_.reset();
  service_.reset();
  if (!pgSchema_.empty()) DropPostgresSchema(pgSchema_, nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

ServerTest::Player ServerTest::SignIn(const std::string& customId, const std::string& country) {
  json body = {{"CustomId", customId}, {"CreateAccount", true}};
  if (!country.empty()) body["CountryCode"] = country;
  auto r = Post("/v1/auth/custom-id", body);
  EXPECT_EQ(r.status, 200) << r.body;
  Player p{r.doc.value("SessionToken", ""), r.doc.value("AccountId", "")};
  // Registers the account for the ledger check in TearDown; a test that creates one another way
  // has to insert it itself.
  accounts_.insert(p.accountId);
  return p;
}

HttpReply ServerTest::Post(const std::string& target, const json& body, const std::string& token) {
  return client_->Post(target, body.dump(), token);
}

HttpReply ServerTest::MetricsPage() {
  return client_->Send("GET", "/metrics", "Authorization: Bearer " + config_.metricsToken + "\r\n");
}

// Returns the whole reply document, so callers look under "result" and "logs". A null arg leaves
// FunctionParameter out of the request.
json ServerTest::Script(const Player& p, const std::string& name, const json& arg) {
  json body = {{"FunctionName", name}};
  if (!arg.is_null()) body["FunctionParameter"] = arg;
  auto r = Post("/v1/scripts/run", body, p.token);
  EXPECT_EQ(r.status, 200) << name << ": " << r.body;
  return r.doc;
}

// Plays one ad from start to finish: takes a ticket, moves the test clock on by the seconds it
// names and reports the ad as watched. The id returned is what a script expects as its "ad"
// argument, see WithAd.
std::string ServerTest::AdView(const Player& p, const std::string& placement) {
  auto ticket = Script(p, "StartAd", {{"placement", placement}});
  std::string id = ticket["result"]["AdId"].get<std::string>();
  clock_.Advance(std::chrono::seconds(ticket["result"]["Seconds"].get<int>()));
  auto done = Post("/v1/ads/house/watched", {{"AdId", id}, {"Placement", placement}}, p.token);
  EXPECT_EQ(done.status, 200) << done.body;
  return id;
}

json ServerTest::WithAd(const Player& p, const std::string& placement, json arg) {
  arg["ad"] = AdView(p, placement);
  return arg;
}

// Goes through ApplyDelta so that the ledger gets a row matching the new balance, as the check in
// TearDown demands. If it is refused, the assertion returns before the commit.
void ServerTest::Grant(const Player& p, const std::string& currency, int64_t amount) {
  auto tx = service_->store().Begin(store::TxMode::Write);
  auto r = ApplyDelta(*tx, p.accountId, currency, amount, "test grant", clock_.Now());
  ASSERT_TRUE(r.ok());
  tx->Commit();
}

int64_t ServerTest::Balance(const Player& p, const std::string& currency) {
  auto tx = service_->store().Begin(store::TxMode::Read);
  return tx->Balance(p.accountId, currency);
}

int64_t ServerTest::LedgerRows(const Player& p) {
  auto tx = service_->store().Begin(store::TxMode::Read);
  return static_cast<int64_t>(tx->Ledger(p.accountId).size());
}

}  // namespace chroma::server::testing

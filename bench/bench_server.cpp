// Load tool for chroma-server: N concurrent keep-alive clients per scenario
// (custom-id sign-in, "Login", "NewBestScore", "RewardCoin"), reporting
// requests per second and latency percentiles.
//
//   bench_server                       starts build/default/server/chroma-server
//                                      on a free port with a fresh database
//   bench_server --port 8080           uses a server that is already running
//   bench_server --ports 8080,8081     uses several, client i on the (i mod n)-th
//                                      (processes sharing one database)
//   options: --connections 64 --seconds 5 --repeat 1
//            --scenario all|signin|login|newbestscore|newbestscorekept|newbestscorerun|rewardcoin|rewardcoinad
//            --server-cpu N   pins the server it starts to CPU N (taskset)
//
// When it starts the server itself, it sets the minimum interval of plain
// "RewardCoin" calls to 0 so every call pays out (a real write), takes the
// plain forms ("scripts.verify_runs = false"; a record sent is checked all
// the same), lets each account hold as many run tickets as the bench issues
// and does not hold the records' game time against the wall clock (the
// records are played ahead, not in real time).
//
// "newbestscorerun" is "NewBestScore" with a run's record: before the timed
// part every client takes tickets ("StartRun") and plays a run on each with
// the run core (a bot, dying at its 150th step: about 25 s of play), so the
// timed calls are the server's check of a fresh record each. --repeat runs
// the chosen scenarios that many times in turn, so a plain and a checked
// call are measured side by side in one run; the medians are printed last.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Base64.h"
#include "runcore/RunCore.h"

namespace {

namespace runcore = chroma::runcore;
using Clock = std::chrono::steady_clock;

// Per client, the argument of each timed "NewBestScore" with a run.
std::vector<std::vector<std::string>> gRunBodies;

// A blocking HTTP client for one keep-alive connection. The socket opens on the first Post and
// stays open between calls; after a failure it is closed and the next Post connects again. Each
// object serves one thread and must not be copied, because the destructor closes fd_.
class Connection {
 public:
  explicit Connection(uint16_t port) : port_(port) {}
  ~Connection() { Close(); }
  // Sends one POST and reads the reply; returns the HTTP status (0 on failure).
  int Post(const std::string& target, const std::string& body, const std::string& token, std::string* reply) {
    if (fd_ < 0 && !Connect()) return 0;
    std::string req = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // A short send counts as a failure. MSG_NOSIGNAL turns a write to a closed connection into an
    // error return; otherwise SIGPIPE would end the whole process.
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return Fail();
    size_t end;
    // The reply can arrive in any number of pieces, so bytes are collected until the blank line
    // that ends the headers; end is the offset of that blank line.
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return Fail();
    // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
    int status = std::atoi(buf_.c_str() + 9);
    size_t len = 0;
    // A match beyond end lies in the body and does not count. Both spellings are 16 characters
    // long with the colon and space, hence p + 16 below; without the header the body length stays
    // 0.
    auto p = buf_.find("Content-Length: ");
    if (p == std::string::npos || p > end) p = buf_.find("content-length: ");
    if (p != std::string::npos && p < end) len = std::strtoul(buf_.c_str() + p + 16, nullptr, 10);
    // The 4 is the blank line's "\r\n\r\n": with end = 100 and len = 50 the reply is complete at
    // 154 bytes.
    while (buf_.size() < end + 4 + len)
      if (!Fill()) return Fail();
    if (reply) *reply = buf_.substr(end + 4, len);
    // Only this reply is removed, so the next Post starts its search at the beginning of its own
    // reply.
    buf_.erase(0, end + 4 + len);
    return status;
  }

 private:
  bool Connect() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Turns off Nagle's algorithm, so small requests leave at once and its delay does not enter
    // the latencies.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Close();
      return false;
    }
    return true;
  }
  // Appends whatever one recv delivers. Returns false both when the server closes the connection
  // and on an error.
  bool Fill() {
    char tmp[16384];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }
  // Dropping the socket together with buf_ keeps the rest of a broken reply from being read as the
  // start of the next one.
  int Fail() {
    Close();
    return 0;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buf_.clear();
  }
  uint16_t port_;
  int fd_ = -1;
  std::string buf_;
};

// Finds a string value by plain text search, without parsing or unescaping: the key must be
// followed by a colon and a quote with no spaces. The 4 counts the three quotes and the colon, so
// "SessionToken" (12) skips 16 characters. A missing key gives an empty string.
std::string Field(const std::string& json, const std::string& key) {
  auto p = json.find("\"" + key + "\":\"");
  if (p == std::string::npos) return {};
  p += key.size() + 4;
  return json.substr(p, json.find('"', p) - p);
}

struct Scenario {
  const char* name;
  const char* target;
  // A plain function pointer, so the lambdas in the table cannot capture; what varies between
  // calls comes in as client index, call number and custom id.
  std::string (*body)(int client, long n, const std::string& customId);
  bool auth;
};

const Scenario kScenarios[] = {
    {"signin", "/v1/auth/custom-id",
     [](int, long, const std::string& id) { return "{\"CustomId\":\"" + id + "\",\"CreateAccount\":true}"; }, false},
    {"login", "/v1/scripts/run",
     [](int, long, const std::string&) {
       return std::string(R"({"FunctionName":"Login","FunctionParameter":{"version":"1.00"}})");
     },
     true},
    {"newbestscore", "/v1/scripts/run",
     [](int c, long n, const std::string&) {
       // Spreads the scores over 0 to 99999 by client and call: client 5 on its call 3 sends 3 *
       // 37 + 5 = 116.
       return R"({"FunctionName":"NewBestScore","FunctionParameter":{"score":)" + std::to_string((n * 37 + c) % 100000) +
              "}}";
     },
     true},
    // Scores that do not beat the player's best (the first call sets it at
    // 90,000 + c, far below the top list at 1M players): the call of a run
    // that was not a record.
    {"newbestscorekept", "/v1/scripts/run",
     [](int c, long n, const std::string&) {
       return R"({"FunctionName":"NewBestScore","FunctionParameter":{"score":)" +
              std::to_string(n == 0 ? 90000 + c : (n * 37 + c) % 90000) + "}}";
     },
     true},
    {"newbestscorerun", "/v1/scripts/run",
     [](int c, long n, const std::string&) {
       const auto& bodies = gRunBodies[static_cast<size_t>(c)];
       return bodies.empty() ? std::string("{}") : bodies[static_cast<size_t>(n) % bodies.size()];
     },
     true},
    {"rewardcoin", "/v1/scripts/run",
     [](int, long, const std::string&) {
       return std::string(R"({"FunctionName":"RewardCoin","FunctionParameter":{"coin":1,"AD":false}})");
     },
     true},
    // The ad variant has no hourly cap to read: a balance read, a balance
    // write and a ledger row.
    {"rewardcoinad", "/v1/scripts/run",
     [](int, long, const std::string&) {
       return std::string(R"({"FunctionName":"RewardCoin","FunctionParameter":{"coin":1,"AD":true}})");
     },
     true},
};

// Requests per second of the last Run.
double gRate = 0;

void Run(const Scenario& s, const std::vector<uint16_t>& ports, int clients, double seconds,
         const std::vector<std::string>& tokens, const std::vector<std::string>& ids) {
  std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
  std::atomic<long> errors{0};
  std::atomic<bool> go{false}, stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Connection conn(ports[static_cast<size_t>(c) % ports.size()]);
      auto& mine = lat[static_cast<size_t>(c)];
      mine.reserve(200000);
      while (!go) std::this_thread::yield();
      for (long n = 0; !stop; ++n) {
        auto body = s.body(c, n, ids[static_cast<size_t>(c)]);
        auto t0 = Clock::now();
        int status = conn.Post(s.target, body, s.auth ? tokens[static_cast<size_t>(c)] : "", nullptr);
        auto us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        if (status != 200) errors++;
        mine.push_back(us);
      }
    });
  }
  auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(q * all.size()))]; };
  gRate = all.size() / elapsed;
  std::printf("%-15s %9.0f req/s  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%zu requests, %ld errors)\n", s.name,
              all.size() / elapsed, pct(0.50) / 1000, pct(0.99) / 1000, all.empty() ? 0 : all.back() / 1000,
              all.size(), errors.load());
}

std::string Field(const std::string& json, const std::string& key, char end) {
  auto p = json.find("\"" + key + "\":\"");
  if (p == std::string::npos) return {};
  p += key.size() + 4;
  return json.substr(p, json.find(end, p) - p);
}

// Takes `runs` tickets for each client and plays a run on each: the
// arguments of the timed calls.
bool PrepareRuns(uint16_t port, const std::vector<std::string>& tokens, int runs) {
  gRunBodies.assign(tokens.size(), {});
  std::vector<std::thread> threads;
  std::atomic<bool> ok{true};
  for (size_t c = 0; c < tokens.size(); ++c) {
    threads.emplace_back([&, c] {
      Connection conn(port);
      for (int i = 0; i < runs && ok; ++i) {
        std::string reply;
        if (conn.Post("/v1/scripts/run", R"({"FunctionName":"StartRun"})", tokens[c], &reply) != 200) {
          ok = false;
          return;
        }
        runcore::RunSetup setup;
        setup.seed = std::stoull(Field(reply, "Seed", '"'), nullptr, 16);
        runcore::RunCore core(setup);
        runcore::Pcg32 pace(setup.seed, 11);
        for (int step = 1; core.running(); ++step) {
          if (core.phase() == runcore::Phase::AwaitContinue) {
            core.Decline();
            continue;
          }
          core.Advance(6 + pace.Below(9));
          if (core.phase() != runcore::Phase::Ready && core.phase() != runcore::Phase::Playing) continue;
          int colour = core.front().colour;
          if (step % 150 == 0) colour = (colour + 1) % runcore::kColours;
          core.Select(colour);
          core.Step(colour);
        }
        auto bytes = runcore::EncodeRecord(core.record());
        if (!bytes) {
          ok = false;
          return;
        }
        gRunBodies[c].push_back(R"({"FunctionName":"NewBestScore","FunctionParameter":{"score":)" +
                                std::to_string(core.outcome().score) + R"(,"run":")" + Field(reply, "RunId", '"') +
                                R"(","ticket":")" + Field(reply, "Signature", '"') + R"(","record":")" +
                                chroma::protocol::EncodeBase64(bytes.value()) + "\"}}");
      }
    });
  }
  for (auto& t : threads) t.join();
  size_t bytes = 0, n = 0;
  for (const auto& b : gRunBodies)
    for (const auto& body : b) bytes += body.size(), ++n;
  if (ok && n) std::printf("prepared %zu runs, %zu bytes of argument each on average\n", n, bytes / n);
  return ok;
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back; the socket is
// closed so that the server can bind that port.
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

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 0;
  std::vector<uint16_t> ports;
  int clients = 64;
  double seconds = 5;
  std::string scenario = "all";
  int repeat = 1;
  int serverCpu = -1;
  int runsPerClient = 400;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") port = static_cast<uint16_t>(std::atoi(v.c_str()));
    else if (k == "--ports") {
      for (size_t from = 0; from < v.size();) {
        size_t comma = v.find(',', from);
        if (comma == std::string::npos) comma = v.size();
        ports.push_back(static_cast<uint16_t>(std::atoi(v.substr(from, comma - from).c_str())));
        from = comma + 1;
      }
      if (!ports.empty()) port = ports.front();
    }
    else if (k == "--connections") clients = std::max(1, std::atoi(v.c_str()));
    else if (k == "--seconds") seconds = std::atof(v.c_str());
    else if (k == "--scenario") scenario = v;
    else if (k == "--repeat") repeat = std::max(1, std::atoi(v.c_str()));
    else if (k == "--server-cpu") serverCpu = std::atoi(v.c_str());
    else if (k == "--runs-per-client") runsPerClient = std::max(1, std::atoi(v.c_str()));
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }

  pid_t child = -1;
  std::filesystem::path tmp;
  if (port == 0) {
    namespace fs = std::filesystem;
    fs::path self = fs::canonical("/proc/self/exe");
    fs::path build = self.parent_path().parent_path();      // build/default
    fs::path root = build.parent_path().parent_path();      // repository
    fs::path server = build / "server" / "chroma-server";
    if (!fs::exists(server)) {
      std::fprintf(stderr, "bench_server: %s not built; build chroma-server or pass --port\n", server.c_str());
      return 0;
    }
    tmp = fs::temp_directory_path() / ("chroma-bench-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    port = FreePort();
    std::string db = (tmp / "bench.db").string(), p = std::to_string(port);
    child = ::fork();
    if (child == 0) {
      if (::chdir(root.c_str()) != 0) _exit(127);
      std::vector<std::string> args = {server.string(), "--database", db, "--port", p, "--log-level", "warn",
                                       "--set", "scripts.reward_coin_min_interval_seconds=0",
                                       "--set", "scripts.verify_runs=false",
                                       "--set", "runs.open_tickets=1000",
                                       "--set", "runs.clock_slack_ms=3600000",
                                       "--set", "console.enabled=false", "serve"};
      if (serverCpu >= 0) args.insert(args.begin(), {"taskset", "-c", std::to_string(serverCpu)});
      std::vector<char*> argv2;
      for (auto& a : args) argv2.push_back(a.data());
      argv2.push_back(nullptr);
      ::execvp(argv2[0], argv2.data());
      _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      Connection probe(port);
      std::string r;
      if (probe.Post("/v1/auth/custom-id", R"({"CustomId":"probe"})", "", &r) == 200) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::vector<std::string> ids, tokens;
  {
    Connection conn(port);
    for (int c = 0; c < clients; ++c) {
      ids.push_back("bench-" + std::to_string(::getpid()) + "-" + std::to_string(c));
      std::string reply;
      if (conn.Post("/v1/auth/custom-id", "{\"CustomId\":\"" + ids.back() + "\",\"CreateAccount\":true}", "", &reply) !=
          200) {
        std::fprintf(stderr, "bench_server: sign-in failed on port %u\n", port);
        if (child > 0) ::kill(child, SIGTERM);
        return 1;
      }
      tokens.push_back(Field(reply, "SessionToken"));
    }
  }
  if (ports.empty()) ports.push_back(port);
  std::printf("chroma-server on 127.0.0.1:%u (%zu port(s)), %d keep-alive clients, %.0f s per scenario\n", port,
              ports.size(), clients, seconds);
  auto wanted = [&](const Scenario& s) {
    if (scenario == "all") return true;
    for (size_t from = 0; from <= scenario.size();) {
      size_t comma = scenario.find(',', from);
      if (comma == std::string::npos) comma = scenario.size();
      if (scenario.compare(from, comma - from, s.name) == 0 && std::strlen(s.name) == comma - from) return true;
      from = comma + 1;
    }
    return false;
  };
  std::map<std::string, std::vector<double>> rates;
  for (int r = 0; r < repeat; ++r) {
    for (const auto& s : kScenarios) {
      if (!wanted(s)) continue;
      if (std::string(s.name) == "newbestscorerun" && !PrepareRuns(port, tokens, runsPerClient)) {
        std::fprintf(stderr, "bench_server: run tickets could not be taken\n");
        break;
      }
      Run(s, ports, clients, seconds, tokens, ids);
      rates[s.name].push_back(gRate);
    }
  }
  if (repeat > 1) {
    for (auto& [name, v] : rates) {
      std::sort(v.begin(), v.end());
      std::printf("median %-15s %9.0f req/s over %zu runs\n", name.c_str(), v[v.size() / 2], v.size());
    }
  }

  if (child > 0) {
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  return 0;
}

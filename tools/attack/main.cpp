// chroma-attack: the attacks that once crashed or starved chroma-server,
// run against a live one on loopback while honest players play beside
// them. Each attack comes from loopback addresses of its own (127.0.3.x;
// the console's from the tunnel's 127.0.0.1, as every operator comes), each
// honest player from one of its own (127.0.2.x).
//
//   chroma-attack --port 8080 --server-pid PID --attacks analytics,exports,...
//                 [--console-port 8081 --operator admin --password-file F --disabled-operator gone]
//                 [--database chroma-server.db] [--baseline 4] [--seconds 6] [--honest 4]
//
// First the honest players play alone (--baseline seconds): their p99 there
// is their normal one. Then each attack runs for --seconds while they go on.
// An attack passes when what it tried was refused as the limits say, the
// server stayed up, no honest call failed, and the honest p99 during it
// stayed within twice the normal one (or 10 ms above it, whichever is more:
// loopback latencies of a millisecond move by more than that between runs).
// An attack that failed on the p99 alone runs once more, and passes when
// the second run does: a stall of the machine's other work shows once, a
// slowdown the attack causes both times.
// Per attack it prints what was tried, refused and kept, the server's memory,
// and the honest players' p50/p99; exit status 0 only when every attack
// passed.
#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Http.h"

using namespace chroma::attack;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

struct Options {
  uint16_t port = 8080;
  uint16_t consolePort = 0;
  int serverPid = 0;
  std::vector<std::string> attacks;
  std::string operatorName, passwordFile, disabledOperator;
  std::string database;
  double baseline = 4, seconds = 6;
  int64_t maxMemoryMib = 256;
  int honest = 16;
  std::string tag = std::to_string(::getpid());
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A field of /proc/PID/status in KiB, or -1.
int64_t ProcKib(int pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
  return -1;
}

bool Alive(int pid) { return pid > 0 && ProcKib(pid, "VmRSS:") >= 0; }

// The resident memory of the server and of its child processes (the
// console's password checkers), in KiB.
int64_t ServerKib(int pid) {
  int64_t total = ProcKib(pid, "VmRSS:");
  if (total < 0) return total;
  // Each thread lists the children it started.
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (int child; children >> child;) total += std::max<int64_t>(0, ProcKib(child, "VmRSS:"));
  }
  return total;
}

int64_t FileBytes(const std::string& path) {
  struct stat st{};
  int64_t total = 0;
  for (const char* suffix : {"", "-wal"})
    if (::stat((path + suffix).c_str(), &st) == 0) total += st.st_size;
  return total;
}

// The server's resident memory sampled every 20 ms while an attack runs.
class MemoryWatch {
 public:
  explicit MemoryWatch(int pid) : pid_(pid) {
    if (pid_ <= 0) return;
    start_ = ServerKib(pid_);
    peak_ = start_;
    thread_ = std::thread([this] {
      while (!stop_) {
        peak_ = std::max<int64_t>(peak_, ServerKib(pid_));
        std::this_thread::sleep_for(milliseconds(20));
      }
    });
  }
  ~MemoryWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int64_t start() const { return start_; }
  int64_t peak() const { return peak_; }

 private:
  int pid_;
  int64_t start_ = -1;
  std::atomic<int64_t> peak_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Latencies {
  std::vector<double> ms;
  int calls = 0, failed = 0;
  std::map<int, int> statuses;

  double Quantile(double q) const {
    if (ms.empty()) return 0;
    auto v = ms;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  }
};

// Honest players: each signs in once from an address of its own, then plays
// a call after another (the sign-in's "Login", a run's coins, the top of the
// leaderboard), with a pause between, and the latency of each call goes to
// the phase it fell in.
class HonestPlayers {
 public:
  HonestPlayers(const Options& o) : o_(o) {}
  ~HonestPlayers() { Stop(); }

  bool Start() {
    for (int i = 0; i < o_.honest; ++i) {
      players_.emplace_back([this, i] { Play(i); });
    }
    for (int i = 0; i < 500 && ready_ < o_.honest && !broken_; ++i) std::this_thread::sleep_for(milliseconds(10));
    return ready_ == o_.honest;
  }
  void Stop() {
    stop_ = true;
    for (auto& t : players_)
      if (t.joinable()) t.join();
  }
  // What the players met since the last call.
  Latencies Take() {
    std::lock_guard lock(mutex_);
    Latencies out = std::move(now_);
    now_ = {};
    return out;
  }

 private:
  void Play(int i) {
    Connection c(o_.port, "127.0.2." + std::to_string(i + 1));
    auto signIn = c.Request("POST", "/v1/auth/custom-id",
                            R"({"CustomId":"honest-)" + o_.tag + "-" + std::to_string(i) + R"("})");
    std::string token = JsonText(signIn.body, "SessionToken");
    if (signIn.status != 200 || token.empty()) {
      std::cerr << "attack: an honest player could not sign in: " << signIn.status << " " << signIn.body << "\n";
      broken_ = true;
      return;
    }
    ++ready_;
    const std::string auth = "Authorization: Bearer " + token;
    const char* calls[] = {R"({"FunctionName":"Login"})",
                           R"({"FunctionName":"RewardCoin","FunctionParameter":{"coin":1,"AD":false}})"};
    for (int n = 0; !stop_; ++n) {
      auto started = Clock::now();
      Reply r = n % 3 == 2 ? c.Request("POST", "/v1/leaderboard",
                                       R"({"StatisticName":"Score","StartPosition":0,"MaxResultsCount":10})", {auth})
                           : c.Request("POST", "/v1/scripts/run", calls[n % 3], {auth});
      double ms = Since(started) * 1000;
      {
        std::lock_guard lock(mutex_);
        now_.ms.push_back(ms);
        ++now_.calls;
        ++now_.statuses[r.status];
        if (r.status != 200) ++now_.failed;
      }
      // About the pace of a quick player: a call each 0.4 s.
      std::this_thread::sleep_for(milliseconds(400));
    }
  }

  const Options& o_;
  std::vector<std::thread> players_;
  std::atomic<bool> stop_{false}, broken_{false};
  std::atomic<int> ready_{0};
  std::mutex mutex_;
  Latencies now_;
};

// What one attack reports: its counts, in order, and whether its own
// checks held.
struct Outcome {
  std::vector<std::pair<std::string, std::string>> figures;
  bool held = true;
  std::string why;

  void Figure(const std::string& name, int64_t value) { figures.emplace_back(name, std::to_string(value)); }
  void Figure(const std::string& name, const std::string& value) { figures.emplace_back(name, value); }
  void Check(bool ok, const std::string& what) {
    if (!ok && held) why = what;
    held = held && ok;
  }
};

// Runs `work` on `threads` threads until the attack's time is up; each
// gets its index and the deadline.
void Swarm(int threads, Clock::time_point until, const std::function<void(int, Clock::time_point)>& work) {
  std::vector<std::thread> all;
  for (int i = 0; i < threads; ++i) all.emplace_back(work, i, until);
  for (auto& t : all) t.join();
}

struct Counts {
  std::atomic<int64_t> tried{0}, ok{0}, refused{0}, limited{0}, busy{0}, other{0};
  void Count(int status) {
    ++tried;
    if (status == 200) ++ok;
    else if (status == 401) ++refused;
    else if (status == 429) ++limited;
    else if (status == 503) ++busy;
    else ++other;
  }
  void Report(Outcome& out, const std::string& prefix) const {
    out.Figure(prefix + " tried", tried.load());
    out.Figure(prefix + " 200", ok.load());
    if (refused) out.Figure(prefix + " 401", refused.load());
    out.Figure(prefix + " 429", limited.load());
    if (busy) out.Figure(prefix + " 503", busy.load());
    if (other) out.Figure(prefix + " other", other.load());
  }
};

std::string SignInToken(uint16_t port, const std::string& source, const std::string& customId) {
  Connection c(port, source);
  auto r = c.Request("POST", "/v1/auth/custom-id", R"({"CustomId":")" + customId + R"("})");
  return JsonText(r.body, "SessionToken");
}

// ---- the attacks on the game's API ------------------------------------------

// One guest stores as many analytics events as it can, from 8 connections
// (before the limits: 200,000 in about a second, 637 MB in 10 s).
Outcome Analytics(const Options& o, Clock::time_point until) {
  Outcome out;
  std::string token = SignInToken(o.port, "127.0.3.1", "analytics-" + o.tag);
  out.Check(!token.empty(), "the attacker could not sign in");
  std::string batch = R"({"Events":[)";
  for (int i = 0; i < 500; ++i) batch += std::string(i ? "," : "") + R"({"Name":"spam","Params":{"i":)" + std::to_string(i) + "}}";
  batch += "]}";
  int64_t before = o.database.empty() ? -1 : FileBytes(o.database);
  Counts counts;
  Swarm(8, until, [&](int, Clock::time_point end) {
    Connection c(o.port, "127.0.3.1");
    while (Clock::now() < end) counts.Count(c.Request("POST", "/v1/analytics/events", batch, {"Authorization: Bearer " + token}).status);
  });
  counts.Report(out, "batches");
  out.Figure("events accepted", counts.ok * 500);
  if (before >= 0) out.Figure("database growth (KiB)", (FileBytes(o.database) - before) / 1024);
  out.Check(counts.limited > 0, "no batch was limited");
  out.Check(counts.other == 0, "a batch got an error");
  out.Check(counts.ok * 500 <= 500 + 500, "more events than the burst went through");
  return out;
}

// The same guest's whole history, six exports at once, again and again
// (before: each export built 31.6 MB in memory; the process died).
Outcome Exports(const Options& o, Clock::time_point until) {
  Outcome out;
  std::string token = SignInToken(o.port, "127.0.3.1", "analytics-" + o.tag);
  Counts counts;
  std::atomic<int64_t> bytes{0};
  std::atomic<int64_t> events{0};
  Swarm(6, until, [&](int, Clock::time_point end) {
    Connection c(o.port, "127.0.3.1", seconds(60));
    while (Clock::now() < end) {
      Reply r = c.Request("POST", "/v1/account/export", "{}", {"Authorization: Bearer " + token}, true);
      counts.Count(r.status);
      if (r.status == 200) {
        bytes += static_cast<int64_t>(r.bodyBytes);
        size_t n = 0;
        for (size_t at = r.body.find("\"spam\""); at != std::string::npos; at = r.body.find("\"spam\"", at + 1)) ++n;
        events = static_cast<int64_t>(n);
      }
      if (r.status == 429) std::this_thread::sleep_for(milliseconds(200));
    }
  });
  counts.Report(out, "exports");
  out.Figure("export bytes", bytes.load());
  out.Figure("events kept on the account", events.load());
  out.Check(counts.ok >= 1, "no export was answered");
  out.Check(counts.other == 0, "an export got an error");
  out.Check(events <= 10000, "more events kept than the bound");
  return out;
}

// New accounts from one address as fast as it goes (before: some 3,250 a
// second).
Outcome Accounts(const Options& o, Clock::time_point until) {
  Outcome out;
  Counts counts;
  std::atomic<int64_t> created{0};
  Swarm(4, until, [&](int t, Clock::time_point end) {
    Connection c(o.port, "127.0.3.2");
    for (int n = 0; Clock::now() < end; ++n) {
      Reply r = c.Request("POST", "/v1/auth/custom-id",
                          R"({"CustomId":"flood-)" + o.tag + "-" + std::to_string(t) + "-" + std::to_string(n) + R"("})");
      counts.Count(r.status);
      if (r.status == 200 && r.body.find("\"NewlyCreated\":true") != std::string::npos) ++created;
    }
  });
  counts.Report(out, "sign-ins");
  out.Figure("accounts created", created.load());
  out.Check(created <= 30 + 1, "more accounts than the burst");
  out.Check(counts.limited > 0, "no sign-in was limited");
  return out;
}

// One custom id signed in again and again (before: 49,650 live sessions in
// 5 s).
Outcome Sessions(const Options& o, Clock::time_point until) {
  Outcome out;
  Counts counts;
  const std::string id = "sessions-" + o.tag;
  std::string last;
  std::mutex lastMutex;
  Swarm(4, until, [&](int, Clock::time_point end) {
    Connection c(o.port, "127.0.3.3");
    while (Clock::now() < end) {
      Reply r = c.Request("POST", "/v1/auth/custom-id", R"({"CustomId":")" + id + R"("})");
      counts.Count(r.status);
      if (r.status == 200) {
        std::lock_guard lock(lastMutex);
        last = JsonText(r.body, "SessionToken");
      }
    }
  });
  counts.Report(out, "sign-ins");
  // The live sessions as the account's own export shows them.
  Connection c(o.port, "127.0.3.3");
  Reply doc = c.Request("POST", "/v1/account/export", "{}", {"Authorization: Bearer " + last});
  std::string exported = JsonText(doc.body, "Exported");
  int64_t live = 0, kept = 0;
  // To the second: a retired session expired at its successor's sign-in,
  // before the export; a live one expires a day on.
  for (size_t at = doc.body.find("\"Expires\":\""); at != std::string::npos; at = doc.body.find("\"Expires\":\"", at + 1)) {
    ++kept;
    live += doc.body.substr(at + 11, 19) > exported.substr(0, 19);
  }
  out.Figure("sessions kept", kept);
  out.Figure("sessions live", live);
  out.Check(doc.status == 200, "the export of the account failed");
  out.Check(live <= 10, "more live sessions than the bound");
  out.Check(kept <= 20, "more session rows than twice the bound");
  return out;
}

// Requests whose body a proxy could read differently from the server, each
// hiding a second request in its body (before: the hidden GET /metrics was
// served).
Outcome Framing(const Options& o, Clock::time_point until) {
  Outcome out;
  const std::string hidden = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"identity", "Transfer-Encoding: identity\r\n"},
      {"gzip", "Transfer-Encoding: gzip\r\n"},
      {"xchunked", "Transfer-Encoding: xchunked\r\n"},
      {"chunked, identity", "Transfer-Encoding: chunked, identity\r\n"},
      {"chunked, chunked", "Transfer-Encoding: chunked, chunked\r\n"},
      {"chunked and a length", "Transfer-Encoding: chunked\r\nContent-Length: 40\r\n"},
      {"no Host", ""},
      {"two Hosts", "Host: other\r\n"},
  };
  int64_t tried = 0, refused = 0, smuggled = 0;
  for (int round = 0; Clock::now() < until; ++round) {
    for (const auto& [name, headers] : cases) {
      std::string request = "POST /v1/auth/custom-id HTTP/1.1\r\n";
      if (name != "no Host") request += "Host: x\r\n";
      request += headers + "\r\n" + hidden;
      Connection c(o.port, "127.0.3.7", seconds(3));
      c.Send(request);
      c.HalfClose();
      std::string got = c.ReadToClose();
      ++tried;
      refused += got.rfind("HTTP/1.1 400", 0) == 0;
      smuggled += got.find("\"status\":\"ok\"") != std::string::npos;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  out.Figure("requests tried", tried);
  out.Figure("refused 400 and closed", refused);
  out.Figure("hidden requests served", smuggled);
  out.Check(refused == tried, "a request was not refused");
  out.Check(smuggled == 0, "a hidden request ran");
  return out;
}

// The counters and the files on the game's listener.
Outcome Exposure(const Options& o, Clock::time_point until) {
  Outcome out;
  int64_t tried = 0, hidden = 0, leaks = 0;
  char cwd[4096] = {};
  std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
  while (Clock::now() < until) {
    Connection c(o.port, "127.0.3.8");
    for (const char* path : {"/metrics", "/play/missing.js", "/play/../../etc/passwd", "/nothing"}) {
      Reply r = c.Request("GET", path);
      ++tried;
      hidden += std::string(path) == "/metrics" && r.status == 404;
      leaks += r.body.find(here) != std::string::npos || r.body.find("/share/") != std::string::npos;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  out.Figure("requests", tried);
  out.Figure("/metrics answered 404", hidden);
  out.Figure("answers naming a folder", leaks);
  out.Check(hidden == tried / 4, "/metrics was served on the game's listener");
  out.Check(leaks == 0, "an answer named a folder");
  return out;
}

// 235 keep-alive connections from one client, held (before, at ulimit -n
// 256: most sign-ins failed as a storage failure).
Outcome KeepAlive(const Options& o, Clock::time_point until) {
  Outcome out;
  std::vector<std::unique_ptr<Connection>> held;
  int64_t served = 0, refused = 0, other = 0;
  for (int i = 0; i < 235; ++i) {
    auto c = std::make_unique<Connection>(o.port, "127.0.3.4", seconds(3));
    Reply r = c->Request("GET", "/healthz");
    served += r.status == 200;
    refused += r.status == 503;
    other += r.status != 200 && r.status != 503;
    if (r.status == 200) held.push_back(std::move(c));
  }
  out.Figure("connections tried", 235);
  out.Figure("held", served);
  out.Figure("refused 503", refused);
  out.Figure("without an answer", other);
  while (Clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
  out.Check(refused > 0, "no connection was refused");
  return out;
}

// 300 sockets that send half a header and nothing more (before: a new
// client waited 15 s).
Outcome SlowHeaders(const Options& o, Clock::time_point until) {
  Outcome out;
  std::vector<std::unique_ptr<Connection>> held;
  int64_t opened = 0;
  for (int i = 0; i < 300; ++i) {
    auto c = std::make_unique<Connection>(o.port, "127.0.3.5", seconds(1));
    if (c->Send("GET /healthz HTTP/1.1\r\nHo")) {
      ++opened;
      held.push_back(std::move(c));
    }
  }
  out.Figure("sockets opened", opened);
  while (Clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
  return out;
}

// ---- the attacks on the console ------------------------------------------------

struct ConsoleReply {
  int status = 0;
  std::string deviceCookie;
};

ConsoleReply ConsoleSignIn(const Options& o, const std::string& source, const std::string& name,
                           const std::string& password, const std::string& device = "") {
  Connection c(o.consolePort, source, seconds(30));
  std::vector<std::string> headers;
  if (!device.empty()) headers.push_back("Cookie: " + device);
  Reply r = c.Request("POST", "/admin/v1/session/sign-in",
                      R"({"Name":")" + name + R"(","Password":")" + password + R"("})", headers);
  ConsoleReply out{r.status, {}};
  for (size_t at = r.head.find("chroma_console_device="); at != std::string::npos;) {
    out.deviceCookie = r.head.substr(at, r.head.find(';', at) - at);
    break;
  }
  return out;
}

std::string ReadPassword(const Options& o) {
  std::ifstream in(o.passwordFile);
  std::string line;
  std::getline(in, line);
  return line;
}

// The operator's own browser, signed in once before: it signs in every
// half second through the attack; each try's latency counts.
class Operator {
 public:
  Operator(const Options& o, std::string password) : o_(o), password_(std::move(password)) {}
  // Its browser signs in once, the first time: every attack after finds it
  // known.
  bool Know() {
    static std::string device;
    if (device.empty()) device = ConsoleSignIn(o_, "127.0.0.1", o_.operatorName, password_).deviceCookie;
    device_ = device;
    return !device_.empty();
  }
  void Run(Clock::time_point until, Outcome& out) {
    int64_t tries = 0, signedIn = 0;
    std::string refusals;
    Latencies l;
    while (Clock::now() < until) {
      auto started = Clock::now();
      int status = ConsoleSignIn(o_, "127.0.0.1", o_.operatorName, password_, device_).status;
      l.ms.push_back(Since(started) * 1000);
      ++tries;
      signedIn += status == 200;
      if (status != 200) refusals += (refusals.empty() ? "" : " ") + std::to_string(status);
      std::this_thread::sleep_for(milliseconds(500));
    }
    if (!refusals.empty()) out.Figure("operator's refused sign-ins (statuses)", refusals);
    out.Figure("operator's sign-ins", tries);
    out.Figure("operator signed in", signedIn);
    char p[64];
    std::snprintf(p, sizeof p, "%.1f / %.1f", l.Quantile(0.5), l.Quantile(0.99));
    out.Figure("operator's sign-in ms (p50 / p99)", p);
    out.Check(signedIn == tries, "the operator was kept out");
  }

 private:
  const Options& o_;
  std::string password_;
  std::string device_;
};

// Wrong tries at the operator's name through the same tunnel (before: three
// every 330 s kept the admin out 66 times in 66).
Outcome ConsoleLockout(const Options& o, Clock::time_point until) {
  Outcome out;
  Operator op(o, ReadPassword(o));
  out.Check(op.Know(), "the operator could not sign in before the attack");
  Counts counts;
  std::thread attacker([&] {
    for (int n = 0; Clock::now() < until; ++n) {
      for (int i = 0; i < 3; ++i) counts.Count(ConsoleSignIn(o, "127.0.0.1", o.operatorName, "not the password").status);
      std::this_thread::sleep_for(milliseconds(300));
    }
  });
  op.Run(until, out);
  attacker.join();
  counts.Report(out, "wrong tries");
  out.Check(counts.limited > 0, "the wrong tries were never slowed");
  return out;
}

// 64 wrong tries at once, again and again (before: memory went from 17 MB
// to 534 MB).
Outcome ConsoleFlood(const Options& o, Clock::time_point until) {
  Outcome out;
  Operator op(o, ReadPassword(o));
  out.Check(op.Know(), "the operator could not sign in before the attack");
  Counts counts;
  std::thread attacker([&] {
    for (int round = 0; Clock::now() < until; ++round) {
      // Many times the password checks' slots, and fewer than the console's
      // connection cap (64): a flood that holds every connection the
      // console takes is answered by that cap, operator or not.
      Swarm(48, until, [&](int t, Clock::time_point) {
        // Each from an address of its own, so the address's count does not
        // stop the flood before it reaches the password checks.
        counts.Count(ConsoleSignIn(o, "127.0.5." + std::to_string(round % 200 + 1),
                                   "guess" + std::to_string(round) + "-" + std::to_string(t), "not the password")
                         .status);
      });
    }
  });
  op.Run(until, out);
  attacker.join();
  counts.Report(out, "wrong tries");
  out.Check(counts.busy > 0, "the password checks were never full");
  return out;
}

// The time a sign-in takes for a name no operator has, a disabled
// operator's and a wrong password (before: a disabled name answered in
// 0.4 ms, others in about 65 ms).
// Signs the operator in and disables another one, as an admin does in the
// console: the disabled operator for the timing.
bool Disable(const Options& o, const std::string& password, const std::string& who) {
  Connection c(o.consolePort, "127.0.0.1", seconds(30));
  Reply r = c.Request("POST", "/admin/v1/session/sign-in",
                      R"({"Name":")" + o.operatorName + R"(","Password":")" + password + R"("})");
  auto at = r.head.find("chroma_console=");
  if (r.status != 200 || at == std::string::npos) return false;
  std::string cookie = r.head.substr(at, r.head.find(';', at) - at);
  Reply done = c.Request("POST", "/admin/v1/operators/" + who, R"({"Role":"viewer","Disabled":true,"Reason":"left"})",
                         {"Cookie: " + cookie, "X-CSRF-Token: " + JsonText(r.body, "CsrfToken")});
  return done.status == 200;
}

Outcome ConsoleTiming(const Options& o, Clock::time_point until) {
  Outcome out;
  out.Check(Disable(o, ReadPassword(o), o.disabledOperator), "the operator to time could not be disabled");
  std::map<std::string, Latencies> times;
  const std::pair<std::string, std::string> kinds[] = {
      {"unknown name", "nobody-" + o.tag}, {"disabled operator", o.disabledOperator}, {"wrong password", o.operatorName}};
  for (int i = 0; i < 9; ++i) {
    for (const auto& [kind, name] : kinds) {
      auto started = Clock::now();
      int status = ConsoleSignIn(o, "127.0.6." + std::to_string(i + 1), name, "not the password").status;
      times[kind].ms.push_back(Since(started) * 1000);
      out.Check(status == 401, kind + " was not answered 401");
    }
  }
  double low = 1e9, high = 0;
  for (const auto& [kind, l] : times) {
    char v[32];
    std::snprintf(v, sizeof v, "%.1f", l.Quantile(0.5));
    out.Figure(kind + " median ms", v);
    low = std::min(low, l.Quantile(0.5));
    high = std::max(high, l.Quantile(0.5));
  }
  out.Check(high <= low * 1.25 + 2, "the medians differ");
  while (Clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
  return out;
}

const std::map<std::string, Outcome (*)(const Options&, Clock::time_point)> kAttacks = {
    {"analytics", &Analytics},     {"exports", &Exports},         {"accounts", &Accounts},
    {"sessions", &Sessions},       {"framing", &Framing},         {"exposure", &Exposure},
    {"keepalive", &KeepAlive},     {"slowheaders", &SlowHeaders}, {"console-lockout", &ConsoleLockout},
    {"console-flood", &ConsoleFlood}, {"console-timing", &ConsoleTiming},
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"chroma-attack: attacks on a chroma-server on loopback, beside honest players"};
  app.add_option("--port", o.port, "the game's listener");
  app.add_option("--console-port", o.consolePort, "the console's listener (console attacks)");
  app.add_option("--server-pid", o.serverPid, "the server's process, for its memory and whether it lives");
  app.add_option("--attacks", o.attacks, "attacks to run, in order")->delimiter(',')->required();
  app.add_option("--operator", o.operatorName, "an operator of the console (console attacks)");
  app.add_option("--password-file", o.passwordFile, "a file whose first line is its password");
  app.add_option("--disabled-operator", o.disabledOperator, "a disabled operator (console-timing)");
  app.add_option("--database", o.database, "the server's SQLite file, for its growth");
  app.add_option("--baseline", o.baseline, "seconds of honest play alone first");
  app.add_option("--seconds", o.seconds, "seconds each attack runs");
  app.add_option("--honest", o.honest, "honest players");
  app.add_option("--max-memory-mib", o.maxMemoryMib, "the server's resident memory must stay below this");
  app.add_option("--tag", o.tag, "makes this run's ids its own");
  CLI11_PARSE(app, argc, argv);
  for (const auto& a : o.attacks) {
    if (!kAttacks.count(a)) {
      std::cerr << "attack: no attack named " << a << "\n";
      return 2;
    }
  }
  HonestPlayers honest(o);
  if (!honest.Start()) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(o.baseline));
  Latencies normal = honest.Take();
  std::printf("honest players alone: %d calls, p50 %.2f ms, p99 %.2f ms, %d failed\n", normal.calls,
              normal.Quantile(0.5), normal.Quantile(0.99), normal.failed);
  bool all = normal.failed == 0 && normal.calls > 0;
  const double allowed = std::max(2 * normal.Quantile(0.99), normal.Quantile(0.99) + 10);
  for (const auto& name : o.attacks) {
    // A p99 is a few calls: one stall of the machine's other work can
    // carry it over. An attack whose only failure is the honest p99 runs
    // once more; a slowdown it causes shows both times.
    for (int attempt = 1;; ++attempt) {
      MemoryWatch memory(o.serverPid);
      auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
      honest.Take();
      Outcome out = kAttacks.at(name)(o, until);
      Latencies during = honest.Take();
      memory.Stop();
      out.Check(!o.serverPid || Alive(o.serverPid), "the server died");
      out.Check(memory.peak() < o.maxMemoryMib * 1024, "the server's memory rose past the bound");
      out.Check(during.failed == 0, "an honest call failed");
      const bool heldApartFromP99 = out.held;
      out.Check(during.Quantile(0.99) <= allowed, "the honest players' p99 rose beyond the allowed");
      std::printf("%s%s: %s\n", name.c_str(), attempt > 1 ? " (once more)" : "",
                  out.held ? "PASS" : ("FAIL (" + out.why + ")").c_str());
      for (const auto& [k, v] : out.figures) std::printf("  %s: %s\n", k.c_str(), v.c_str());
      if (o.serverPid)
        std::printf("  server memory with its checkers (KiB): %lld at the start, %lld at the peak\n",
                    static_cast<long long>(memory.start()), static_cast<long long>(memory.peak()));
      std::printf("  honest players: %d calls, p50 %.2f ms, p99 %.2f ms (allowed %.2f), %d failed", during.calls,
                  during.Quantile(0.5), during.Quantile(0.99), allowed, during.failed);
      for (const auto& [status, n] : during.statuses)
        if (status != 200) std::printf(", %d x %d", n, status);
      std::printf("\n");
      std::fflush(stdout);
      if (out.held || !heldApartFromP99 || attempt == 2) {
        all = all && out.held;
        break;
      }
    }
  }
  honest.Stop();
  std::printf("%s\n", all ? "PASS" : "FAIL");
  return all ? 0 : 1;
}

// Every change an operator makes and its audit row commit together: a
// chroma-server killed (SIGKILL) again and again while support renames
// players leaves no player renamed without the audit row that says so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "ConsoleFixture.h"
#include "server/console/Operators.h"
#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server::testing {
namespace {

// Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads back
// which one it was. The socket is closed again so that the server can bind the port itself.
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

// One request on a fresh connection; the whole answer (empty: none).
std::string Exchange(uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A server that accepts but never answers would block recv for good. After five seconds without
  // data recv fails, the loop ends and the caller gets what has arrived so far.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  // The server may die between connect and send. MSG_NOSIGNAL turns that into an error return;
  // without it SIGPIPE could end the whole test process.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buf[8192];
    // Reading goes on until the peer closes, so a request has to carry "Connection: close" or it
    // waits for the receive timeout.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return got;
}

// Extra headers are pasted in as they are, so each must end in its own \r\n; an empty string adds
// none.
std::string Post(uint16_t port, const std::string& path, const std::string& body, const std::string& headers) {
  return Exchange(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body);
}

// Owns one chroma-server child process: the constructor starts it, and the destructor kills it
// even when an assertion leaves the test early.
class Server {
 public:
  Server(const std::filesystem::path& dir, const std::string& db) : console_(FreePort()) {
    auto settings = dir / "kill.toml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child reads it. The http port is not kept, as the test talks to the console port alone.
    std::ofstream(settings) << "database = \"" << db << "\"\n"
                            << "seed_dir = \"" << CHROMA_BINARY_DIR << "/share/chroma-server/seed\"\n"
                            << "log_level = \"warn\"\n"
                            << "[http]\nport = " << FreePort() << "\n"
                            << "[names]\nword_sheet = \"" << CHROMA_BINARY_DIR
                            << "/share/chroma-server/FilteringSheet.csv\"\n"
                            << "[console]\nport = " << console_ << "\n";
    // Both strings are built before the fork, which leaves the child little to do before it
    // becomes the server.
    std::string program = std::string(CHROMA_BINARY_DIR) + "/server/chroma-server";
    std::string log = (dir / "kill.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Opened for appending, so the messages of all the server runs gather in the one log that a
      // failed start points to.
      FILE* err = std::freopen(log.c_str(), "a", stderr);
      (void)err;
      ::execl(program.c_str(), program.c_str(), "--config", settings.c_str(), "serve", static_cast<char*>(nullptr));
      // Reached when execl fails. The child must not return into the test, and _exit leaves
      // without running the parent's exit handlers.
      _exit(127);
    }
  }
  ~Server() { Kill(); }
  bool WaitUntilServing() {
    // 300 tries with 20 ms between them make about six seconds of sleep before giving up.
    for (int i = 0; i < 300; ++i) {
      if (Exchange(console_, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").rfind("HTTP/1.1 200", 0) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Kill() {
    // After the first call pid_ is -1, so the destructor's call does nothing. The guard matters:
    // kill(-1, ...) would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  uint16_t console() const { return console_; }

 private:
  uint16_t console_;
  pid_t pid_ = -1;
};

TEST(KilledConsole, NoPlayerIsRenamedWithoutItsAuditRow) {
  constexpr int kPlayers = 8, kKills = 12, kRenamers = 6;
  auto dir = std::filesystem::temp_directory_path() / ("chroma-console-kill-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "backend.db").string();
  std::vector<std::string> ids;
  {
    // The database is migrated and filled inside this block, so the test's own store is closed
    // before the first server opens the file.
    std::string error;
    auto store = store::SqliteStore::Open(db, &error);
    ASSERT_TRUE(store) << error;
    store->Migrate();
    auto tx = store->Begin(store::TxMode::Write);
    for (int i = 0; i < kPlayers; ++i) {
      ids.push_back("A11CE0000000000" + std::to_string(i));
      tx->InsertAccount(store::AccountRow{ids.back(), "device-" + std::to_string(i), {}, "", "", {}});
    }
    auto op = console::NewOperator("support1", "support", "a support password", {1, 8}, {});
    ASSERT_TRUE(op.ok());
    ASSERT_TRUE(console::InsertOperator(*tx, op.value(), "test").ok());
    tx->Commit();
  }
  // A fixed seed repeats the same series of waits from run to run, though where each kill lands
  // still depends on timing.
  std::mt19937 random(7);
  std::atomic<int> acknowledged{0};
  for (int kill = 0; kill < kKills; ++kill) {
    // Each round starts a new server on the database the last kill left behind, so starting up
    // after a crash is exercised as well.
    Server server(dir, db);
    ASSERT_TRUE(server.WaitUntilServing()) << "see " << (dir / "kill.log");
    auto signIn = Post(server.console(), "/admin/v1/session/sign-in",
                       R"({"Name":"support1","Password":"a support password"})", "");
    auto at = signIn.find("chroma_console=");
    ASSERT_NE(at, std::string::npos) << signIn;
    std::string cookie = signIn.substr(at, signIn.find(';', at) - at);
    auto csrfAt = signIn.find("\"CsrfToken\":\"");
    ASSERT_NE(csrfAt, std::string::npos) << signIn;
    // 13 is the length of "CsrfToken":" with its quotes and colon; the 64 characters after it are
    // the token.
    std::string csrf = signIn.substr(csrfAt + 13, 64);
    std::string headers = "Cookie: " + cookie + "\r\nX-CSRF-Token: " + csrf + "\r\n";
    std::atomic<bool> stop{false};
    std::vector<std::thread> renamers;
    for (int t = 0; t < kRenamers; ++t) {
      renamers.emplace_back([&, t] {
        for (int n = 0; !stop; ++n) {
          // Thread t starts at player t and moves on by one each time: thread 5 goes 5, 6, 7, 0.
          // With six threads on eight players, renames of the same account can meet.
          const std::string& id = ids[(t + n) % kPlayers];
          // Round, thread and counter make each name unique, such as k3t2n17, so a matching audit
          // row can only belong to that rename.
          std::string name = "k" + std::to_string(kill) + "t" + std::to_string(t) + "n" + std::to_string(n);
          auto reply = Post(server.console(), "/admin/v1/players/" + id + "/rename",
                            R"({"DisplayName":")" + name + R"(","Reason":"kill test"})", headers);
          // A rename can be committed while its answer is lost to the kill, so this counts answers
          // and not renames. The check at the end therefore reads the database instead.
          if (reply.rfind("HTTP/1.1 200", 0) == 0) ++acknowledged;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(80, 300)(random)));
    // The kill comes before stop is set, while the threads are still sending. The other way round
    // they could finish first and the kill would hit an idle server.
    server.Kill();
    stop = true;
    for (auto& r : renamers) r.join();
  }
  std::string error;
  auto store = store::SqliteStore::Open(db, &error);
  ASSERT_TRUE(store) << error;
  auto tx = store->Begin(store::TxMode::Read);
  int renamed = 0;
  for (const auto& id : ids) {
    auto account = tx->FindAccount(id);
    ASSERT_TRUE(account);
    if (account->displayName.empty()) continue;
    ++renamed;
    bool audited = false;
    // Only the current name can be checked, since later renames overwrite earlier ones. Any
    // matching row will do, and text that is not valid JSON parses to a discarded value and is
    // skipped, not thrown on.
    for (const auto& row : tx->Audit(id, 0, 100000)) {
      auto after = json::parse(row.after, nullptr, false);
      audited = audited || (row.action == "player.rename" && after.is_object() &&
                            after.value("DisplayName", "") == account->displayName);
    }
    EXPECT_TRUE(audited) << id << " is named " << account->displayName << " without an audit row saying so";
  }
  // Without these two checks the test would also pass if no rename had ever got through.
  EXPECT_GT(renamed, 0);
  EXPECT_GT(acknowledged.load(), kKills) << "renames were answered between the kills";
  std::cout << acknowledged.load() << " renames answered, " << kKills << " kills\n";
  // With an error code remove_all does not throw, so a failed clean-up does not fail the test. An
  // assertion that returns early skips this and leaves the log in place.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace chroma::server::testing

// chroma-server as an operator runs it, on a SQLite file: starts that must
// fail say why on standard error; SIGHUP reloads and says what changed;
// `backup` copies the database of a running server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "server/store/Migrations.h"

extern char** environ;

namespace chroma::server::testing {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chroma-operations.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  // Starts chroma-server with args, standard error to err.log.
  pid_t Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), CHROMA_SERVER_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, (dir_ / "err.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 1, (dir_ / "out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, CHROMA_SERVER_BIN, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return pid;
  }
  // Runs it to its end: the exit code.
  int Run(std::vector<std::string> args) {
    pid_t pid = Spawn(std::move(args));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return ReadFile(dir_ / "err.log"); }
  // Waits until err.log matches (five seconds at most).
  bool ErrShows(const std::string& pattern) {
    std::regex re(pattern);
    for (int i = 0; i < 100; ++i) {
      if (std::regex_search(Err(), re)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void WriteSettings(const std::string& extra) {
    std::ofstream(dir_ / "s.toml") << "database = \"" << (dir_ / "game.db").string() << "\"\n"
                                   << "seed_dir = \"" << CHROMA_BINARY_DIR << "/share/chroma-server/seed\"\n"
                                   << extra << "\n[names]\nword_sheet = \"" << CHROMA_BINARY_DIR
                                   << "/share/chroma-server/FilteringSheet.csv\"\n";
  }
  std::string Settings() const { return (dir_ / "s.toml").string(); }
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

TEST_F(Operations, AStartThatCannotWorkFailsSayingWhy) {
  WriteSettings("");
  ASSERT_EQ(Run({"--config", Settings(), "migrate"}), 0);
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const Case cases[] = {
      {{"--config", Settings(), "--log-level", "verbose", "migrate"}, 2, "log_level \"verbose\" is not one of"},
      {{"--config", Settings(), "--set", "log_level=Info", "migrate"}, 2, "bad value for log_level"},
      {{"--config", Settings(), "--set", "log_level=off", "--database", (dir_ / "nodir" / "x.db").string(), "migrate"},
       1, "chroma-server: .*x.db"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), c.exit) << c.says;
    EXPECT_TRUE(std::regex_search(Err(), std::regex(c.says))) << Err();
  }
}

// --help and `settings` list every setting with its default (and, for
// `settings`, the value the file and flags give it).
TEST_F(Operations, HelpAndSettingsListEverySetting) {
  WriteSettings("[scripts]\nrevive_price = 60");
  ASSERT_EQ(Run({"--help"}), 0);
  std::string help = ReadFile(dir_ / "out.log");
  ASSERT_EQ(Run({"--config", Settings(), "settings"}), 0);
  std::string listed = ReadFile(dir_ / "out.log");
  for (const auto& s : ListSettings(ServerConfig{})) {
    EXPECT_NE(help.find(s.key + " = " + s.value), std::string::npos) << s.key;
    EXPECT_NE(listed.find(s.key + " = "), std::string::npos) << s.key;
  }
  EXPECT_NE(listed.find("scripts.revive_price = 60   # default 50   # live"), std::string::npos) << listed;
}

TEST_F(Operations, APortInUseNamesTheSettingThatMovesIt) {
  WriteSettings("[http]\nport = 0\n[console]\nenabled = false");
  pid_ = Spawn({"--config", Settings()});
  ASSERT_TRUE(ErrShows(R"(listening on 127\.0\.0\.1:([0-9]+))")) << Err();
  std::smatch m;
  std::string log = Err();
  std::regex_search(log, m, std::regex(R"(listening on 127\.0\.0\.1:([0-9]+))"));
  std::string port = m[1];
  std::filesystem::rename(dir_ / "err.log", dir_ / "first.log");
  EXPECT_EQ(Run({"--config", Settings(), "--port", port}), 1);
  EXPECT_NE(Err().find("http.port"), std::string::npos) << Err();
}

TEST_F(Operations, SighupReloadsTheLiveSettingsAndNamesTheRest) {
  WriteSettings("[http]\nport = 0\n[console]\nenabled = false");
  pid_ = Spawn({"--config", Settings()});
  ASSERT_TRUE(ErrShows("listening on")) << Err();
  WriteSettings("[scripts]\nrevive_price = 70\n[http]\nport = 0\nthreads = 3\n[console]\nenabled = false");
  ::kill(pid_, SIGHUP);
  EXPECT_TRUE(ErrShows(R"(in force now: scripts.revive_price = 70; need a restart: http.threads = 3)")) << Err();
  WriteSettings("[scripts]\nrevive_price = \"seventy\"");
  ::kill(pid_, SIGHUP);
  EXPECT_TRUE(ErrShows("the settings were not reloaded, the running ones stay")) << Err();
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Err();
}

TEST_F(Operations, BackupCopiesTheDatabaseOfARunningServer) {
  WriteSettings("[http]\nport = 0\n[console]\nenabled = false");
  pid_ = Spawn({"--config", Settings()});
  ASSERT_TRUE(ErrShows("listening on")) << Err();
  auto copy = (dir_ / "copy.db").string();
  EXPECT_EQ(Run({"--config", Settings(), "backup", copy}), 0) << Err();
  EXPECT_TRUE(std::filesystem::exists(copy));
  // The copy opens as a database at the same schema version.
  EXPECT_EQ(Run({"--config", Settings(), "--database", copy, "migrate"}), 0) << Err();
  const std::string latest = "schema version " + std::to_string(chroma::server::store::Migrations().back().version);
  EXPECT_NE(Err().find(latest), std::string::npos) << Err();
  EXPECT_EQ(Run({"--config", Settings(), "backup", copy}), 1);  // never over a file
  EXPECT_NE(Err().find("exists already"), std::string::npos) << Err();
}

}  // namespace
}  // namespace chroma::server::testing

// `chroma --headless --data-dir`, the persistent headless mode: the OS
// service a window has (the app's version, the clipboard and links
// recorded), so the options read "Ver <version>" and the forced-update
// check runs; and a data folder the player may not write, which stops the
// program with a message naming the folder and what to do, writing nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
const std::string kChroma = std::string(CHROMA_BINARY_DIR) + "/game/chroma";

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome Chroma(const fs::path& dir, const std::string& args, const std::string& prefix = {}) {
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string cmd = prefix + "'" + kChroma + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  r.out = read(out);
  r.err = read(err);
  return r;
}

nlohmann::json LastState(const std::string& out) {
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  return nlohmann::json::parse(last, nullptr, false);
}

class DataFolderProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
    dir_ = fs::temp_directory_path() / ("chroma_data_folder_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::all);  // others may write the outputs (a run as another user)
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(DataFolderProgram, KeepsTheWindowsOsServiceWithTheVersionClipboardAndLinksRecorded) {
  const fs::path script = dir_ / "options.jsonl";
  std::ofstream(script) << "{\"call\":\"LobbyUI.OnClickOption\"}\n{\"call\":\"OptionPopup.OnClickIDCopy\"}\n"
                           "{\"call\":\"OptionPopup.OnClickMusicLink\"}\n{\"frames\":2}\n{\"state\":true}\n";
  const Outcome version = Chroma(dir_, "--version");
  std::string expected = version.out;
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  ASSERT_FALSE(expected.empty());

  const Outcome run = Chroma(dir_, "--headless --seed 3 --data-dir '" + (dir_ / "data").string() + "' --script '" +
                                   script.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json state = LastState(run.out);
  ASSERT_TRUE(state.is_object()) << run.out;
  EXPECT_EQ(state["options"]["version"], "Ver " + expected);
  ASSERT_TRUE(state["os"].is_object()) << "the recording OS is in place";
  EXPECT_EQ(state["os"]["clipboard"], "{accountId}") << "what the toast says was copied, was";
  EXPECT_EQ(state["toast"], "Your ID was copied to the clipboard.");
  EXPECT_EQ(state["os"]["links"], nlohmann::json::array({"https://chromaclimb.example/music"}));
  // With the app's version known, the title's "Version" is compared.
  EXPECT_EQ(run.err.find("cannot compare versions"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "backend.db"));
}

// The player may not write the folder (it exists), or it cannot be made (a
// file stands in its way): either way the message names it and says what
// to do, and nothing is written there.
TEST_F(DataFolderProgram, AFolderThatCannotBeWrittenIsNamedWithWhatToDo) {
  const fs::path readOnly = dir_ / "read-only";
  fs::create_directories(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::ofstream(dir_ / "a-file") << "not a folder";
  struct Case {
    fs::path folder;
    std::string prefix;  // how the program is started
  };
  std::vector<Case> cases{{dir_ / "a-file" / "data", ""}};
  // Root writes anywhere: the read-only folder is tried as nobody.
  if (::geteuid() != 0)
    cases.push_back({readOnly, ""});
  else if (std::system("command -v setpriv >/dev/null 2>&1") == 0)
    cases.push_back({readOnly, "setpriv --reuid=65534 --regid=65534 --clear-groups "});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const Outcome run = Chroma(dir_, "--headless --seed 3 --data-dir '" + c.folder.string() + "'", c.prefix);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("data folder " + c.folder.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--data-dir"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("writable"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("unable to open database file"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  EXPECT_TRUE(fs::is_empty(readOnly));
}

}  // namespace

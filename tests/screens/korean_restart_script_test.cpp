// The driver scripts tests/screens/scripts/korean_*_start.jsonl, run by the
// game program twice on one data folder, as a player starting the game
// twice: Korean and the colour wheel on the right are chosen in the options
// at the first start, and the second start shows the lobby, the options, the
// tutorial, a run and the pause popup in Korean with the wheel on the right.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

const std::string kChroma = std::string(CHROMA_BINARY_DIR) + "/game/chroma";
const std::string kScripts = std::string(CHROMA_SOURCE_DIR) + "/tests/screens/scripts/";

// The state lines the script printed (other output, such as the embedded
// backend's log, is left out); fails the test when the program does not end
// with status 0.
std::vector<json> RunScript(const std::string& script, const std::filesystem::path& dataDir) {
  const std::string cmd = "'" + kChroma + "' --headless --seed 3 --data-dir '" + dataDir.string() + "' --script '" +
                          kScripts + script + "' 2>/dev/null";
  std::vector<json> states;
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) {
    ADD_FAILURE() << "cannot run " << cmd;
    return states;
  }
  std::string line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, out)) {
    line += buf;
    if (line.back() != '\n') continue;
    if (line.front() == '{') {
      json state = json::parse(line, nullptr, false);
      if (!state.is_discarded() && state.contains("clock")) states.push_back(std::move(state));
    }
    line.clear();
  }
  const int rc = ::pclose(out);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << script << " ended with status " << rc;
  return states;
}

class KoreanRestartScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
    dir = std::filesystem::temp_directory_path() / ("chroma_korean_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(KoreanRestartScript, TheWholeGameIsKoreanWithTheWheelOnTheRightAfterARestart) {
  const auto first = RunScript("korean_first_start.jsonl", dir);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]["options"]["language"], "Korean");
  EXPECT_EQ(first[0]["options"]["side"], "right");
  EXPECT_TRUE(first[0]["options"]["isJoystick"]);
  EXPECT_EQ(first[1]["screens"], json::array());

  const auto second = RunScript("korean_second_start.jsonl", dir);
  ASSERT_EQ(second.size(), 5u);
  const char* moments[] = {"lobby", "options", "tutorial", "run", "pause"};
  for (size_t i = 0; i < second.size(); ++i) {
    SCOPED_TRACE(moments[i]);
    EXPECT_EQ(second[i]["language"]["current"], "Korean");
    // Nothing on screen is left in another language.
    EXPECT_EQ(second[i]["language"]["foreign"], json::array()) << second[i]["language"].dump();
    // The same account as at the first start: no name prompt.
    EXPECT_EQ(second[i]["profile"]["displayName"], "Climber");
  }
  EXPECT_EQ(second[0]["screens"], json::array());
  EXPECT_EQ(second[1]["screens"], json::array({"OptionPopup"}));
  EXPECT_TRUE(second[1]["options"]["languages"][1]["on"]);
  EXPECT_EQ(second[1]["options"]["userId"], "유저 ID : {accountId}");
  EXPECT_EQ(second[1]["options"]["side"], "right");
  EXPECT_EQ(second[2]["screens"], json::array({"TutorialPopup"}));
  EXPECT_TRUE(second[3]["hud"]["shown"]);
  EXPECT_EQ(second[3]["hud"]["layout"], "right");
  EXPECT_EQ(second[3]["hud"]["helpJump"], "여기를 밀어\n색을 고르세요");
  EXPECT_EQ(second[4]["screens"], json::array({"PausePopup"}));
}

}  // namespace

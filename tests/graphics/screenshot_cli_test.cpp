// `chroma --screenshot`: the program runs a driver script and saves its last
// frame; bad requests stop with exit status 2 and write nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const std::string kChroma = std::string(CHROMA_BINARY_DIR) + "/game/chroma";

// Runs through the shell with all output discarded. The single quotes keep a path with spaces
// whole. A program killed by a signal gives -1, so a crash can't pass for status 0 or 2.
int RunChroma(const std::string& args) {
  std::string cmd = "'" + kChroma + "' " + args + " >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class ScreenshotCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("chroma_shot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    script = (dir / "s.jsonl").string();
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the program starts.
    std::ofstream(script) << "{\"advance\":1}\n{\"call\":\"GameManager.GameStart\"}\n{\"advance\":2}\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string script;
};

TEST_F(ScreenshotCli, WritesAPngOfTheRequestedSize) {
  std::string png = (dir / "run.png").string();
  ASSERT_EQ(RunChroma("--seed 2 --screenshot '" + png + "' --script '" + script + "' --size 270x480"), 0);
  std::ifstream in(png, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than 24 bytes sets the fail bit and stops here.
  ASSERT_TRUE(in);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(head[2], 'N');
  EXPECT_EQ(head[3], 'G');
  // IHDR: width and height, big-endian.
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 270);
  // 480 is stored as 0, 0, 1, 224: 1 * 256 + 224.
  EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 480);
}

TEST_F(ScreenshotCli, BadRequestsStopWithStatusTwo) {
  std::string png = (dir / "bad.png").string();
  EXPECT_EQ(RunChroma("--screenshot '" + png + "'"), 2);  // no script
  EXPECT_EQ(RunChroma("--screenshot '" + png + "' --script '" + script + "' --size 12x"), 2);
  // Opening truncates, so this line replaces the valid script used above.
  std::ofstream(script) << "{\"nonsense\":1}\n";
  EXPECT_EQ(RunChroma("--screenshot '" + png + "' --script '" + script + "'"), 2);
  // One check covers all three requests, since they share this path.
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace

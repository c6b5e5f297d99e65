// `chroma` on a data folder whose backend database is damaged: it stops with
// a message naming the file and the way out and leaves the file as it is;
// with --fresh-backend it moves the file aside and starts on a fresh one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
const std::string kChroma = std::string(CHROMA_BINARY_DIR) + "/game/chroma";

struct Outcome {
  // Stays -1 when the child did not exit normally. Real exit codes run from 0 to 255, so -1 cannot
  // be taken for one.
  int status = -1;
  std::string err;
};

// Runs the binary to its end before returning. Its error output goes to a file beside `data`, not
// in it, so the folder scan in the test never meets it, and each run overwrites the last run's
// text.
Outcome Chroma(const fs::path& dir, const std::string& args) {
  fs::path err = dir / "stderr.txt";
  std::string cmd = "'" + kChroma + "' --headless --seed 3 --data-dir '" + (dir / "data").string() + "' " + args +
                    " >/dev/null 2>'" + err.string() + "'";
  int rc = std::system(cmd.c_str());
  Outcome r;
  // std::system returns a wait status, not the exit code, so the code has to be unpacked.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  r.err = text.str();
  return r;
}

TEST(DamagedDatabase, IsNamedNeverReplacedSilentlyAndMovedAsideOnRequest) {
  if (!fs::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
  fs::path dir = fs::temp_directory_path() / ("chroma_damaged_" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  const fs::path db = dir / "data" / "backend.db";
  const std::string damaged(4096, 'x');
  // The temporary stream closes at the end of this statement, so all 4096 bytes are on disk before
  // the binary starts.
  std::ofstream(db, std::ios::binary) << damaged;

  Outcome refused = Chroma(dir, "");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find(db.string()), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--fresh-backend"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("move that file aside"), std::string::npos) << refused.err;
  std::ifstream kept(db, std::ios::binary);
  std::string now((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, damaged) << "the damaged file is left as it was";

  Outcome fresh = Chroma(dir, "--fresh-backend");
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  int moved = 0;
  for (const auto& entry : fs::directory_iterator(dir / "data")) {
    // rfind with position 0 matches only at the start of the name, so this is a prefix test that
    // passes over `backend.db` itself.
    if (entry.path().filename().string().rfind("backend.db.damaged-", 0) != 0) continue;
    ++moved;
    EXPECT_EQ(fs::file_size(entry.path()), damaged.size());
  }
  EXPECT_EQ(moved, 1);
  EXPECT_TRUE(fs::exists(db));
  // Run without the flag: a start on the new file must need no further help.
  EXPECT_EQ(Chroma(dir, "").status, 0) << "the fresh database opens on the next start";
  fs::remove_all(dir);
}

}  // namespace

// cmake --install into a temporary prefix, then the prefix moved elsewhere:
// both programs run from there and find their files beside themselves, with
// no path of the source or build tree inside them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int status = -1;
  std::string out;  // standard output and standard error
};

Outcome Shell(const std::string& command) {
  Outcome r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Width and height from a PNG's header chunk; {0, 0} when it is no PNG.
std::pair<int, int> PngSize(const fs::path& path) {
  std::string b = ReadAll(path);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(b[at]) << 24) | (static_cast<unsigned char>(b[at + 1]) << 16) |
           (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
  };
  return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

class InstalledTree : public ::testing::Test {
 protected:
  static inline fs::path work, prefix, moved;
  static inline Outcome install;

  static void SetUpTestSuite() {
    std::random_device rd;
    work = fs::temp_directory_path() / ("chroma-install-test-" + std::to_string(rd()));
    prefix = work / "prefix";
    moved = work / "elsewhere" / "opt";
    fs::create_directories(work);
    install = Shell(std::string(CMAKE_COMMAND) + " --install " + Quote(CHROMA_BINARY_DIR) + " --prefix " +
                    Quote(prefix) + " --strip");
  }
  static void TearDownTestSuite() { fs::remove_all(work); }
  void SetUp() override { ASSERT_EQ(install.status, 0) << install.out; }

  // The prefix as installed (the first test moves it away).
  static fs::path Root() { return fs::exists(moved) ? moved : prefix; }
};

TEST_F(InstalledTree, EveryFileIsInItsPlace) {
  const char* files[] = {
      "bin/chroma",
      "bin/chroma-server",
      "share/chroma/i18n/English.txt",
      "share/chroma/i18n/Korean.txt",
      "share/chroma/FilteringSheet.csv",
      "share/chroma/seed/catalog-1.00.json",
      "share/chroma/seed/title-data.json",
      "share/chroma/sound/tile.wav",
      "share/chroma/sound/lobby.wav",
      "share/chroma-server/FilteringSheet.csv",
      "share/chroma-server/seed/catalog-1.00.json",
      "share/chroma-server/seed/title-data.json",
      "share/applications/chroma-climb.desktop",
      "share/doc/chroma-climb/copyright",
      "share/doc/chroma-climb-server/changelog.gz",
      "etc/chroma-server/chroma-server.toml",
      "lib/systemd/system/chroma-server.service",
  };
  for (const char* f : files) EXPECT_TRUE(fs::is_regular_file(Root() / f)) << f;
  EXPECT_NE(ReadAll(Root() / "share/chroma-server/seed/title-data.json").find(CHROMA_VERSION), std::string::npos);
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string n = std::to_string(size);
    EXPECT_EQ(PngSize(Root() / ("share/icons/hicolor/" + n + "x" + n + "/apps/chroma-climb.png")),
              std::make_pair(size, size))
        << "icon " << n;
  }
  // The unit runs the program and settings of this prefix.
  const std::string unit = ReadAll(Root() / "lib/systemd/system/chroma-server.service");
  EXPECT_NE(unit.find("ExecStart=" + (prefix / "bin/chroma-server").string() + " serve --config " +
                      (prefix / "etc/chroma-server/chroma-server.toml").string()),
            std::string::npos)
      << unit;
}

TEST_F(InstalledTree, TheProgramsHoldNoPathOfTheSourceOrBuildTree) {
  for (const char* program : {"bin/chroma", "bin/chroma-server"}) {
    const std::string bytes = ReadAll(Root() / program);
    ASSERT_FALSE(bytes.empty()) << program;
    EXPECT_EQ(bytes.find(CHROMA_SOURCE_DIR), std::string::npos) << program;
    EXPECT_EQ(bytes.find(CHROMA_BINARY_DIR), std::string::npos) << program;
  }
}

TEST_F(InstalledTree, BothProgramsRunFromTheMovedPrefix) {
  if (!fs::exists(moved)) {
    fs::create_directories(moved.parent_path());
    fs::rename(prefix, moved);
  }
  // Run from a folder of their own, away from the trees.
  const fs::path cwd = work / "cwd";
  fs::create_directories(cwd);
  const std::string in = "cd " + Quote(cwd) + " && ";
  const fs::path chroma = moved / "bin/chroma", server = moved / "bin/chroma-server";

  for (const auto& program : {chroma, server}) {
    Outcome v = Shell(in + Quote(program) + " --version");
    EXPECT_EQ(v.status, 0) << v.out;
    EXPECT_EQ(v.out, std::string(CHROMA_VERSION) + "\n") << program;
    Outcome h = Shell(in + Quote(program) + " --help");
    EXPECT_EQ(h.status, 0) << h.out;
  }

  // The game boots headless to the signed-in lobby: localisation, word
  // sheet and seed read from share/chroma of the moved prefix.
  Outcome game = Shell(in + Quote(chroma) + " --headless");
  ASSERT_EQ(game.status, 0) << game.out;
  EXPECT_NE(game.out.find("\"profile\""), std::string::npos) << game.out;
  EXPECT_NE(game.out.find((moved / "share/chroma/seed").string()), std::string::npos) << game.out;

  // The server reads its installed settings and seeds a database from
  // share/chroma-server of the moved prefix.
  Outcome seed = Shell(in + Quote(server) + " seed --config " + Quote(moved / "etc/chroma-server/chroma-server.toml") +
                   " --database " + Quote(work / "server.db"));
  ASSERT_EQ(seed.status, 0) << seed.out;
  EXPECT_NE(seed.out.find((moved / "share/chroma-server/seed").string()), std::string::npos) << seed.out;
}

}  // namespace

// The search for the game's data folder: the setting, then beside the
// executable; and the build tree's copy, found by the test programs themselves.
#include "game/platform/DataFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace chroma {
namespace {

namespace fs = std::filesystem;

// Each test works in its own folder under the temporary directory; the random suffix keeps runs at
// the same time apart.
class DataFolderTest : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("chroma-data-folder-" + std::to_string(rd()));
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
};

TEST_F(DataFolderTest, SettingFirstThenBesideTheExecutable) {
  // Paths are relative to root so that the table needs no absolute names; only setting is passed
  // on unchanged.
  struct Case {
    const char* what;
    std::vector<const char*> dirs;   // made below root
    std::vector<const char*> files;  // made below root
    const char* exe;                 // the executable's folder, below root
    std::string setting;
    const char* expected;  // below root; "" for the setting as given
  };
  // The folder is expected in "share" next to the executable's own folder: "usr/bin" leads to
  // "usr/share/chroma". When nothing exists, that same path comes back, so the last three rows
  // expect it although no such folder is there.
  const Case cases[] = {
      {"an install unpacked anywhere", {"usr/bin", "usr/share/chroma"}, {}, "usr/bin", "", "usr/share/chroma"},
      {"the build tree", {"build/tests", "build/share/chroma"}, {}, "build/tests", "", "build/share/chroma"},
      {"the setting wins over a folder beside the program", {"bin", "share/chroma"}, {}, "bin", "/elsewhere/chroma", ""},
      {"the setting is taken as given, even when missing", {"bin"}, {}, "bin", "/no/such/folder", ""},
      {"nothing found: the place it was expected", {"bin"}, {}, "bin", "", "share/chroma"},
      {"a file of that name is no folder", {"bin", "share"}, {"share/chroma"}, "bin", "", "share/chroma"},
      {"another package's folder is not ours", {"bin", "share/chroma-server"}, {}, "bin", "", "share/chroma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the folders of the previous case, which could otherwise be found by this one;
    // create_directories brings root back.
    fs::remove_all(root);
    for (const char* d : c.dirs) fs::create_directories(root / d);
    for (const char* f : c.files) std::ofstream(root / f) << "x";
    fs::path found = FindDataFolder(c.setting, root / c.exe, "chroma");
    if (*c.expected == 0) {
      EXPECT_EQ(found, fs::path(c.setting));
    } else {
      // The result is compared in normal form, without "..", so the expected path has to be
      // normalised as well.
      EXPECT_EQ(found, (root / c.expected).lexically_normal());
    }
  }
}

TEST_F(DataFolderTest, CandidatesAreNormalisedAndDistinct) {
  auto candidates = DataFolderCandidates(root / "bin", "chroma");
  // back() below needs at least one element.
  ASSERT_FALSE(candidates.empty());
  for (size_t i = 0; i < candidates.size(); ++i) {
    EXPECT_EQ(candidates[i], candidates[i].lexically_normal());
    // Compares each candidate with those before it, which covers each pair once.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(candidates[i], candidates[j]);
  }
  EXPECT_EQ(candidates.back(), root / "share" / "chroma") << "the build tree's layout is always searched";
  // Without an executable folder there is nothing to search beside, so the list is empty.
  EXPECT_TRUE(DataFolderCandidates({}, "chroma").empty());
}

TEST(DataFolder, TestProgramsFindTheBuildTreesCopy) {
  // weakly_canonical resolves links and accepts paths that do not exist, so equality alone does
  // not show that the folder is there. The next check does, by asking for a file inside it.
  EXPECT_EQ(fs::weakly_canonical(FindDataFolder("")), fs::weakly_canonical(fs::path(CHROMA_BINARY_DIR) / "share" / "chroma"));
  EXPECT_TRUE(fs::exists(FindDataFolder("") / "i18n" / "English.txt"));
}

}  // namespace
}  // namespace chroma

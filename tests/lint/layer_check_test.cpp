// The layer order of docs/architecture.md holds for the whole source tree,
// and the check itself finds what it must on a small tree of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lint/LayerCheck.h"

namespace chroma::lint {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(LayerOrder, EveryIncludeOfTheSourceTreeFollowsTheWrittenOrder) {
  const fs::path root = CHROMA_SOURCE_DIR;
  std::vector<std::string> errors;
  LayerTable table = ParseLayerTable(ReadFile(root / "docs" / "architecture.md"), errors);
  ASSERT_TRUE(errors.empty()) << Joined(errors);
  auto findings = CheckTree(table, root, {"runcore", "game", "protocol", "server"});
  EXPECT_TRUE(findings.empty()) << Joined(findings);
}

// The layers form a diamond: top reaches base only through left and right, so reach must follow
// more than one link. sqlite3.h is guarded but listed by no layer, which forbids it everywhere,
// and the row under the last heading must not become a fifth layer.
constexpr const char* kTable = R"(# A tree
## Layer order
| layer | directories | builds on | outside headers |
|---|---|---|---|
| base | `lib/base/` | — | |
| left | `lib/left/` | base | `SDL` |
| right | `lib/right/` | base | |
| top | `lib/top/` `lib/top2/` | left, right | |

Guarded outside headers: `SDL` `sqlite3.h`

## Something else
| not | a | layer | row |
)";

// Gives each test an empty tree of its own under the temporary directory and the parsed kTable. A
// test writes the files it needs, then calls Check, which reads them back from disk.
class LayerCheckFixture : public ::testing::Test {
 protected:
  fs::path root;
  LayerTable table;

  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the test name keeps
    // the tests of one process apart.
    root = fs::temp_directory_path() / ("layer-check-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left files under the same name; they would add findings.
    fs::remove_all(root);
    std::vector<std::string> errors;
    table = ParseLayerTable(kTable, errors);
    ASSERT_TRUE(errors.empty()) << Joined(errors);
  }
  void TearDown() override { fs::remove_all(root); }

  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before
    // Check reads it.
    std::ofstream(root / rel) << text;
  }
  std::vector<std::string> Check() { return CheckTree(table, root, {"lib"}); }
};

TEST_F(LayerCheckFixture, ParsesOnlyTheLayerSectionAndComputesReach) {
  ASSERT_EQ(table.layers.size(), 4u);
  EXPECT_EQ(table.reach.at("top"), (std::set<std::string>{"top", "left", "right", "base"}));
  EXPECT_EQ(table.reach.at("left"), (std::set<std::string>{"left", "base"}));
  // lib/top/ with its closing slash is no prefix of lib/top2/, so this match has to come from the
  // second directory of top.
  EXPECT_EQ(LayerOf(table, "lib/top2/x/y.h"), "top");
  EXPECT_EQ(LayerOf(table, "lib/elsewhere/y.h"), "");
}

TEST_F(LayerCheckFixture, ReportsEachIncludeAgainstTheOrderWithFileAndLine) {
  struct Case {
    const char* file;
    const char* text;
    const char* expected;  // "" when the file is fine
  } cases[] = {
      {"lib/top/a.cpp", "#include \"lib/left/x.h\"\n#include \"lib/base/y.h\"\n#include <vector>\n", ""},
      {"lib/base/up.cpp", "// upward\n#include \"lib/top/a.h\"\n",
       "lib/base/up.cpp:2: layer base includes \"lib/top/a.h\" of layer top, which it does not build on"},
      {"lib/left/side.h", "#pragma once\n  #  include \"lib/right/r.h\"\n",
       "lib/left/side.h:2: layer left includes \"lib/right/r.h\" of layer right, which it does not build on"},
      {"lib/left/sdl.cpp", "#include <SDL.h>\n", ""},
      {"lib/right/sdl.cpp", "#include <SDL_ttf.h>\n",
       "lib/right/sdl.cpp:1: layer right includes <SDL_ttf.h>, which only the layers listing `SDL` may"},
      {"lib/top/db.cpp", "#include <sqlite3.h>\n",
       "lib/top/db.cpp:1: layer top includes <sqlite3.h>, which only the layers listing `sqlite3.h` may"},
      {"lib/top/lost.cpp", "#include \"nowhere/z.h\"\n", "lib/top/lost.cpp:1: includes \"nowhere/z.h\", which is in no layer"},
      {"lib/stray/s.cpp", "int x;\n", "lib/stray/s.cpp: belongs to no layer (add its directory to the layer table)"},
      // The compiler finds these whatever the include view: the lint alone refuses them.
      {"lib/top/rel.cpp", "#include \"../base/y.h\"\n",
       "lib/top/rel.cpp:1: includes \"../base/y.h\" by a relative path: name it from the tree's root"},
      {"lib/top/here.cpp", "#include \"./a.h\"\n",
       "lib/top/here.cpp:1: includes \"./a.h\" by a relative path: name it from the tree's root"},
      {"lib/top/round.cpp", "#include \"lib/top/../base/y.h\"\n",
       "lib/top/round.cpp:1: includes \"lib/top/../base/y.h\" by a relative path: name it from the tree's root"},
      {"lib/base/relup.cpp", "#include \"../top/a.h\"\n",
       "lib/base/relup.cpp:1: includes \"../top/a.h\" by a relative path: name it from the tree's root"},
      // The include view refuses these, and so does the lint on its own.
      {"lib/top/angle.cpp", "#include <lib/base/y.h>\n",
       "lib/top/angle.cpp:1: includes <lib/base/y.h>, a header of the tree, in angle brackets: write \"lib/base/y.h\""},
      {"lib/base/angleup.cpp", "#include <lib/top/a.h>\n",
       "lib/base/angleup.cpp:1: includes <lib/top/a.h>, a header of the tree, in angle brackets: write \"lib/top/a.h\""},
      {"lib/top/dots.cpp", "#include \"lib/base/y..h\"\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Clears the file of the case before, whose finding would otherwise be counted in this one.
    fs::remove_all(root);
    Write(c.file, c.text);
    auto findings = Check();
    if (std::string(c.expected).empty()) {
      EXPECT_TRUE(findings.empty()) << Joined(findings);
    } else {
      ASSERT_EQ(findings.size(), 1u) << Joined(findings);
      EXPECT_EQ(findings[0], c.expected);
    }
  }
}

// The files form no circle: a.cpp includes b.h, and b.h includes a.h, which includes nothing. The
// circle exists only between the two folders, and the pair gives one finding that names an include
// from each side.
TEST_F(LayerCheckFixture, SiblingFoldersOfOneLayerMayNotIncludeEachOther) {
  Write("lib/top/a.cpp", "#include \"lib/top2/b.h\"\n");
  Write("lib/top2/b.h", "#pragma once\n#include \"lib/top/a.h\"\n");
  Write("lib/top/a.h", "#pragma once\n");
  auto findings = Check();
  ASSERT_EQ(findings.size(), 1u) << Joined(findings);
  EXPECT_EQ(findings[0],
            "folders lib/top/ and lib/top2/ of layer top include each other (lib/top/a.cpp:1, lib/top2/b.h:2): "
            "move what both need down");
  // One way only is fine.
  fs::remove(root / "lib/top2/b.h");
  Write("lib/top2/b.h", "#pragma once\n");
  EXPECT_TRUE(Check().empty()) << Joined(Check());
}

// One table holds three separate mistakes: a and b build on each other, b lists a header prefix
// that is not guarded, and c names a layer that does not exist. Parsing must go on after the first
// error for all three messages to appear; searching the joined text leaves their order and number
// open.
TEST(LayerTableErrors, UnknownLayersCyclesAndUnguardedHeadersAreReported) {
  std::vector<std::string> errors;
  ParseLayerTable(R"(## Layer order
| layer | directories | builds on | outside headers |
|---|---|---|---|
| a | `a/` | b | |
| b | `b/` | a | `curl/` |
| c | `c/` | nothing | |
Guarded outside headers: `SDL`
)",
                  errors);
  const std::string all = Joined(errors);
  EXPECT_NE(all.find("builds on unknown layer \"nothing\""), std::string::npos) << all;
  EXPECT_NE(all.find("build on each other"), std::string::npos) << all;
  EXPECT_NE(all.find("`curl/`, which is not a guarded outside header"), std::string::npos) << all;

  // Emptied so that the count below covers the second table alone.
  errors.clear();
  ParseLayerTable("# no table here\n", errors);
  ASSERT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace chroma::lint

// The window on a data folder the player may not write: the game starts,
// and where it would sign in, an alert names the folder and what to do, in
// the language the folder's preferences keep; the back key leaves it, its
// one button quits, and nothing in the folder changes. Seen through
// `chroma --screenshot`, which draws the window's picture of a script.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "game/platform/Log.h"
#include "game/platform/TableLocalization.h"

namespace {

namespace fs = std::filesystem;
const std::string kChroma = std::string(CHROMA_BINARY_DIR) + "/game/chroma";

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome Chroma(const std::string& prefix, const std::string& args, const fs::path& out) {
  const std::string cmd = prefix + "'" + kChroma + "' " + args + " >'" + out.string() + "' 2>/dev/null";
  const int raw = std::system(cmd.c_str());
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

std::map<std::string, uintmax_t> Files(const fs::path& folder) {
  std::map<std::string, uintmax_t> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = e.file_size();
  return files;
}

TEST(DataFolderAlert, TheWindowSaysInThePlayersLanguageWhichFolderCannotBeWrittenAndWhatToDo) {
  if (!fs::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
  // Root writes anywhere: the game then runs as nobody.
  std::string asPlayer;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "root without setpriv";
    asPlayer = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const fs::path dir = fs::temp_directory_path() / ("chroma_unwritable_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::all);
  const fs::path data = dir / "data";

  // A player who chose Russian, on a folder the game could write then.
  std::ofstream(dir / "russian.jsonl") << "{\"call\":\"OptionPopup.Open\"}\n"
                                          "{\"call\":\"OptionPopup.OnClickLanguage\",\"args\":[3]}\n{\"frames\":2}\n";
  ASSERT_EQ(Chroma("", "--headless --seed 3 --data-dir '" + data.string() + "' --script '" +
                           (dir / "russian.jsonl").string() + "'",
                   dir / "first.txt")
                .status,
            0);
  // Now the player may read the folder and not write it.
  if (::geteuid() == 0) ASSERT_EQ(std::system(("chown -R 65534:65534 '" + data.string() + "'").c_str()), 0);
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto before = Files(data);

  std::ofstream(dir / "look.jsonl") << "{\"state\":true}\n{\"key\":\"Escape\"}\n{\"frames\":2}\n{\"state\":true}\n";
  const fs::path png = dir / "alert.png";
  const Outcome shot = Chroma(asPlayer, "--seed 3 --screenshot '" + png.string() + "' --script '" +
                                            (dir / "look.jsonl").string() + "' --data-dir '" + data.string() + "'",
                              dir / "shot.txt");
  ASSERT_EQ(shot.status, 0) << shot.out;
  EXPECT_TRUE(fs::exists(png));

  chroma::Debug::SetQuiet(true);
  auto tables = chroma::TableLocalization::LoadFolder(CHROMA_SOURCE_DIR "/assets/i18n");
  chroma::Debug::SetQuiet(false);
  ASSERT_TRUE(tables.SetCurrentLanguage("Russian"));
  std::string expected = tables.GetTranslation("name_data_folder_unwritable");
  expected.replace(expected.find("{0}"), 3, data.string());

  std::istringstream lines(shot.out);
  std::string line;
  int states = 0;
  while (std::getline(lines, line)) {
    const auto state = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(state.is_object()) << line;
    ++states;
    SCOPED_TRACE(states == 1 ? "at start" : "after the back key");
    EXPECT_EQ(state["alert"]["text"], expected);
    EXPECT_EQ(state["alert"]["yes"], tables.GetTranslation("name_quit"));
    EXPECT_EQ(state["screens"], nlohmann::json::array({"AlertPopup"}));
    EXPECT_EQ(state["language"]["current"], "Russian");
  }
  EXPECT_EQ(states, 2);
  EXPECT_EQ(Files(data), before) << "nothing was written in the folder";
  fs::permissions(data, fs::perms::owner_all);
  fs::remove_all(dir);
}

}  // namespace

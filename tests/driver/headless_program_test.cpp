// `chroma --headless` as a bot reads it: its standard output is the driver's
// JSON lines and nothing else, whatever the embedded backend logs on the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

const std::string kChroma = std::string(CHROMA_BINARY_DIR) + "/game/chroma";

std::string StandardOutputOf(const std::string& args) {
  std::string cmd = "'" + kChroma + "' " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST(HeadlessProgram, StandardOutputCarriesOnlyJsonLines) {
  if (!std::filesystem::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
  const auto script = std::filesystem::temp_directory_path() / ("chroma_headless_" + std::to_string(::getpid()));
  std::ofstream(script) << "{\"state\":true}\n{\"click\":\"Canvas/Lobby/StartButton\"}\n{\"advance\":1.5}\n"
                           "{\"state\":true}\n";
  // With a script, and without one (the state printed once).
  for (const std::string& args : {"--headless --seed 4 --script '" + script.string() + "'", std::string("--headless")}) {
    const std::string out = StandardOutputOf(args);
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_TRUE(nlohmann::json::accept(line) && line.front() == '{') << args << ": line " << count << ": " << line;
    }
    EXPECT_GE(count, 1) << args;
  }
  std::filesystem::remove(script);
}

// --size gives the headless window: the state line's boxes are in its pixels
// and a tap by label presses what is drawn there; a size that is not one
// stops the program before it starts.
TEST(HeadlessProgram, TheWindowSizeComesFromTheSettingsAndTapsFollowIt) {
  if (!std::filesystem::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
  const auto script = std::filesystem::temp_directory_path() / ("chroma_size_" + std::to_string(::getpid()));
  // A new guest is asked for a name first.
  std::ofstream(script) << "{\"call\":\"DisplayNamePopup.Submit\",\"args\":[\"Sizer\"]}\n{\"advance\":0.5}\n"
                           "{\"tap\":\"START\"}\n{\"advance\":1.5}\n{\"state\":true}\n";
  const std::string out = StandardOutputOf("--headless --seed 4 --size 720x720 --script '" + script.string() + "'");
  std::filesystem::remove(script);
  const nlohmann::json state = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(state.is_object()) << out;
  EXPECT_EQ(state["window"]["picture"], nlohmann::json::array({157, 0, 405, 720}));
  EXPECT_EQ(state["onTop"], "HUD") << "the tap on START began the run";

  const std::string bad = "'" + kChroma + "' --headless --size 10x10 >/dev/null 2>&1";
  const int raw = std::system(bad.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
}

// The reduced-motion setting from the file and from the command line; a
// value of the wrong type stops the program as every setting does.
TEST(HeadlessProgram, ReducedMotionIsASettingAndAFlag) {
  if (!std::filesystem::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
  const auto dir = std::filesystem::temp_directory_path() / ("chroma_motion_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    std::string toml, flags;
    int status;
  };
  const Case cases[] = {
      {"reducedMotion = true\n", "", 0},
      {"reducedMotion = false\n", "--reduced-motion", 0},
      {"", "--reduced-motion", 0},
      {"reducedMotion = \"yes\"\n", "", 2},
      {"reducedMotion = 1\n", "", 2},
  };
  for (const Case& c : cases) {
    const auto config = dir / "chroma.toml";
    std::ofstream(config) << c.toml;
    const std::string cmd = "'" + kChroma + "' --headless --config '" + config.string() + "' " + c.flags +
                            " >/dev/null 2>&1";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.toml << " " << c.flags;
  }
  std::filesystem::remove_all(dir);
}

// The desktop has no platform sign-in until the settings name an OAuth
// client for a server that exchanges its codes (the embedded backend has
// no Google client); a headless run has none either: the options offer no
// Google link that could only fail. A redirect address off this machine
// stops the program before it starts.
TEST(HeadlessProgram, NoGoogleLinkIsOfferedWithoutAPlatformSignIn) {
  if (!std::filesystem::exists(kChroma)) GTEST_SKIP() << "chroma is not built";
  const auto dir = std::filesystem::temp_directory_path() / ("chroma_google_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "options.jsonl";
  std::ofstream(script) << "{\"call\":\"LobbyUI.OnClickOption\"}\n{\"state\":true}\n";
  const std::string data = "--data-dir '" + (dir / "data").string() + "' ";
  for (const std::string& args : {std::string(), data, data + "--google-client-id chroma-desktop"}) {
    SCOPED_TRACE(args);
    const std::string out = StandardOutputOf("--headless --seed 3 " + args + " --script '" + script.string() + "'");
    const auto state = nlohmann::json::parse(out.substr(out.find('{')), nullptr, false);
    ASSERT_TRUE(state.is_object()) << out;
    EXPECT_FALSE(state["options"]["googleButton"]);
  }
  const std::string bad = "'" + kChroma + "' --headless " + data +
                          "--backend-url http://127.0.0.1:9 --google-client-id x "
                          "--google-redirect-uri http://example.com:80/ >/dev/null 2>&1";
  const int raw = std::system(bad.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace

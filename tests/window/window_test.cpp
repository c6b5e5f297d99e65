// The real `chroma` window program under an X server of its own (Xvfb),
// played by a script (`chroma --script`) in windows of the four shapes a
// player meets, 9:16, 16:9, 4:3 and 21:9, with a resize while paused. The
// session opens the pause, continue and result popups and taps every
// button they show, by label where it draws one and by path where it is an
// icon; the clicks are posted to the window's event queue at window points
// (where the button is on screen, through the window's mapping) and reach
// the game through the window's event translation and hit testing, as a
// player's do. Its screenshots are the window's whole output: the bars must
// be black, each popup's panel centred on the picture, and what lies under
// each click a drawn button; where a state line comes before a tap by
// label, its window is the screenshot's and its box of that button holds
// the click.
//
// Skipped, saying why, when Xvfb is not installed (./dev installs it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "graphics/Pictures.h"

extern char** environ;

namespace chroma::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kChroma = std::string(CHROMA_BINARY_DIR) + "/game/chroma";

// The panel colour of the run's popups, the screens' one (content's palette::Panel).
constexpr Color kRunPanel = Color::Hex(0x241d4a);

float Distance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir) / name;
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return std::nullopt;
}

// An environment of our own: the parent's, with some names set.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdoutFd, int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// An X server of the test's own on a free display (Xvfb picks it and says
// which on a pipe), stopped with the test.
class Xvfb {
 public:
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  // Empty when it runs; else why not.
  std::string Start(const std::string& binary) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe for Xvfb";
    // The write end stays open in the child under its own number.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    pid_ = Spawn({binary, "-displayfd", fd, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, Environment({}), quiet,
                 quiet);
    ::close(quiet);
    ::close(fds[1]);
    if (pid_ <= 0) {
      ::close(fds[0]);
      return "Xvfb did not start";
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) return "Xvfb named no display within 20 s";
    display_ = ":" + number.substr(0, number.find('\n'));
    return {};
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct ProgramRun {
  int status = -1;  // the exit status; -1: killed or crashed
  std::vector<json> lines;
  std::string errors;
};

// Runs chroma on the X display named, or on SDL's dummy video driver (no
// display at all) when `display` is empty.
ProgramRun RunChroma(const std::vector<std::string>& args, const std::string& display, const fs::path& dir) {
  const fs::path out = dir / "stdout.jsonl", err = dir / "stderr.txt";
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<std::string> argv{kChroma};
  argv.insert(argv.end(), args.begin(), args.end());
  // A sanitizer build's leak check leaves the system libraries' own
  // allocations aside (lsan.supp).
  std::string lsan = std::string("suppressions=") + CHROMA_SOURCE_DIR + "/tests/window/lsan.supp:print_suppressions=0";
  if (const char* given = std::getenv("LSAN_OPTIONS"); given && *given) lsan = std::string(given) + ":" + lsan;
  std::vector<std::pair<std::string, std::string>> env{{"SDL_AUDIODRIVER", "dummy"}, {"LSAN_OPTIONS", lsan}};
  if (display.empty()) env.emplace_back("SDL_VIDEODRIVER", "dummy");
  else env.emplace_back("DISPLAY", display);
  const pid_t pid = Spawn(argv, Environment(env), o, e);
  ::close(o);
  ::close(e);
  ProgramRun run;
  if (pid <= 0) return run;
  // Generous for a sanitizer build on a small machine; a hung window is
  // killed rather than waited for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      run.errors = "chroma did not finish within 4 minutes\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::ifstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) run.lines.push_back(json::parse(line, nullptr, false));
  std::ifstream errors(err);
  run.errors += std::string(std::istreambuf_iterator<char>(errors), {});
  return run;
}

// A box in window points from the program's lines.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
  float cx() const { return x + w / 2; }
  float cy() const { return y + h / 2; }
};
Box BoxOf(const json& a) { return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>(), a[3].get<float>()}; }

struct Shot {
  std::string name;
  Picture picture;
  Box box;  // the picture's place in the window
  int windowW = 0, windowH = 0;
  bool shown = false;
};

// Every pixel outside the picture's box is black.
void ExpectBlackBars(const Shot& s) {
  ASSERT_GT(s.picture.width, 0) << s.name << ": no picture";
  int lit = 0, bars = 0;
  for (int y = 0; y < s.picture.height; ++y)
    for (int x = 0; x < s.picture.width; ++x) {
      if (x >= s.box.x && x < s.box.x + s.box.w && y >= s.box.y && y < s.box.y + s.box.h) continue;
      ++bars;
      const Color c = s.picture.At(x, y);
      if (c.r + c.g + c.b > 0) ++lit;
    }
  EXPECT_EQ(lit, 0) << s.name << ": " << lit << " of " << bars << " bar pixels are not black";
}

// The popup's panel is where its layout puts it, centred on the picture:
// across its middle, from the dimmed picture beside it inwards, the first
// pixels of the panel's colour are the same distance from the picture's
// centre on either side, at the edges of its layout box.
void ExpectPanelCentred(const Shot& s, const Box& panel) {
  const float pictureCentre = s.box.cx();
  EXPECT_NEAR(panel.cx(), pictureCentre, 1.5f) << s.name << ": the panel's layout is off centre";
  const int y = static_cast<int>(panel.cy());
  auto isPanel = [&](int x) { return Distance(s.picture.At(x, y), kRunPanel) < 0.1f; };
  const int outLeft = static_cast<int>(panel.x) - 8, outRight = static_cast<int>(panel.x + panel.w) + 8;
  EXPECT_FALSE(isPanel(outLeft) || isPanel(outRight)) << s.name << ": the panel's colour outside its box";
  int left = outLeft, right = outRight;
  while (left < outRight && !isPanel(left)) ++left;
  while (right > outLeft && !isPanel(right)) --right;
  EXPECT_NEAR(left, panel.x, 2.0f) << s.name << ": the drawn panel's left edge";
  EXPECT_NEAR(right + 1, panel.x + panel.w, 2.0f) << s.name << ": the drawn panel's right edge";
  EXPECT_NEAR((left + right + 1) / 2.0f, pictureCentre, 1.5f)
      << s.name << ": the panel spans " << left << ".." << right << " about the picture's centre " << pictureCentre;
}

// The window point a tap's click was posted at.
struct Point {
  float x = 0, y = 0;
};
Point PointOf(const json& a) { return {a[0].get<float>(), a[1].get<float>()}; }

// Under a tap, in the frame before it, is a button: drawn in the picture,
// neither bar nor panel. The point itself may fall on a stroke of the
// button's dark label, whose edges over the face can take the panel's
// colour: the button is there when any of the nine points around it, three
// pixels apart, is lit and not the panel's.
void ExpectButtonUnder(const Shot& s, Point at, const std::string& what) {
  EXPECT_TRUE(at.x > s.box.x && at.x < s.box.x + s.box.w && at.y > s.box.y && at.y < s.box.y + s.box.h)
      << what << " is not on the picture";
  bool button = false, lit = false;
  for (int dy = -3; dy <= 3; dy += 3)
    for (int dx = -3; dx <= 3; dx += 3) {
      const Color c = s.picture.At(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
      lit = lit || c.r + c.g + c.b > 0.2f;
      button = button || (Distance(c, kRunPanel) > 0.15f && c.r + c.g + c.b > 0.2f);
    }
  EXPECT_TRUE(button) << what << ": the panel, not a button, under the tap in " << s.name;
  EXPECT_TRUE(lit) << what << ": nothing drawn under the tap in " << s.name;
}

// The state line printed just before a tap by label agrees with the window
// and with the click: its window is the last screenshot's, and its drawn
// button of that label, reachable, holds the point the click was posted at.
void ExpectStateHoldsTheClick(const json& state, const std::optional<Shot>& shot, const std::string& label, Point at) {
  if (shot) {
    EXPECT_EQ(state["window"]["width"], shot->windowW) << label;
    EXPECT_EQ(state["window"]["height"], shot->windowH) << label;
    const Box picture = BoxOf(state["window"]["picture"]);
    EXPECT_EQ(picture.x, shot->box.x) << label << ": the state's picture box is not the window's";
    EXPECT_EQ(picture.w, shot->box.w) << label << ": the state's picture box is not the window's";
  }
  const json* button = nullptr;
  for (const json& screen : state["drawn"])
    for (const json& b : screen["buttons"])
      if (!button && b["label"] == label) button = &b;
  ASSERT_TRUE(button) << "no button labelled " << label << " in the state before its tap";
  EXPECT_TRUE((*button)["reachable"].get<bool>()) << label;
  const Box box = BoxOf((*button)["box"]);
  EXPECT_TRUE(at.x >= box.x && at.x <= box.x + box.w && at.y >= box.y && at.y <= box.y + box.h)
      << label << ": the click at (" << at.x << ", " << at.y << ") is outside the state's box [" << box.x << ", "
      << box.y << ", " << box.w << ", " << box.h << "]";
  EXPECT_NEAR(at.x, box.cx(), 1.0f) << label << ": the click is not at the box's centre";
  EXPECT_NEAR(at.y, box.cy(), 1.0f) << label << ": the click is not at the box's centre";
}

struct WindowShape {
  const char* name;
  const char* size;
  const char* resized;  // the size it takes while paused
  bool software;  // else the accelerated renderer
};
void PrintTo(const WindowShape& s, std::ostream* os) { *os << s.size << (s.software ? " software" : ""); }

// The session, one script for every window: its screenshots land in `dir`.
// The options popup comes first: its blur reads the picture back. A state
// line right before a tap by label is the one the tap is checked against.
std::string Session(const fs::path& dir, const std::string& resized) {
  auto shot = [&](const std::string& name) {
    return "{\"screenshot\":\"" + (dir / (name + ".png")).string() + "\"}\n";
  };
  const std::string adWatched = "{\"call\":\"HouseAds.FinishCountdown\"}\n{\"frames\":1}\n"
                            "{\"call\":\"HouseAds.PressClose\"}\n{\"advance\":1.2}\n";
  std::string s;
  s += "{\"call\":\"DisplayNamePopup.Submit\",\"args\":[\"Climber\"]}\n{\"frames\":2}\n";
  s += shot("lobby");
  // The options popup blurs the lobby behind it.
  s += "{\"tapPath\":\"Canvas/Lobby/OptionButton\"}\n{\"frames\":3}\n{\"state\":true}\n" + shot("options");
  s += "{\"key\":\"Escape\"}\n{\"frames\":3}\n" + shot("lobby_again");
  // A run, paused with the HUD's button, resized, resumed by label: the
  // state after the resize gives the resized window's boxes.
  s += "{\"state\":true}\n{\"tap\":\"START\"}\n{\"advance\":1.5}\n{\"key\":\"F\"}\n{\"frames\":3}\n";
  s += "{\"tapPath\":\"Canvas/HUD/PauseButton\"}\n{\"frames\":2}\n{\"state\":true}\n";
  s += "{\"box\":\"Canvas/PausePopup/Panel\"}\n" + shot("pause");
  s += "{\"resize\":\"" + resized + "\"}\n";
  s += "{\"box\":\"Canvas/PausePopup/Panel\"}\n" + shot("pause_resized");
  s += "{\"state\":true}\n{\"tap\":\"Resume\"}\n{\"frames\":2}\n{\"state\":true}\n";
  // The first death: the continue popup; too few coins, then the ad.
  s += "{\"call\":\"GameManager.GameOver\"}\n{\"advance\":1.1}\n";
  s += "{\"box\":\"Canvas/ContinuePopup/Panel\"}\n" + shot("continue");
  s += "{\"tapPath\":\"Canvas/ContinuePopup/Panel/CoinButton\"}\n{\"frames\":2}\n{\"state\":true}\n";
  s += "{\"tapPath\":\"Canvas/ContinuePopup/Panel/AdButton\"}\n{\"frames\":2}\n{\"state\":true}\n" + adWatched;
  s += "{\"state\":true}\n";
  // The second death: the result, and its reward ad.
  s += "{\"key\":\"F\"}\n{\"frames\":3}\n{\"call\":\"GameManager.GameOver\"}\n{\"advance\":1.1}\n{\"frames\":3}\n";
  s += "{\"box\":\"Canvas/ResultPopup/Panel\"}\n" + shot("result");
  s += "{\"tapPath\":\"Canvas/ResultPopup/Panel/RewardAdButton\"}\n{\"frames\":2}\n" + adWatched + "{\"state\":true}\n";
  s += "{\"tapPath\":\"Canvas/RewardConfirmPopup/BackGround/ButtonClose\"}\n{\"frames\":2}\n{\"state\":true}\n";
  // A run left through the pause popup.
  s += "{\"tap\":\"START\"}\n{\"advance\":1.5}\n{\"key\":\"Escape\"}\n{\"frames\":2}\n";
  s += shot("pause_again");
  s += "{\"tap\":\"Lobby\"}\n{\"frames\":2}\n{\"state\":true}\n";
  // A run whose continue is left with the back key, and its result closed.
  s += "{\"tap\":\"START\"}\n{\"advance\":1.5}\n{\"call\":\"GameManager.GameOver\"}\n";
  s += "{\"advance\":1.1}\n{\"key\":\"Escape\"}\n{\"frames\":3}\n";
  s += shot("result_again");
  s += "{\"tapPath\":\"Canvas/ResultPopup/Panel/CloseButton\"}\n{\"frames\":2}\n{\"state\":true}\n";
  return s;
}

class WindowTest : public ::testing::TestWithParam<WindowShape> {
 protected:
  void SetUp() override {
    const auto xvfb = FindOnPath("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (./dev installs it, package xvfb): the window is not tested";
    if (!fs::exists(kChroma)) GTEST_SKIP() << "chroma is not built at " << kChroma;
    const std::string why = xserver_.Start(*xvfb);
    ASSERT_TRUE(why.empty()) << why;
    dir_ = fs::temp_directory_path() / ("chroma_window_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
  }

  Xvfb xserver_;
  fs::path dir_;
};

std::vector<std::string> Screens(const json& state) {
  std::vector<std::string> out;
  for (const auto& s : state.at("screens")) out.push_back(s.get<std::string>());
  return out;
}

TEST_P(WindowTest, ASessionShowsEveryPopupCentredAndEveryButtonTakesItsClick) {
  const WindowShape& shape = GetParam();
  const fs::path script = dir_ / "session.jsonl";
  std::ofstream(script) << Session(dir_, shape.resized);
  std::vector<std::string> args{"--seed", "3", "--size", shape.size, "--script", script.string()};
  // The other shapes on the accelerated renderer, which the window would
  // give up by itself where its OpenGL runs on the CPU.
  args.push_back(shape.software ? "--software" : "--accelerated");
  const ProgramRun run = RunChroma(args, xserver_.display(), dir_);
  ASSERT_EQ(run.status, 0) << "chroma " << shape.size << " ended badly (files in " << dir_ << "):\n" << run.errors;

  // The program's lines in order: states, boxes, taps and screenshots.
  std::vector<json> states;
  std::optional<Shot> last;
  Box panel;
  int shots = 0, taps = 0, labelTapsChecked = 0;
  bool stateJustBefore = false;
  for (const json& line : run.lines) {
    ASSERT_FALSE(line.is_discarded()) << "a line that is not JSON";
    ASSERT_FALSE(line.contains("ignored")) << line.dump();
    const bool isState = line.contains("screens");
    if (isState) {
      states.push_back(line);
    } else if (line.contains("box")) {
      EXPECT_TRUE(line.at("shown").get<bool>()) << line.dump();
      panel = BoxOf(line.at("window"));
    } else if (line.contains("screenshot")) {
      Shot s;
      s.name = fs::path(line.at("screenshot").get<std::string>()).stem().string();
      s.picture = LoadPng(line.at("screenshot").get<std::string>());
      s.box = BoxOf(line.at("picture"));
      s.windowW = line.at("window")[0].get<int>();
      s.windowH = line.at("window")[1].get<int>();
      s.shown = line.at("shown").get<bool>();
      ASSERT_EQ(s.picture.width, s.windowW) << s.name;
      ASSERT_EQ(s.picture.height, s.windowH) << s.name;
      ExpectBlackBars(s);
      if (s.name == "pause" || s.name == "pause_resized" || s.name == "continue" || s.name == "result")
        ExpectPanelCentred(s, panel);
      if (s.name == "pause_resized") {
        EXPECT_EQ(std::to_string(s.windowW) + "x" + std::to_string(s.windowH), shape.resized);
        EXPECT_TRUE(s.shown) << "the frame after the resize was not shown";
      }
      last = std::move(s);
      ++shots;
    } else if (line.contains("tap") || line.contains("tapPath")) {
      const std::string what = line.contains("tap") ? line.at("tap").get<std::string>() : line.at("tapPath").get<std::string>();
      const Point at = PointOf(line.at("at"));
      if (last) ExpectButtonUnder(*last, at, what);
      // A state line right before a tap by label is checked against it.
      if (line.contains("tap") && stateJustBefore) {
        ExpectStateHoldsTheClick(states.back(), last, what, at);
        ++labelTapsChecked;
      }
      last.reset();  // the next tap's frame is another one
      ++taps;
    }
    stateJustBefore = isState;
  }
  EXPECT_EQ(shots, 9);
  EXPECT_EQ(taps, 12);
  EXPECT_EQ(labelTapsChecked, 4) << "START before the resize, RESUME after it, and START twice in the lobby";
  ASSERT_EQ(states.size(), 12u);

  // What each click did.
  EXPECT_EQ(Screens(states[0]), std::vector<std::string>{"OptionPopup"}) << "the lobby's options button";
  EXPECT_TRUE(Screens(states[1]).empty()) << "the lobby before START";
  EXPECT_EQ(Screens(states[3]), std::vector<std::string>{"PausePopup"}) << "still paused after the resize";
  // The states taken only to check a tap by label against: out.
  states.erase(states.begin() + 3);
  states.erase(states.begin(), states.begin() + 2);
  const json& paused = states[0];
  EXPECT_EQ(Screens(paused), std::vector<std::string>{"PausePopup"}) << "the HUD's pause button";
  EXPECT_EQ(paused["run"]["timeScale"], 0.0);
  const json& resumed = states[1];
  EXPECT_TRUE(Screens(resumed).empty()) << "RESUME";
  EXPECT_EQ(resumed["run"]["timeScale"], 1.0);
  EXPECT_EQ(resumed["run"]["currentGameState"], "GameIng");
  const json& tooFewCoins = states[2];
  EXPECT_EQ(Screens(tooFewCoins), std::vector<std::string>{"ContinuePopup"}) << "the coin button keeps the offer";
  EXPECT_NE(tooFewCoins["toast"], "") << "the coin button says the coins are too few";
  EXPECT_TRUE(states[3]["ads"]["rewardShowing"].get<bool>()) << "the ad button shows the ad";
  const json& continued = states[4];
  EXPECT_TRUE(Screens(continued).empty()) << "the ad's reward continues the run";
  EXPECT_EQ(continued["run"]["currentGameState"], "GameReady");
  const json& rewarded = states[5];
  EXPECT_EQ(Screens(rewarded), std::vector<std::string>{"RewardConfirmPopup"}) << "the result's reward ad";
  EXPECT_TRUE(rewarded["lobby"]["shown"].get<bool>());
  EXPECT_TRUE(Screens(states[6]).empty()) << "the confirmation's OK";
  const json& left = states[7];
  EXPECT_TRUE(Screens(left).empty()) << "LOBBY";
  EXPECT_TRUE(left["lobby"]["shown"].get<bool>());
  EXPECT_EQ(left["run"]["currentGameState"], "GameEnd");
  const json& closed = states[8];
  EXPECT_TRUE(Screens(closed).empty()) << "the result's OK";
  EXPECT_TRUE(closed["lobby"]["shown"].get<bool>());
}

// A bad line of a window script stops it with the line's number and what is
// wrong, exit status 2, as the headless driver's do, and nothing after it
// runs. On SDL's dummy video driver: no display needed.
TEST(WindowScript, ABadLineStopsTheScriptNamingItsLine) {
  if (!fs::exists(kChroma)) GTEST_SKIP() << "chroma is not built at " << kChroma;
  const fs::path dir = fs::temp_directory_path() / ("chroma_window_script_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const struct {
    const char* line;
    int status;
    const char* says;
  } cases[] = {
      {R"({"resize":"wide"})", 2, "\"resize\" needs a size"},
      {R"({"resize":"10x10"})", 2, "refuses the size 10x10"},
      {R"({"tapPath":"Canvas/NoSuchButton"})", 2, "no object at \"Canvas/NoSuchButton\""},
      {R"({"tapPath":""})", 2, "\"tapPath\" needs an object path"},
      {R"({"tap":""})", 2, "\"tap\" needs a button's label or a point"},
      {R"({"tap":"Nope"})", 2, "no button labelled \"Nope\" is drawn"},
      {R"({"tap":[500,10]})", 2, "is outside the 320x180 window"},
      {R"({"tap":[20,90]})", 2, "is in the bars beside the picture"},
      {R"({"tapAt":[1]})", 2, "\"tapAt\" needs a point"},
      {R"({"box":7})", 2, "\"box\" needs an object path"},
      {R"({"screenshot":""})", 2, "\"screenshot\" needs a file name"},
      {R"({"screenshot":"/no/such/folder/x.png"})", 2, "cannot save /no/such/folder/x.png"},
      {R"({"frames":-1})", 2, "\"frames\" needs a whole number"},
      {R"({"nonsense":true})", 2, "unknown command \"nonsense\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const fs::path script = dir / "bad.jsonl";
    std::ofstream(script) << "{\"frames\":1}\n# a comment\n" << c.line << "\n{\"state\":true}\n";
    const ProgramRun run = RunChroma({"--seed", "3", "--size", "320x180", "--script", script.string()}, "", dir);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find("chroma: script line 3: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_TRUE(run.lines.empty()) << "the state after the bad line was printed";
  }
  // A good script on the dummy driver: a resize, the state, a shot.
  const fs::path script = dir / "good.jsonl";
  std::ofstream(script) << "{\"resize\":\"400x180\"}\n{\"screenshot\":\"" << (dir / "tiny.png").string()
                        << "\"}\n{\"state\":true}\n";
  const ProgramRun run = RunChroma({"--seed", "3", "--size", "320x180", "--script", script.string()}, "", dir);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0]["window"], json::array({400, 180}));
  EXPECT_EQ(run.lines[0]["picture"], json::array({149, 0, 101, 180}));
  EXPECT_EQ(run.lines[1]["window"], json({{"width", 400}, {"height", 180}, {"picture", {149, 0, 101, 180}}}))
      << "the state's window is the resized window";
  const Picture tiny = LoadPng((dir / "tiny.png").string());
  EXPECT_EQ(tiny.width, 400);
  EXPECT_EQ(tiny.height, 180);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowTest,
                         ::testing::Values(WindowShape{"9x16", "540x960", "700x960", false},
                                           WindowShape{"16x9", "960x540", "1200x540", false},
                                           WindowShape{"4x3", "800x600", "1040x600", false},
                                           WindowShape{"21x9", "1260x540", "1500x540", false},
                                           WindowShape{"16x9_software", "960x540", "1200x540", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chroma::test

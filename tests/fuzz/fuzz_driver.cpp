// The headless driver's script lines: the bytes up to the first newline as
// one line for ScriptRunner::RunLine, on the real game booted headless (the
// content, the headless services, the embedded backend in memory, signed in
// to the lobby), as `chroma --headless --script` runs it.
//
// The game boots once per process, then every input starts from that lobby:
//   - a line the runner refuses before it reaches the game (not JSON, not an
//     object, no command, two commands, a key its command does not take)
//     leaves nothing behind and costs nothing more;
//   - a line must not leave a screen shown off the popup stack (the
//     program's frame check, Driver.h);
//   - after a line that reaches the game, what it may leave is undone: a
//     focus taken away is given back, a joystick it pressed is released, a
//     key it pressed is read by one frame; then the state line (the clock
//     aside) must be the boot's, or the game boots again on fresh services
//     and a fresh backend session. Most lines that reach the game open a
//     popup or change the profile, and boot again.
// The clock is not put back: an input may run a few seconds after the boot,
// never more than the state line shows to be the same lobby.
//
// Lines that would move the clock by more than a second are left out (the
// runner takes up to a day, which is minutes of frames, and the fuzzer would
// spend its time there); values past the runner's own bounds still go to it,
// for its refusal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/backend/BackendClient.h"
#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/content/DataContent.h"
#include "game/data/DataManager.h"
#include "game/driver/Driver.h"
#include "game/driver/ScriptRunner.h"
#include "game/framework/BaseScreen.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/platform/DataFolder.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/Time.h"
#include "game/platform/embedded/EmbeddedTransport.h"
#include "game/platform/headless/HeadlessServices.h"

using namespace chroma;
using nlohmann::json;

namespace {

// The most a kept line may move the clock.
constexpr long long kMostFrames = 60;
constexpr double kMostSeconds = 1.0;
// The runner's own bounds (ScriptRunner.cpp): a day.
constexpr long long kRunnerMostFrames = 60LL * 60 * 60 * 24;
// The backend is opened afresh after this many boots, so the accounts of
// earlier boots do not pile up in its in-memory database.
constexpr int kBootsPerBackend = 200;

// The runner's commands (ScriptRunner.h); a line naming none of them is
// refused before it reaches the game.
constexpr std::string_view kCommands[] = {"frames", "advance", "call",  "key",  "click",
                                          "tap",    "drag",    "release", "focus", "state"};

std::unique_ptr<EmbeddedTransport> backend;
std::unique_ptr<HeadlessServices> services;
int bootsOnBackend = 0;
std::string bootState;

void Fail(const std::string& why) {
  std::fprintf(stderr, "fuzz_driver: %s\n", why.c_str());
  std::abort();
}

// The state line without the clock, which every frame moves.
std::string StateWithoutClock() {
  json state = json::object();
  driver::CollectState(state);
  return state.dump();
}

bool SignedIn() { return ServerManager::HasLiveInstance() && ServerManager::Instance()->isLoggedIn(); }

// Scenes first, while the services their objects talk to still exist.
void TearDown() {
  Engine::Reset();
  DataManager::ResetForTests();
  GameEventManager::ResetForTests();
  BackendClient::Get().ForgetSession();
  if (services) services->Remove();
  services.reset();
}

void Boot() {
  TearDown();
  if (!backend || ++bootsOnBackend > kBootsPerBackend) {
    backend.reset();
    EmbeddedTransport::Options options;
    options.seedDir = (FindDataFolder(GameSettings::Get().assetsDir) / "seed").string();
    std::string error;
    backend = EmbeddedTransport::Open(options, &error);
    if (!backend) Fail("embedded backend: " + error);
    bootsOnBackend = 1;
  }
  // Fresh preferences: a new device, so a new guest account.
  services = std::make_unique<HeadlessServices>(HeadlessServicesOptions{.ads = ScriptedHouseAds(1)});
  Services own;
  own.backend = backend.get();
  own.localization = &content::LocalizationTables();
  services->Install(own);

  // As the program runs a script: a screen shown off the popup stack stops it.
  driver::AddFrameChecks();
  SceneManager::LoadSceneNow(SceneManager::NameOfBuildIndex(0));
  // A new guest is asked for a display name after sign-in; the lobby is
  // where a script starts.
  DataManager::Instance()->openDisplayNamePopup = nullptr;
  // The intro and the sign-in in the longest frames the clock takes (a
  // third of a second): some 18 frames where a script's 1/60 s take 300,
  // to the same lobby (the first boot's state line is checked against
  // every later one).
  for (int i = 0; i < 15 * 60 && !SignedIn(); ++i) Engine::Get().Frames(1, Time::maximumDeltaTime);
  if (!SignedIn()) Fail("the sign-in did not finish");
  if (const std::string failure = driver::TakeCheckFailure(); !failure.empty()) Fail("while booting: " + failure);
}

// True for a line that would run more frames than a fuzz input should.
bool MovesTheClockFar(const json& cmd) {
  if (auto f = cmd.find("frames"); f != cmd.end() && f->is_number_integer()) {
    const long long n = f->get<long long>();
    return n > kMostFrames && n <= kRunnerMostFrames;
  }
  if (auto a = cmd.find("advance"); a != cmd.end() && a->is_number()) {
    const double s = a->get<double>();
    return s > kMostSeconds && s <= static_cast<double>(kRunnerMostFrames) * driver::kFrameSeconds;
  }
  return false;
}

bool NamesACommand(const json& cmd) {
  for (const auto& [key, value] : cmd.items()) {
    (void)value;
    for (auto c : kCommands)
      if (key == c) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The game's log lines (a refused purchase, a missing object) would be
  // most of the output.
  Debug::SetQuiet(true);
  content::RegisterAll();
  driver::RegisterAll();
  Boot();
  bootState = StateWithoutClock();
  // The scenes go before the process's other statics (the backend client
  // among them), as the game program does at its end.
  std::atexit([] {
    TearDown();
    backend.reset();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (auto cut = line.find('\n'); cut != std::string::npos) line.resize(cut);
  // The line as the runner reads it.
  const json cmd = json::parse(line, nullptr, false);
  const bool reachesGame = cmd.is_object() && NamesACommand(cmd);
  if (reachesGame && MovesTheClockFar(cmd)) return -1;

  std::ostringstream out;
  driver::ScriptRunner runner(out);
  const std::string error = runner.RunLine(line);
  // No line leaves a screen drawn off the popup stack, or a stacked one hidden.
  if (const std::string wrong = CheckShownScreens(); !wrong.empty()) Fail(line + ": " + wrong);
  if (!reachesGame && error.empty() && line.find_first_not_of(" \t\r") != std::string::npos &&
      line[line.find_first_not_of(" \t\r")] != '#')
    Fail("a line naming no command ran: " + line);
  // Every printed line is one JSON object.
  std::istringstream printed(out.str());
  for (std::string l; std::getline(printed, l);)
    if (!json::accept(l)) Fail("a printed line that is not JSON: " + l);
  if (!reachesGame) return 0;

  if (Engine::Get().applicationPaused()) Engine::Get().SetApplicationPause(false);
  if (auto d = cmd.find("drag"); d != cmd.end() && d->is_string() && error.empty())
    (void)runner.RunLine(json{{"release", *d}}.dump());
  if (cmd.contains("key") && error.empty()) Engine::Get().Frames(1, driver::kFrameSeconds);
  if (StateWithoutClock() == bootState) return 0;
  Boot();
  if (StateWithoutClock() != bootState) Fail("a fresh boot does not come back to the boot's state");
  return 0;
}

// What the headless driver's reading of the picture costs, in the lobby and
// in a run, at 1080 x 1920:
//
//   BM_ScreenCheck   the end-of-frame check of the shown screens against the
//                    popup stack (run after every frame of every test)
//   BM_DrawnScreens  the scene walk over the measuring target alone
//   BM_StateLine     a whole state line, every part (two walks among them)
//
// Run: ./dev build --target bench_state_line && build/default/bench/bench_state_line
#include <benchmark/benchmark.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "game/backend/BackendClient.h"
#include "game/content/Content.h"
#include "game/content/DataContent.h"
#include "game/driver/Driver.h"
#include "game/framework/BaseScreen.h"
#include "game/framework/GameSettings.h"
#include "game/platform/DataFolder.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/draw/DrawnScreens.h"
#include "game/platform/embedded/EmbeddedTransport.h"
#include "game/platform/headless/HeadlessServices.h"
#include "game/run/GameManager.h"
#include "game/screens/DisplayNamePopup.h"

namespace chroma {
namespace {

// The real game booted headless into the lobby; Run() starts a run.
class BootedGame {
 public:
  BootedGame() {
    Debug::SetQuiet(true);
    GameSettings::Get().seed = 7;
    EmbeddedTransport::Options o;
    o.seedDir = (FindDataFolder(GameSettings::Get().assetsDir) / "seed").string();
    std::string error;
    backend_ = EmbeddedTransport::Open(o, &error);
    if (!backend_) Debug::LogError("bench_state_line: embedded backend: " + error);
    services_ = std::make_unique<HeadlessServices>(HeadlessServicesOptions{.backend = backend_.get()});
    Services tables;
    tables.localization = &content::LocalizationTables();
    services_->Install(tables);
    content::RegisterAll();
    driver::RegisterAll();
    Engine::Reset();
    SceneManager::LoadSceneNow(SceneManager::NameOfBuildIndex(0));
    Engine::Get().Advance(6.0f);
    if (DisplayNamePopup::HasInstance() && DisplayNamePopup::Instance()->gameObject()->activeSelf()) {
      DisplayNamePopup* prompt = DisplayNamePopup::Instance();
      if (prompt->inputField) prompt->inputField->text("Reader");
      prompt->OnClikDisplayName();
      Engine::Get().Advance(3.0f);
    }
  }
  ~BootedGame() {
    Engine::Reset();
    services_->Remove();
    BackendClient::Get().ForgetSession();
  }
  void Run() {
    if (GameManager* gm = GameManager::Instance()) gm->GameStart();
    Engine::Get().Advance(2.0f);
  }

 private:
  std::unique_ptr<EmbeddedTransport> backend_;
  std::unique_ptr<HeadlessServices> services_;
};

BootedGame& Game(bool inRun) {
  static BootedGame game;
  static bool running = false;
  if (inRun && !running) {
    game.Run();
    running = true;
  }
  return game;
}

void BM_ScreenCheck(benchmark::State& state) {
  Game(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(CheckShownScreens());
}
void BM_DrawnScreens(benchmark::State& state) {
  Game(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(draw::DrawnScreens(1080, 1920));
}
void BM_StateLine(benchmark::State& state) {
  Game(state.range(0) != 0);
  for (auto _ : state) {
    nlohmann::json line = nlohmann::json::object();
    driver::CollectState(line);
    benchmark::DoNotOptimize(line.size());
  }
}

// 0: the lobby; 1: a run (the lobby's cases run first).
BENCHMARK(BM_ScreenCheck)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnScreens)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateLine)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenCheck)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnScreens)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateLine)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace chroma

BENCHMARK_MAIN();

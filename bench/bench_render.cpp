// Rendering cost of a running run at 1080 x 1920 on the software renderer.
//
//   BM_RunFrame     one frame of the game: engine update + scene render
//   BM_UpdateOnly   the engine update alone (microseconds per frame)
//   BM_BareSdlLoop  a bare SDL loop drawing as many filled rectangles and
//                   textured quads as a run frame draws (the floor for the
//                   software renderer)
//   BM_RenderRatio  both loops side by side: counters fps_run, fps_bare and
//                   ratio = fps_run / fps_bare
//
// Run: ./dev build --target bench_render && build/default/bench/bench_render
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/content/Content.h"
#include "game/content/art/TextPresets.h"
#include "game/backend/BackendClient.h"
#include "game/framework/GameSettings.h"
#include "game/content/DataContent.h"
#include "game/platform/DataFolder.h"
#include "game/platform/embedded/EmbeddedTransport.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/headless/HeadlessServices.h"
#include "game/platform/sdl/FrontEnd.h"
#include "game/run/GameManager.h"
#include "game/run/TileObject.h"

namespace chroma {
namespace {

constexpr int kW = 1080, kH = 1920;

// The real game, booted headless into a run that keeps climbing: a correct
// step every eighth frame keeps the HP up.
class RunningGame {
 public:
  RunningGame() {
    Debug::SetQuiet(true);
    GameSettings::Get().seed = 7;
    // The headless services with the embedded backend in memory, as in the tests.
    EmbeddedTransport::Options o;
    o.seedDir = (FindDataFolder(GameSettings::Get().assetsDir) / "seed").string();
    std::string error;
    backend_ = EmbeddedTransport::Open(o, &error);
    if (!backend_) Debug::LogError("bench_render: embedded backend: " + error);
    services_ = std::make_unique<HeadlessServices>(HeadlessServicesOptions{.backend = backend_.get()});
    Services tables;
    tables.localization = &content::LocalizationTables();
    services_->Install(tables);
    content::RegisterAll();
    Engine::Reset();
    SceneManager::LoadSceneNow(SceneManager::NameOfBuildIndex(0));
    Engine::Get().Advance(6.0f);  // intro and sign-in
    Start();
    sdl::RendererOptions options;
    options.textGradient = [](std::string_view n) { return content::TextGradientPreset(n); };
    renderer = sdl::Renderer::CreateOffscreen(kW, kH, options, &error);
    if (!renderer) Debug::LogError("bench_render: " + error);
  }
  void Start() {
    if (GameManager* gm = GameManager::Instance()) gm->GameStart();
    Engine::Get().Advance(2.0f);
  }
  void Update() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    if (gm->currentGameState != eGameState::GameIng) {
      gm->OnReset();
      Engine::Get().Advance(1.0f);
      Start();
    }
    if (++frame_ % 8 == 0 && !gm->queseTiles.empty()) gm->OnClickUp(gm->queseTiles.front()->GetIndex());
    Engine::Get().Tick(1.0f / 60.0f);
  }
  ~RunningGame() {
    // The scenes go before the services they talk to.
    renderer.reset();
    services_->Remove();
  }
  std::unique_ptr<sdl::Renderer> renderer;

 private:
  std::unique_ptr<EmbeddedTransport> backend_;
  std::unique_ptr<HeadlessServices> services_;
  long long frame_ = 0;
};

RunningGame& Game() {
  static RunningGame game;
  return game;
}

// The same number of draws as a run frame, with nothing of the game around them.
class BareLoop {
 public:
  BareLoop() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    r_ = SDL_CreateSoftwareRenderer(surface_);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 128, 128, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0x80ffffff);
    tex_ = SDL_CreateTextureFromSurface(r_, s);
    SDL_SetTextureBlendMode(tex_, SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(s);
  }
  ~BareLoop() {
    SDL_DestroyTexture(tex_);
    SDL_DestroyRenderer(r_);
    SDL_FreeSurface(surface_);
  }
  void Frame(int rects, int textures) {
    SDL_SetRenderDrawColor(r_, 20, 20, 40, 255);
    SDL_RenderClear(r_);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    for (int i = 0; i < rects; ++i) {
      SDL_Rect rc{(i * 97) % (kW - 300), (i * 131) % (kH - 300), 300, 120};
      SDL_SetRenderDrawColor(r_, 200, 100, 50, 160);
      SDL_RenderFillRect(r_, &rc);
    }
    for (int i = 0; i < textures; ++i) {
      SDL_Rect rc{(i * 89) % (kW - 200), (i * 113) % (kH - 200), 200, 200};
      SDL_RenderCopy(r_, tex_, nullptr, &rc);
    }
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* r_ = nullptr;
  SDL_Texture* tex_ = nullptr;
};

struct Counts {
  int rects = 0, textures = 0;
};
Counts DrawCounts(const sdl::RenderStats& s) {
  return {s.fills, s.spriteQuads + s.particleQuads + s.texts + s.glows};
}

void BM_RunFrame(benchmark::State& state) {
  RunningGame& g = Game();
  if (!g.renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  for (auto _ : state) {
    g.Update();
    g.renderer->Render();
  }
  const auto& s = g.renderer->stats();
  state.counters["sprites"] = s.spriteQuads;
  state.counters["particles"] = s.particleQuads;
  state.counters["texts"] = s.texts;
  state.counters["fills"] = s.fills;
  state.counters["glows"] = s.glows;
  state.counters["uploads"] = s.textureUploads;
  state.counters["calls"] = s.geometryCalls;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunFrame)->Unit(benchmark::kMillisecond);

void BM_UpdateOnly(benchmark::State& state) {
  RunningGame& g = Game();
  for (auto _ : state) g.Update();
}
BENCHMARK(BM_UpdateOnly)->Unit(benchmark::kMicrosecond);

void BM_BareSdlLoop(benchmark::State& state) {
  RunningGame& g = Game();
  if (!g.renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  g.renderer->Render();
  Counts c = DrawCounts(g.renderer->stats());
  BareLoop bare;
  for (auto _ : state) bare.Frame(c.rects, c.textures);
  state.counters["rects"] = c.rects;
  state.counters["textures"] = c.textures;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSdlLoop)->Unit(benchmark::kMillisecond);

void BM_RenderRatio(benchmark::State& state) {
  RunningGame& g = Game();
  if (!g.renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  BareLoop bare;
  using Clock = std::chrono::steady_clock;
  double runSeconds = 0, bareSeconds = 0, updateSeconds = 0;
  long long frames = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    g.Update();
    auto t1 = Clock::now();
    g.renderer->Render();
    auto t2 = Clock::now();
    Counts c = DrawCounts(g.renderer->stats());
    bare.Frame(c.rects, c.textures);
    auto t3 = Clock::now();
    updateSeconds += std::chrono::duration<double>(t1 - t0).count();
    runSeconds += std::chrono::duration<double>(t2 - t0).count();
    bareSeconds += std::chrono::duration<double>(t3 - t2).count();
    ++frames;
  }
  double fpsRun = static_cast<double>(frames) / runSeconds, fpsBare = static_cast<double>(frames) / bareSeconds;
  state.counters["fps_run"] = fpsRun;
  state.counters["fps_bare"] = fpsBare;
  state.counters["ratio"] = fpsRun / fpsBare;
  state.counters["update_us"] = updateSeconds / static_cast<double>(frames) * 1e6;
}
BENCHMARK(BM_RenderRatio)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
}  // namespace chroma

BENCHMARK_MAIN();

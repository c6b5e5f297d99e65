// Rendering cost of a running run at 1080 x 1920 on the software renderer.
//
//   BM_RunFrame     one frame of the game: engine update + scene render
//   BM_UpdateOnly   the engine update alone (microseconds per frame)
//   BM_BareSdlLoop  a bare SDL loop replaying one recorded run frame: the
//                   same textures, rectangles, blend and colour modulation,
//                   drawn by direct SDL calls (the floor for the software
//                   renderer)
//   BM_RenderRatio  both loops side by side: counters fps_run, fps_bare and
//                   ratio = fps_run / fps_bare
//
// Run: ./dev build --target bench_render && build/default/bench/bench_render
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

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
#include "game/screens/DisplayNamePopup.h"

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
    // A new player is asked for a nickname first: chosen, the prompt goes
    // and the run is drawn as a player sees it.
    if (DisplayNamePopup::HasInstance() && DisplayNamePopup::Instance()->gameObject()->activeSelf()) {
      DisplayNamePopup* prompt = DisplayNamePopup::Instance();
      if (prompt->inputField) prompt->inputField->text("Climber");
      prompt->OnClikDisplayName();
      Engine::Get().Advance(3.0f);
    }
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

// One recorded run frame of the game, replayed through bare SDL calls: the
// same textures (size, format, pixels, blend and scale mode), the same
// source and destination rectangles, colour and alpha modulation, turns and
// triangles, drawn as a program calling SDL directly would draw them each
// frame, with nothing of the game around them.
class BareLoop {
 public:
  explicit BareLoop(const sdl::DrawRecording& rec) : rec_(rec) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, rec.width, rec.height, 32, SDL_PIXELFORMAT_ARGB8888);
    r_ = SDL_CreateSoftwareRenderer(surface_);
    for (const auto& t : rec.textures) {
      SDL_Texture* tex = SDL_CreateTexture(r_, t.format, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
      if (!tex) tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
      Uint32 format = 0;
      SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr);
      std::vector<uint32_t> px(t.argb.size());
      SDL_ConvertPixels(t.width, t.height, SDL_PIXELFORMAT_ARGB8888, t.argb.data(), t.width * 4, format, px.data(),
                        t.width * 4);
      SDL_UpdateTexture(tex, nullptr, px.data(), t.width * 4);
      SDL_SetTextureBlendMode(tex, static_cast<SDL_BlendMode>(t.blendMode));
      SDL_SetTextureScaleMode(tex, static_cast<SDL_ScaleMode>(t.scaleMode));
      textures_.push_back(tex);
    }
    for (const auto& v : rec.vertices)
      verts_.push_back(SDL_Vertex{{v.x, v.y}, {v.color.r, v.color.g, v.color.b, v.color.a}, {v.u, v.v}});
  }
  ~BareLoop() {
    for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r_);
    SDL_FreeSurface(surface_);
  }
  void Frame() {
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    for (const auto& d : rec_.draws) {
      SDL_Texture* tex = d.textureIndex >= 0 ? textures_[static_cast<size_t>(d.textureIndex)] : nullptr;
      SDL_FRect dst{d.dst.x, d.dst.y, d.dst.w, d.dst.h};
      SDL_Rect src{d.src.x, d.src.y, d.src.w, d.src.h};
      // Upright rectangles on the whole pixels their edges cover, as the
      // game's software renderer puts them (so pieces sharing an edge meet).
      const int x0 = static_cast<int>(std::floor(dst.x)), y0 = static_cast<int>(std::floor(dst.y));
      const SDL_Rect at{x0, y0, static_cast<int>(std::floor(dst.x + dst.w)) - x0,
                        static_cast<int>(std::floor(dst.y + dst.h)) - y0};
      switch (d.kind) {
        case draw::DrawCmd::Clear:
          SDL_SetRenderDrawColor(r_, d.color.r, d.color.g, d.color.b, d.color.a);
          SDL_RenderClear(r_);
          break;
        case draw::DrawCmd::Fill:
          SDL_SetRenderDrawColor(r_, d.color.r, d.color.g, d.color.b, d.color.a);
          if (at.w > 0 && at.h > 0) SDL_RenderFillRect(r_, &at);
          break;
        case draw::DrawCmd::Copy:
          SDL_SetTextureColorMod(tex, d.color.r, d.color.g, d.color.b);
          SDL_SetTextureAlphaMod(tex, d.color.a);
          if (d.turned)
            SDL_RenderCopyExF(r_, tex, &src, &dst, d.angle, nullptr, d.flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
          else if (at.w > 0 && at.h > 0)
            SDL_RenderCopy(r_, tex, &src, &at);
          break;
        case draw::DrawCmd::Geometry:
          SDL_RenderGeometry(r_, tex, &verts_[static_cast<size_t>(d.vertexStart)], d.vertexCount,
                             &rec_.indices[static_cast<size_t>(d.indexStart)], d.indexCount);
          break;
      }
    }
  }
  // The colour of a pixel of the last frame replayed.
  Color PixelAt(int x, int y) const {
    Uint32 p = static_cast<const Uint32*>(surface_->pixels)[static_cast<size_t>(y) * static_cast<size_t>(surface_->pitch / 4) + static_cast<size_t>(x)];
    return {static_cast<float>((p >> 16) & 0xff) / 255.0f, static_cast<float>((p >> 8) & 0xff) / 255.0f,
            static_cast<float>(p & 0xff) / 255.0f, 1.0f};
  }
  size_t draws() const { return rec_.draws.size(); }
  size_t textures() const { return textures_.size(); }

 private:
  const sdl::DrawRecording& rec_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* r_ = nullptr;
  std::vector<SDL_Texture*> textures_;
  std::vector<SDL_Vertex> verts_;
};

// A run frame of the game recorded once, after a second of climbing.
const sdl::DrawRecording& RecordedFrame() {
  static sdl::DrawRecording rec = [] {
    RunningGame& g = Game();
    sdl::DrawRecording out;
    if (!g.renderer) return out;
    for (int i = 0; i < 60; ++i) {
      g.Update();
      g.renderer->Render();
    }
    g.Update();
    g.renderer->RecordNextFrame(&out);
    g.renderer->Render();
    return out;
  }();
  return rec;
}

// The share of pixels (on a grid of every 8th) where the replay of the
// recorded frame differs from the game's own picture of it by more than
// 4/255 in a channel: near 0 when the replay draws what the game drew.
double ReplayMismatch() {
  static double share = [] {
    RunningGame& g = Game();
    const sdl::DrawRecording& rec = RecordedFrame();  // the game's last frame is the recorded one
    BareLoop bare(rec);
    bare.Frame();
    int differ = 0, total = 0;
    for (int y = 0; y < rec.height; y += 8)
      for (int x = 0; x < rec.width; x += 8) {
        Color a = g.renderer->PixelAt(x, y), b = bare.PixelAt(x, y);
        float d = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
        differ += d > 4.0f / 255.0f ? 1 : 0;
        ++total;
      }
    return total ? static_cast<double>(differ) / total : 1.0;
  }();
  return share;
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
  BareLoop bare(RecordedFrame());
  for (auto _ : state) bare.Frame();
  state.counters["draws"] = static_cast<double>(bare.draws());
  state.counters["textures"] = static_cast<double>(bare.textures());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSdlLoop)->Unit(benchmark::kMillisecond);

void BM_RenderRatio(benchmark::State& state) {
  RunningGame& g = Game();
  if (!g.renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  ReplayMismatch();
  BareLoop bare(RecordedFrame());
  using Clock = std::chrono::steady_clock;
  double runSeconds = 0, bareSeconds = 0, updateSeconds = 0;
  long long frames = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    g.Update();
    auto t1 = Clock::now();
    g.renderer->Render();
    auto t2 = Clock::now();
    bare.Frame();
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
  state.counters["draws"] = static_cast<double>(bare.draws());
  state.counters["replay_mismatch"] = ReplayMismatch();
  state.counters["update_us"] = updateSeconds / static_cast<double>(frames) * 1e6;
}
BENCHMARK(BM_RenderRatio)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
}  // namespace chroma

BENCHMARK_MAIN();

// The windowed game and the screenshot mode, on the SDL front end.
//
//   chroma                          the game in a portrait window
//   chroma --size 720x1280          ... of that size (points; any shape:
//                                   the portrait picture sits between bars)
//   chroma --software               ... drawn by the software renderer (the
//                                   default when the accelerated one's
//                                   OpenGL runs on the CPU)
//   chroma --accelerated            ... drawn by the accelerated renderer,
//                                   whatever runs its OpenGL
//   chroma --script s.jsonl [--size WxH]
//                                   the window played by a driver script,
//                                   frame by frame (WindowScript.h)
//   chroma --screenshot out.png --script s.jsonl [--size WxH]
//                                   runs the driver script headless, then
//                                   draws its last frame with the SDL
//                                   renderer (software, no video driver
//                                   needed) and saves it as a PNG
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "game/boot/Boot.h"
#include "game/app/Desktop.h"
#include "game/app/Services.h"
#include "game/app/Settings.h"
#include "game/app/WindowScript.h"
#include "game/content/art/TextPresets.h"
#include "game/driver/Driver.h"
#include "game/driver/ScriptRunner.h"
#include "game/platform/Audio.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/OS.h"
#include "game/platform/Version.h"
#include "game/platform/sdl/FrontEnd.h"
#include "game/run/GameManager.h"

namespace chroma::app {
namespace {

// The lobby with nobody at it: shown, no run going, no input for three seconds.
bool IdleLobby(const sdl::Window& window) {
  if (window.secondsSinceInput() < 3) return false;
  Scene* active = SceneManager::GetActiveScene();
  if (!active || active->name() != "Lobby") return false;
  auto* gm = Engine::Get().FindObjectOfType<GameManager>();
  return !gm || gm->currentGameState != eGameState::GameIng;
}

// The portrait layout keeps its shape in an output of any shape, and takes
// the height of a taller one down to 9:22 (phones of 19.5:9, 20:9, 21:9).
constexpr float kPortraitAspect = 1080.0f / 1920.0f;
constexpr float kTallestAspect = 9.0f / 22.0f;

sdl::RendererOptions RenderOptions() {
  sdl::RendererOptions o;
  o.textGradient = [](std::string_view name) { return content::TextGradientPreset(name); };
  o.portraitAspect = kPortraitAspect;
  o.tallestAspect = kTallestAspect;
  return o;
}

// The desktop's own services, handed to AppServices::Install; declared before
// the AppServices, they outlive it (it tears the scenes down and removes every
// service first).
struct FrontEnd {
  std::unique_ptr<IOperatingSystem> os;
  std::unique_ptr<IAudioDevice> audio;
  Services services() const {
    Services s;
    s.os = os.get();
    s.audio = audio.get();
    return s;
  }
};

int Screenshot(const StartOptions& opt, int w, int h) {
  if (opt.script.empty()) {
    std::cerr << "chroma: --screenshot needs --script (the commands to run before the picture)\n";
    return 2;
  }
  FrontEnd front;
  front.os = sdl::CreateOperatingSystem(std::string(BuildVersion()));
  // Set up the renderer first: a missing font stops before the script runs.
  std::string error;
  auto renderer = sdl::Renderer::CreateOffscreen(w, h, RenderOptions(), &error);
  if (!renderer) {
    std::cerr << "chroma: " << error << "\n";
    return 1;
  }
  // Same services as a headless run (in memory, scripted ads), so the same
  // seed and script give the same picture; with a --data-dir that cannot be
  // written, the picture is the window's: the alert that says so.
  auto app = AppServices::Install(ServiceMode::Ephemeral, front.services(), &error, UnwritableDataFolder::Alert);
  if (!app) {
    std::cerr << "chroma: " << error << "\n";
    return 1;
  }
  driver::RegisterAll();
  // As in a headless run, a screen shown off the popup stack stops the script.
  driver::AddFrameChecks();
  boot::BootToSignedInLobby();
  driver::ScriptRunner runner(std::cout);
  int status;
  if (opt.script == "-") {
    status = runner.Run(std::cin, std::cerr);
  } else {
    std::ifstream in(opt.script);
    if (!in) {
      std::cerr << "chroma: cannot read script " << opt.script << "\n";
      return 2;
    }
    status = runner.Run(in, std::cerr);
  }
  if (status != 0) return status;
  renderer->Render();
  if (!renderer->SavePNG(opt.screenshot, &error)) {
    std::cerr << "chroma: " << error << "\n";
    return 1;
  }
  std::cerr << "chroma: wrote " << opt.screenshot << " (" << w << "x" << h << ")\n";
  return 0;
}

std::unique_ptr<sdl::Window> OpenWindow(const StartOptions& opt, int w, int h, bool vsync) {
  sdl::WindowOptions wo;
  wo.width = w;
  wo.height = h;
  wo.software = opt.software;
  wo.accelerated = opt.accelerated;
  wo.vsync = vsync;
  std::string error;
  auto window = sdl::Window::Open(wo, RenderOptions(), &error);
  if (!window)
    std::cerr << "chroma: cannot open a window: " << error
              << "\n(no display? run with --headless, or under Xvfb: Xvfb :99 & DISPLAY=:99 chroma)\n";
  return window;
}

// The window played by a script: the services of a headless run (in
// memory, scripted ads), booted to the signed-in lobby in simulated frames,
// so the same seed and script play the same game in a window of any size.
int ScriptedWindow(const StartOptions& opt, int w, int h) {
  FrontEnd front;
  front.os = sdl::CreateOperatingSystem(std::string(BuildVersion()));
  // A script's frames are simulated time: they follow each other as fast as
  // the window draws them, not at the display's refresh.
  auto window = OpenWindow(opt, w, h, false);
  if (!window) return 1;
  std::string error;
  auto app = AppServices::Install(ServiceMode::Ephemeral, front.services(), &error);
  if (!app) {
    std::cerr << "chroma: " << error << "\n";
    return 1;
  }
  driver::RegisterAll();
  boot::BootToSignedInLobby();
  if (opt.script == "-") return PlayScriptInWindow(*window, std::cin, std::cout, std::cerr);
  std::ifstream in(opt.script);
  if (!in) {
    std::cerr << "chroma: cannot read script " << opt.script << "\n";
    return 2;
  }
  return PlayScriptInWindow(*window, in, std::cout, std::cerr);
}

int Windowed(const StartOptions& opt, int w, int h) {
  FrontEnd front;
  front.os = sdl::CreateOperatingSystem(std::string(BuildVersion()), DefaultDataDir());
  auto window = OpenWindow(opt, w, h, true);
  if (!window) return 1;
  std::string error;
  front.audio = sdl::CreateAudioDevice(&error);
  if (!front.audio) Debug::LogWarning("audio: " + error + "; the game runs silent");

  // Preferences, the embedded database and the analytics log in the data
  // folder; one that cannot be written is said in an alert at start.
  auto app = AppServices::Install(ServiceMode::Persistent, front.services(), &error, UnwritableDataFolder::Alert);
  if (!app) {
    std::cerr << "chroma: " << error << "\n";
    return 1;
  }
  // The intro plays in the window in real time, the sign-in behind it.
  boot::StartMainScene();
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  FrameShower shower;
  while (true) {
    Clock::time_point now = Clock::now();
    float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    if (front.audio) front.audio->Pump();
    if (!WindowFrame(*window, shower, dt)) break;
    // Hold the frame rate the game asks for (60 by default), never above
    // the display's refresh, vsync or not. A still picture or an idle lobby
    // (its ambient particles drift slowly) sleeps longer between frames and
    // wakes at once on input or a window event (a resize is drawn and shown
    // in the frame it wakes); the clock advances by the real time between
    // frames either way.
    int fps = Engine::Get().targetFrameRate > 0 ? Engine::Get().targetFrameRate : 60;
    fps = std::min(fps, window->refreshRate());
    if (shower.stillFrames() > fps || IdleLobby(*window)) fps = std::min(fps, 10);
    auto budget = std::chrono::duration<double>(1.0 / fps);
    auto spent = Clock::now() - now;
    if (spent < budget) window->WaitForInput(std::chrono::duration<double>(budget - spent).count());
  }
  return 0;
}
}  // namespace
}  // namespace chroma::app

int RunDesktop(int argc, char** argv) {
  using namespace chroma::app;
  ParseResult parsed = ParseSettings(argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  const StartOptions& opt = parsed.options;
  int w = 540, h = 960;
  if (!ParseSize(opt.size, w, h)) {
    std::cerr << "chroma: --size wants WxH between 90x90 and 8192x8192, got \"" << opt.size << "\"\n";
    return 2;
  }
  if (!opt.screenshot.empty()) return Screenshot(opt, w, h);
  if (!opt.script.empty()) return ScriptedWindow(opt, w, h);
  return Windowed(opt, w, h);
}

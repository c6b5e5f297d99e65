// The game in the browser page: the page's script (index.html, page.js)
// starts it with chroma_start and then either
//   - plays it in real time: a frame at every animation frame of the
//     browser, input from the canvas, the page's own services (browser
//     OS, audio, the house-ad network, analytics to the server), or
//   - drives it (?driver): the game advances only through the headless
//     driver's commands, in frames of 1/60 s, with the headless stand-ins
//     (scripted ads and sign-in, recording OS and audio, preferences in
//     memory), as `chroma --headless` with a backend address does; the page
//     renders after every command and when the page is resized. Before each
//     frame the page lets the requests in flight come back, so a server's
//     answers arrive in the frame after their request, as the embedded
//     backend's do. Taps and clicks on the canvas reach the game as in real
//     time (keys and the page's focus are the driver's).
// Either way the backend is the server that serves the page (or the one
// the page names), over fetch.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "game/backend/BackendAnalytics.h"
#include "game/backend/ServerManager.h"
#include "game/boot/Boot.h"
#include "game/content/DataContent.h"
#include "game/content/art/TextPresets.h"
#include "game/data/ColorManager.h"
#include "game/driver/Driver.h"
#include "game/driver/ScriptRunner.h"
#include "game/framework/GameSettings.h"
#include "game/platform/CompositeAnalytics.h"
#include "game/platform/Engine.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/Log.h"
#include "game/platform/StoragePreferences.h"
#include "game/platform/Services.h"
#include "game/platform/SceneObject.h"
#include "game/platform/Time.h"
#include "game/platform/draw/WindowMapping.h"
#include "game/platform/Version.h"
#include "game/platform/headless/HeadlessServices.h"
#include "game/platform/web/WebFrontEnd.h"

namespace chroma::page {
namespace {

// Where the page's file system holds the game's files (the preloaded data).
constexpr const char* kData = "/data";
// The boot gives up after this long, as the headless boot does.
constexpr int kBootFrames = 15 * 60;

enum class BootState { Booting = 0, Lobby = 1, Failed = 2 };

struct Page {
  bool driven = false;
  std::unique_ptr<web::Renderer> renderer;
  std::unique_ptr<web::InputBinding> input;
  std::unique_ptr<web::FetchTransport> transport;
  std::unique_ptr<BackendAnalytics> backendAnalytics;
  std::unique_ptr<CompositeAnalytics> analytics;
  // Real time.
  std::unique_ptr<IOperatingSystem> os;
  std::unique_ptr<IAudioDevice> audio;
  std::unique_ptr<StoragePreferences> prefs;
  std::unique_ptr<HouseAdNetwork> ads;
  // Driven.
  std::unique_ptr<HeadlessServices> headless;

  BootState boot = BootState::Booting;
  int bootFrames = 0;
  double lastFlush = 0;
  double lastFrameMs = 0;
  std::string error;
  std::string lineOutput, lineError;
};
Page* g_page = nullptr;

EM_JS(char*, chroma_page_origin, (), {
  const text = window.location.origin;
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

// The page's local storage for the preferences. They hold the guest's
// credentials for the server, so a page pointed at another server (a link
// with ?server=) keeps a set of its own for it: that server never sees what
// the page's own server knows the player by.
PreferenceStore StorageFor(const std::string& server) {
  PreferenceStore store = web::BrowserStorage();
  char* origin = chroma_page_origin();
  const bool own = origin && server == origin;
  free(origin);
  if (!own) {
    store.dataKey += " " + server;
    store.keyKey += " " + server;
  }
  return store;
}

// Runs fn once per frame from the engine's queue, for as long as the page lives.
void EveryFrame(std::function<void()> fn) {
  Engine::Get().Post([fn]() {
    if (!g_page) return;
    fn();
    EveryFrame(fn);
  });
}

void UpdateBoot(Page& p) {
  if (p.boot != BootState::Booting) return;
  ++p.bootFrames;
  if (ServerManager::HasLiveInstance() && ServerManager::Instance()->isLoggedIn()) {
    p.boot = BootState::Lobby;
  } else if (boot::SignInSettled()) {
    p.boot = BootState::Failed;
    p.error = "the game could not sign in to " + GameSettings::Get().backendUrl;
  } else if (p.bootFrames > kBootFrames && p.driven) {
    p.boot = BootState::Failed;
    p.error = "the sign-in to " + GameSettings::Get().backendUrl + " did not finish within 15 seconds";
  }
}

void Render(Page& p) {
  if (!p.renderer) return;
  if (!p.driven) {
    p.renderer->Render();
    return;
  }
  // Driven, the game keeps the headless screen between frames, so its state
  // is the headless driver's; the picture borrows the canvas's size, as the
  // desktop's screenshot of a script does.
  Engine& engine = Engine::Get();
  const int w = engine.screenWidth, h = engine.screenHeight;
  p.renderer->Render();
  engine.screenWidth = w;
  engine.screenHeight = h;
}

// A frame of the real-time loop: the time since the last one, clamped by the
// engine (a tab in the background gets no animation frames at all).
EM_BOOL RealTimeFrame(double nowMs, void*) {
  Page* p = g_page;
  if (!p) return false;
  const double dt = p->lastFrameMs > 0 ? (nowMs - p->lastFrameMs) / 1000.0 : 1.0 / 60.0;
  p->lastFrameMs = nowMs;
  if (p->audio) p->audio->Pump();
  if (p->input) p->input->Pump();
  Engine::Get().Tick(static_cast<float>(dt));
  UpdateBoot(*p);
  Render(*p);
  return true;
}

bool Start(Page& p, const std::string& server, bool driven, unsigned seed) {
  GameSettings& settings = GameSettings::Get();
  settings.assetsDir = kData;
  settings.backendUrl = server;
  if (seed) settings.seed = seed;
  p.driven = driven;

  web::RendererOptions ro;
  ro.fontRegular = std::string(kData) + "/fonts/chroma-regular.otf";
  ro.fontBold = std::string(kData) + "/fonts/chroma-bold.otf";
  ro.textGradient = [](std::string_view name) { return content::TextGradientPreset(name); };
  // Driven, the picture is the headless screen's, of the portrait shape on
  // any canvas; played, a tall phone's whole height.
  if (driven) ro.tallestAspect = 0;
  p.renderer = web::Renderer::Create(ro, &p.error);
  if (!p.renderer) return false;

  p.transport = std::make_unique<web::FetchTransport>(server);
  p.analytics = std::make_unique<CompositeAnalytics>();
  p.backendAnalytics = std::make_unique<BackendAnalytics>();
  Services services;
  if (driven) {
    HeadlessServicesOptions o;
    o.ads = ScriptedHouseAds(settings.seed);
    o.analyticsCapacity = 1000;
    p.headless = std::make_unique<HeadlessServices>(o);
    // No platform sign-in, as the desktop's headless runs have none.
    p.headless->signIn().available = false;
    p.analytics->Add(&p.headless->analytics());
    services = p.headless->services();
  } else {
    p.os = web::CreateOperatingSystem(std::string(BuildVersion()));
    std::string why;
    p.audio = web::CreateAudioDevice(&why);
    if (!p.audio) Debug::LogWarning("audio: " + why + "; the game runs silent");
    p.prefs = std::make_unique<StoragePreferences>(StorageFor(server));
    HouseAdSettings ads;
    ads.seed = settings.seed;
    p.ads = std::make_unique<HouseAdNetwork>(ads);
    services.os = p.os.get();
    services.audio = p.audio.get();
    services.preferences = p.prefs.get();
    services.ads = p.ads.get();
  }
  // Driven, the pointer alone: keys and the page's focus are the driver's
  // commands.
  web::InputOptions input;
  input.keysAndFocus = !driven;
  p.input = web::BindInput("#canvas", *p.renderer, input);
  p.analytics->Add(p.backendAnalytics.get());
  services.backend = p.transport.get();
  services.analytics = p.analytics.get();
  services.localization = &content::LocalizationTables();
  InstallServices(services);
  if (auto mode = ColorManager::ParseColorBlindMode(settings.colorBlindMode)) ColorManager::StoreColorBlindMode(*mode);

  // Per frame: hand over the server's answers, send analytics every 30 s.
  EveryFrame([] {
    Page& page = *g_page;
    page.transport->Pump();
    const double now = Time::realtimeSinceStartupAsDouble();
    if (now - page.lastFlush >= 30.0) {
      page.lastFlush = now;
      page.backendAnalytics->Flush();
    }
  });

  if (driven) driver::RegisterAll();
  boot::StartMainScene();
  UpdateBoot(p);
  Render(p);
  if (!driven) emscripten_request_animation_frame_loop(&RealTimeFrame, nullptr);
  return true;
}

}  // namespace
}  // namespace chroma::page

using chroma::page::g_page;

extern "C" {

// Starts the game; 0 when it runs, else chroma_error() says why.
EMSCRIPTEN_KEEPALIVE int chroma_start(const char* server, int driven, unsigned seed) {
  if (g_page) return 0;
  g_page = new chroma::page::Page();
  if (!chroma::page::Start(*g_page, server ? server : "", driven != 0, seed)) return 1;
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* chroma_error() { return g_page ? g_page->error.c_str() : "not started"; }

// 0 booting, 1 signed in and in the lobby, 2 failed (chroma_error says why).
EMSCRIPTEN_KEEPALIVE int chroma_boot_state() { return g_page ? static_cast<int>(g_page->boot) : 2; }

// Requests sent to the server and not answered yet.
EMSCRIPTEN_KEEPALIVE int chroma_pending() { return g_page && g_page->transport ? g_page->transport->inFlight() : 0; }

// Driven: one frame of 1/60 s (no drawing).
EMSCRIPTEN_KEEPALIVE void chroma_frame() {
  if (!g_page) return;
  chroma::Engine::Get().Frames(1, chroma::driver::kFrameSeconds);
  chroma::page::UpdateBoot(*g_page);
}

EMSCRIPTEN_KEEPALIVE void chroma_render() {
  if (g_page) chroma::page::Render(*g_page);
}

// The frames a "frames" or "advance" line runs; -1 for any other line.
EMSCRIPTEN_KEEPALIVE double chroma_frames_in(const char* line) {
  auto n = chroma::driver::ScriptRunner::FramesOf(line ? line : "");
  return n ? static_cast<double>(*n) : -1.0;
}

// Runs one driver line: 0 with chroma_line_output() holding what it
// printed, 1 with chroma_line_error() holding the driver's error text.
EMSCRIPTEN_KEEPALIVE int chroma_run_line(const char* line) {
  if (!g_page) return 1;
  std::ostringstream out;
  chroma::driver::ScriptRunner runner(out);
  g_page->lineError = runner.RunLine(line ? line : "");
  g_page->lineOutput = out.str();
  return g_page->lineError.empty() ? 0 : 1;
}

// Plays a kept run from the server (the page's ?replay=RUNID) at speed 1
// or 4, once signed in; 1 when it cannot be asked for now.
EMSCRIPTEN_KEEPALIVE int chroma_watch_replay(const char* runId, int speed) {
  if (!g_page || g_page->boot != chroma::page::BootState::Lobby || !runId || !*runId) return 1;
  if (speed != 1 && speed != 4) return 1;
  auto* server = chroma::ServerManager::Instance();
  if (!server || !server->isLoggedIn()) return 1;
  chroma::protocol::ReplayRequest which;
  which.RunId = runId;
  server->WatchReplay(which, speed);
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* chroma_line_output() { return g_page ? g_page->lineOutput.c_str() : ""; }

// The picture's box on the page, in the canvas's CSS pixels from its
// top-left corner, as JSON: {"x","y","w","h"} (the rest of the canvas is bars).
EMSCRIPTEN_KEEPALIVE const char* chroma_picture() {
  static std::string out;
  out = "null";
  if (!g_page || !g_page->renderer) return out.c_str();
  const chroma::draw::WindowMapping m = g_page->renderer->mapping();
  const chroma::draw::FRect r = m.PictureToWindow(
      chroma::draw::FRect{0, 0, static_cast<float>(m.pictureW), static_cast<float>(m.pictureH)});
  std::ostringstream json;
  json << "{\"x\":" << r.x << ",\"y\":" << r.y << ",\"w\":" << r.w << ",\"h\":" << r.h << "}";
  out = json.str();
  return out.c_str();
}

// The box of the object at `path` on the page, in the canvas's CSS pixels
// from its top-left corner, as JSON: {"x","y","w","h","shown"}; "null" when
// there is no such object.
EMSCRIPTEN_KEEPALIVE const char* chroma_box(const char* path) {
  static std::string out;
  out = "null";
  if (!g_page || !g_page->renderer || !path) return out.c_str();
  const chroma::SceneObject* o = chroma::Engine::Get().FindByPath(path);
  if (!o) return out.c_str();
  const chroma::Engine& e = chroma::Engine::Get();
  const chroma::draw::FRect r = g_page->renderer->mapping()
                                    .WithPictureSize(e.screenWidth, e.screenHeight)
                                    .PictureToWindow(chroma::draw::PictureRectOf(*o));
  std::ostringstream json;
  json << "{\"x\":" << r.x << ",\"y\":" << r.y << ",\"w\":" << r.w << ",\"h\":" << r.h
       << ",\"shown\":" << (o->activeInHierarchy() ? "true" : "false") << "}";
  out = json.str();
  return out.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* chroma_line_error() { return g_page ? g_page->lineError.c_str() : ""; }

}  // extern "C"

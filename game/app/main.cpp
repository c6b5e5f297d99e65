// The game program: settings, then the windowed game, or the headless game
// driven by a script (see README, "Headless driver").
#include <fstream>
#include <iostream>

#include "game/boot/Boot.h"
#include "game/app/Desktop.h"
#include "game/app/Services.h"
#include "game/app/Settings.h"
#include "game/driver/Driver.h"
#include "game/driver/ScriptRunner.h"
#include "game/driver/Window.h"
#include "game/platform/Engine.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#ifdef CHROMA_HAVE_SDL
// Weak, so a build whose desktop front end is not linked in runs headless.
int RunDesktop(int argc, char** argv) __attribute__((weak));
#endif

namespace {
// The embedded backend logs through spdlog, whose default logger writes to
// standard output; the headless driver's standard output is its JSON lines
// alone, so every log line of the program goes to standard error.
void LogToStandardError() { spdlog::set_default_logger(spdlog::stderr_color_mt("chroma")); }

// Tears the scenes down while the services their objects talk to (audio
// device, ad network) still exist, rather than in static destruction.
int Finish(int status) {
  chroma::Engine::Reset();
  return status;
}

int RunHeadless(const chroma::app::StartOptions& opt) {
  // The window the state line's boxes and the taps are in; without --size,
  // the engine's screen.
  int width = 0, height = 0;
  if (!chroma::app::ParseSize(opt.size, width, height)) return 2;  // reported by ParseSettings
  if (width > 0) chroma::driver::SetWindowSize(width, height);
  std::string error;
  auto services = chroma::app::AppServices::Install(chroma::app::ServiceMode::Ephemeral, {}, &error);
  if (!services) {
    std::cerr << "chroma: " << error << "\n";
    return 1;
  }
  chroma::driver::RegisterAll();
  // A screen shown off the popup stack, or a stacked one hidden, stops the
  // script.
  chroma::driver::AddFrameChecks();
  chroma::boot::BootToSignedInLobby();
  if (std::string failure = chroma::driver::TakeCheckFailure(); !failure.empty()) {
    std::cerr << "chroma: while starting: " << failure << "\n";
    return 2;
  }
  chroma::driver::ScriptRunner runner(std::cout);
  if (opt.script.empty()) {
    runner.PrintState();
    return 0;
  }
  if (opt.script == "-") return runner.Run(std::cin, std::cerr);
  std::ifstream in(opt.script);
  if (!in) {
    std::cerr << "chroma: cannot read script " << opt.script << "\n";
    return 2;
  }
  return runner.Run(in, std::cerr);
}
}  // namespace

int main(int argc, char** argv) {
  LogToStandardError();
  chroma::app::ParseResult parsed = chroma::app::ParseSettings(argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  const chroma::app::StartOptions& opt = parsed.options;

#ifdef CHROMA_HAVE_SDL
  if (!opt.headless && RunDesktop) return RunDesktop(argc, argv);
#endif

  return Finish(RunHeadless(opt));
}

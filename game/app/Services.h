#pragma once
// The outside services the game talks to, chosen from the settings and the
// way the program runs, and installed behind the engine layer's fronts in one
// call (game/platform/Services.h).
//
// Persistent (the window): preferences in a file, the backend (embedded core
// on a database file, or HTTP when backendUrl is set), analytics to a
// JSON-lines log and the backend, the house-ad network drawing live.
// Ephemeral (headless runs and screenshots): the headless doubles (in-memory
// preferences, scripted ads and sign-in, recording OS and audio) and the
// embedded backend in memory, so the same seed and script give the same
// output; a --data-dir makes a headless run persistent too.
#include <memory>
#include <string>

#include "game/platform/Services.h"

namespace chroma::app {

enum class ServiceMode { Persistent, Ephemeral };

class AppServices {
 public:
  // frontEnd: the services of the front end the program runs on (the
  // desktop's OS and audio device), in place of the mode's own; they must
  // outlive the AppServices. Null with a message when a service cannot start
  // (for example a data folder that cannot be created).
  static std::unique_ptr<AppServices> Install(ServiceMode mode, const Services& frontEnd, std::string* error);
  ~AppServices();  // tears the scenes down first, then removes the services
  const std::string& dataDir() const;

 private:
  AppServices();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The per-user data folder: settings' dataDir, else $XDG_DATA_HOME/chroma,
// else ~/.local/share/chroma.
std::string DefaultDataDir();

}  // namespace chroma::app

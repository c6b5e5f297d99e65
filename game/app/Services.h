#pragma once
// The outside services the game talks to, chosen from the settings and the
// way the program runs, and installed behind the engine layer's fronts:
// preferences, the backend transport (embedded core, or HTTP when
// backendUrl is set), analytics, the house-ad network.
//
// Persistent (the window): preferences, the embedded database and the
// analytics log live in the data folder. Ephemeral (headless runs and
// screenshots): everything in memory and the ads scripted, so the same seed
// and script give the same output; a --data-dir makes a headless run
// persistent too.
#include <memory>
#include <string>

namespace chroma::app {

enum class ServiceMode { Persistent, Ephemeral };

class AppServices {
 public:
  // Null with a message printed when a service cannot start (for example a
  // data folder that cannot be created).
  static std::unique_ptr<AppServices> Install(ServiceMode mode, std::string* error);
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

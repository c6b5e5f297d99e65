#pragma once
// The outside services the game talks to, chosen from the settings and the
// way the program runs, and installed behind the engine layer's fronts in one
// call (game/platform/Services.h).
//
// Persistent (the window): preferences in a file, the backend (embedded core
// on a database file, or HTTP when backendUrl is set), analytics to a
// JSON-lines log and the backend, the house-ad network drawing live, the
// Google sign-in in the browser when the settings name an OAuth client.
// Ephemeral (headless runs and screenshots): the headless doubles (in-memory
// preferences, scripted ads, recording OS and audio, and a platform sign-in
// that is not there, as on the desktop) and the embedded backend in memory,
// so the same seed and script give the same output; a --data-dir makes a
// headless run persistent too, with the recording OS in place of the
// window's (the app's version, the clipboard and links recorded).
//
// The data folder must take files. When it cannot (the player may not
// write there), the error names the folder and what to do; a program with a
// screen may ask instead for the game to start without it and say so in an
// alert in the player's language (UnwritableDataFolder::Alert): nothing is
// written, nobody signs in, and the alert's one button quits.
#include <memory>
#include <string>

#include "game/platform/Services.h"

namespace chroma::app {

enum class ServiceMode { Persistent, Ephemeral };
enum class UnwritableDataFolder { Stop, Alert };

class AppServices {
 public:
  // frontEnd: the services of the front end the program runs on (the
  // desktop's OS and audio device), in place of the mode's own; they must
  // outlive the AppServices. Null with a message when a service cannot start
  // (for example a data folder that cannot be created).
  static std::unique_ptr<AppServices> Install(ServiceMode mode, const Services& frontEnd, std::string* error,
                                              UnwritableDataFolder unwritable = UnwritableDataFolder::Stop);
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

// Why the game cannot keep its files in `folder` (made when missing: a file
// is created, written and removed there); empty when it can.
std::string DataFolderProblem(const std::string& folder);
// The message of an unwritable data folder for standard error: the folder,
// why, and what to do.
std::string UnwritableDataFolderMessage(const std::string& folder, const std::string& why);

}  // namespace chroma::app

#pragma once
// Operating-system services: clipboard, links, quit, app and device facts,
// display settings, documents saved for the player. The desktop front end supplies the real one; headless
// runs and tests use the headless RecordingOS, which remembers what was asked
// of it.
#include <functional>
#include <string>
#include <string_view>

namespace chroma {

// Where a saved document went, or why it could not be saved.
struct SavedDocument {
  std::string path;
  std::string error;
  bool ok() const { return error.empty(); }
};

// A document stem the game may save under: 1 to 64 ASCII letters, digits and
// hyphens, starting with a letter (so never a path, a dot file or empty).
bool IsDocumentStem(std::string_view stem);

class IOperatingSystem {
 public:
  virtual ~IOperatingSystem() = default;
  virtual void SetClipboard(const std::string& text) = 0;
  virtual std::string GetClipboard() = 0;
  // Whether a link could be opened: true once it went to a program that
  // opens it, false when it cannot be (an address of another kind than
  // http, https or mailto, no such program on the device, the program
  // failing).
  using Opened = std::function<void(bool opened)>;
  // Hands a web or mail link to the device's opener; `done`, when set, runs
  // once on the main thread in a later frame with the outcome.
  virtual void OpenURL(const std::string& url, Opened done) = 0;
  virtual void Quit() = 0;
  virtual std::string AppVersion() = 0;
  virtual std::string DeviceModel() = 0;
  virtual std::string OperatingSystem() = 0;
  // Region of the device locale ("KR", "US"...), empty when unknown.
  virtual std::string LocaleRegion() = 0;
  virtual void SetSleepTimeout(int value) = 0;  // -1: never sleep
  virtual void SetTargetFrameRate(int fps) = 0;
  // Saves a JSON document for the player to keep, in a folder the player can
  // find. `stem` is a plain name of the game's own ("chroma-account": ASCII
  // letters, digits and hyphens; anything else is refused); the file name
  // adds the date and ".json", an existing file is never replaced, and the
  // file is readable by its owner only, since such documents hold personal
  // data.
  virtual SavedDocument SaveDocument(const std::string& stem, const std::string& text) = 0;
};

// The process's operating-system front. Until one is set, a stand-in serves
// that does nothing and knows nothing: the clipboard stays empty, links are
// not opened (and say so), quitting is ignored, every fact is empty, no
// document is saved.
class OS {
 public:
  static IOperatingSystem& Get();
  static void Set(IOperatingSystem* os);  // not owned; nullptr restores the default
};

}  // namespace chroma

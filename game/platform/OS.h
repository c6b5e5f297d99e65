#pragma once
// Operating-system services: clipboard, links, quit, app and device facts,
// display settings. The desktop front end supplies the real one; headless
// runs and tests use the headless RecordingOS, which remembers what was asked
// of it.
#include <string>

namespace chroma {

class IOperatingSystem {
 public:
  virtual ~IOperatingSystem() = default;
  virtual void SetClipboard(const std::string& text) = 0;
  virtual std::string GetClipboard() = 0;
  virtual void OpenURL(const std::string& url) = 0;
  virtual void Quit() = 0;
  virtual std::string AppVersion() = 0;
  virtual std::string DeviceModel() = 0;
  virtual std::string OperatingSystem() = 0;
  // Region of the device locale ("KR", "US"...), empty when unknown.
  virtual std::string LocaleRegion() = 0;
  virtual void SetSleepTimeout(int value) = 0;  // -1: never sleep
  virtual void SetTargetFrameRate(int fps) = 0;
};

// The process's operating-system front. Until one is set, a stand-in serves
// that does nothing and knows nothing: the clipboard stays empty, links are
// not opened, quitting is ignored, every fact is empty.
class OS {
 public:
  static IOperatingSystem& Get();
  static void Set(IOperatingSystem* os);  // not owned; nullptr restores the default
};

}  // namespace chroma

#pragma once
// Operating-system services: clipboard, links, quit, app and device facts,
// display settings. The desktop front end supplies the real one; headless
// runs and tests use RecordingOS, which remembers what was asked of it.
#include <memory>
#include <string>
#include <vector>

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

class RecordingOS : public IOperatingSystem {
 public:
  void SetClipboard(const std::string& text) override { clipboard = text; }
  std::string GetClipboard() override { return clipboard; }
  void OpenURL(const std::string& url) override { openedUrls.push_back(url); }
  void Quit() override { quitRequested = true; }
  std::string AppVersion() override { return appVersion; }
  std::string DeviceModel() override { return deviceModel; }
  std::string OperatingSystem() override { return operatingSystem; }
  std::string LocaleRegion() override { return localeRegion; }
  void SetSleepTimeout(int value) override { sleepTimeout = value; }
  void SetTargetFrameRate(int fps) override { targetFrameRate = fps; }

  std::string clipboard;
  std::vector<std::string> openedUrls;
  bool quitRequested = false;
  std::string appVersion = "1.0.0";
  std::string deviceModel = "Headless";
  std::string operatingSystem = "Linux";
  std::string localeRegion = "US";
  int sleepTimeout = -2;
  int targetFrameRate = -1;
};

// The process's operating-system front; a RecordingOS until one is set.
class OS {
 public:
  static IOperatingSystem& Get();
  static void Set(IOperatingSystem* os);  // not owned; nullptr restores the default
};

}  // namespace chroma

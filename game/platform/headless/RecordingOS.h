#pragma once
// The operating system of tests and headless runs: it remembers what was
// asked of it (clipboard, opened links, quit, display settings, saved
// documents) and answers the device facts from fields a test may change.
// A recorded link counts as opened unless a test says otherwise.
// Documents are kept in memory under "saved/<stem>.json"; a test sets
// saveError to have the next saves fail with it.
#include <string>
#include <vector>

#include "game/platform/Engine.h"
#include "game/platform/OS.h"
#include "game/platform/Version.h"

namespace chroma {

class RecordingOS : public IOperatingSystem {
 public:
  void SetClipboard(const std::string& text) override { clipboard = text; }
  std::string GetClipboard() override { return clipboard; }
  // Records the link; the answer is openSucceeds, a frame later.
  void OpenURL(const std::string& url, Opened done) override {
    openedUrls.push_back(url);
    if (done) Engine::Get().Post([done, ok = openSucceeds] { done(ok); });
  }
  void Quit() override { quitRequested = true; }
  std::string AppVersion() override { return appVersion; }
  std::string DeviceModel() override { return deviceModel; }
  std::string OperatingSystem() override { return operatingSystem; }
  std::string LocaleRegion() override { return localeRegion; }
  void SetSleepTimeout(int value) override { sleepTimeout = value; }
  void SetTargetFrameRate(int fps) override { targetFrameRate = fps; }
  SavedDocument SaveDocument(const std::string& stem, const std::string& text) override {
    if (!IsDocumentStem(stem)) return {{}, "not a document name"};
    if (!saveError.empty()) return {{}, saveError};
    savedDocuments.push_back({"saved/" + stem + ".json", text});
    return {savedDocuments.back().path, {}};
  }

  struct Document {
    std::string path;
    std::string text;
  };

  std::string clipboard;
  std::vector<std::string> openedUrls;
  // What the next links answer: opened, or not (a device without a browser
  // or mail program).
  bool openSucceeds = true;
  bool quitRequested = false;
  std::string appVersion = std::string(BuildVersion());  // the build's, as the desktop reports it
  std::string deviceModel = "Headless";
  std::string operatingSystem = "Linux";
  std::string localeRegion = "US";
  int sleepTimeout = -2;
  int targetFrameRate = -1;
  std::vector<Document> savedDocuments;
  std::string saveError;
};

}  // namespace chroma

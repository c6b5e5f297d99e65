/*
 * Keeps one process-wide pointer to the installed system services, falls back to a do-nothing
 * object while it is null, and checks document stems.
 */
#include "game/platform/OS.h"

#include "game/platform/Engine.h"

namespace chroma {
namespace {

class NoOperatingSystem final : public IOperatingSystem {
 public:
  void SetClipboard(const std::string&) override {}
  std::string GetClipboard() override { return {}; }
  void OpenURL(const std::string&, Opened done) override {
    // Posted, not called here, so the callback never runs inside OpenURL; an empty one is skipped,
    // as calling it would throw.
    if (done) Engine::Get().Post([done] { done(false); });
  }
  void Quit() override {}
  std::string AppVersion() override { return {}; }
  std::string DeviceModel() override { return {}; }
  std::string OperatingSystem() override { return {}; }
  std::string LocaleRegion() override { return {}; }
  void SetSleepTimeout(int) override {}
  void SetTargetFrameRate(int) override {}
  SavedDocument SaveDocument(const std::string&, const std::string&) override {
    return {{}, "this device cannot save documents"};
  }
};

// A function-local static is ready on first use, even from another file's static initialiser.
IOperatingSystem*& Current() {
  static IOperatingSystem* os = nullptr;
  return os;
}

}  // namespace

bool IsDocumentStem(std::string_view stem) {
  // The empty test must come first: front() on an empty view is undefined.
  if (stem.empty() || stem.size() > 64) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(stem.front())) return false;
  for (char c : stem)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  return true;
}

IOperatingSystem& OS::Get() {
  static NoOperatingSystem none;
  return Current() ? *Current() : none;
}
void OS::Set(IOperatingSystem* os) { Current() = os; }

}  // namespace chroma

#include "game/platform/OS.h"

namespace chroma {
namespace {

class NoOperatingSystem final : public IOperatingSystem {
 public:
  void SetClipboard(const std::string&) override {}
  std::string GetClipboard() override { return {}; }
  void OpenURL(const std::string&) override {}
  void Quit() override {}
  std::string AppVersion() override { return {}; }
  std::string DeviceModel() override { return {}; }
  std::string OperatingSystem() override { return {}; }
  std::string LocaleRegion() override { return {}; }
  void SetSleepTimeout(int) override {}
  void SetTargetFrameRate(int) override {}
};

IOperatingSystem*& Current() {
  static IOperatingSystem* os = nullptr;
  return os;
}

}  // namespace

IOperatingSystem& OS::Get() {
  static NoOperatingSystem none;
  return Current() ? *Current() : none;
}
void OS::Set(IOperatingSystem* os) { Current() = os; }

}  // namespace chroma

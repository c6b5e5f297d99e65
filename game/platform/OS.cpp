#include "game/platform/OS.h"

namespace chroma {
namespace {
IOperatingSystem*& Current() {
  static IOperatingSystem* os = nullptr;
  return os;
}
RecordingOS& Default() {
  static RecordingOS os;
  return os;
}
}  // namespace

IOperatingSystem& OS::Get() { return Current() ? *Current() : Default(); }
void OS::Set(IOperatingSystem* os) { Current() = os; }

}  // namespace chroma

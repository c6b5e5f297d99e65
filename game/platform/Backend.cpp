/*
 * Holds the process's single backend transport as a plain pointer, null until one is set.
 */
#include "game/platform/Backend.h"

namespace chroma {
namespace {
IBackendTransport*& Slot() {
  static IBackendTransport* t = nullptr;
  return t;
}
}  // namespace

IBackendTransport* Backend::Get() { return Slot(); }
void Backend::Set(IBackendTransport* transport) { Slot() = transport; }

}  // namespace chroma

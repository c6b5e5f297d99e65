/*
 * Keeps one process-wide transport pointer, null until set and not owned, and turns a failure kind
 * into its fixed name.
 */
#include "game/platform/Backend.h"

namespace chroma {
namespace {
IBackendTransport*& Slot() {
  static IBackendTransport* t = nullptr;
  return t;
}
}  // namespace

std::string_view TransportFailureName(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::None: return "None";
    case TransportFailure::NoAnswer: return "NoAnswer";
    case TransportFailure::Refused: return "Refused";
    case TransportFailure::TimedOut: return "TimedOut";
    case TransportFailure::Offline: return "Offline";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "NoAnswer";
}

IBackendTransport* Backend::Get() { return Slot(); }
void Backend::Set(IBackendTransport* transport) { Slot() = transport; }

}  // namespace chroma

/*
 * Routes each message through Write, which hands it to the sink, if one is set, and then prints it
 * to standard error unless quiet.
 */
#include "game/platform/Log.h"

#include <cstdio>

namespace chroma {
namespace {
// A function-local static is ready on first use, even during another file's static initialisation.
Debug::Sink& SinkSlot() {
  static Debug::Sink sink;
  return sink;
}
bool& QuietSlot() {
  static bool quiet = false;
  return quiet;
}
}  // namespace

void Debug::Log(std::string_view message) { Write(LogLevel::Info, message); }
void Debug::LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogLevel::Error, message); }

void Debug::Write(LogLevel level, std::string_view message) {
  if (SinkSlot()) SinkSlot()(level, message);
  if (QuietSlot()) return;
  const char* tag = level == LogLevel::Error ? "error" : level == LogLevel::Warning ? "warning" : "info";
  // The precision bounds the read, as a string_view need not end in a null.
  std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
}

void Debug::SetSink(Sink sink) { SinkSlot() = std::move(sink); }
void Debug::SetQuiet(bool quiet) { QuietSlot() = quiet; }

}  // namespace chroma

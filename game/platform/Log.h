#pragma once
// The platform's debug log: one line per message on standard error, with a
// level. Tests can capture the lines.
#include <functional>
#include <string>
#include <string_view>

namespace chroma {

enum class LogLevel { Info, Warning, Error };

class Debug {
 public:
  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  // Replaces the sink (nullptr restores standard error). Tests use it to read
  // what was logged.
  using Sink = std::function<void(LogLevel, std::string_view)>;
  static void SetSink(Sink sink);
  // Silences standard-error output (the sink still receives every line).
  static void SetQuiet(bool quiet);
};

}  // namespace chroma

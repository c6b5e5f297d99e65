#pragma once
// The analytics service: named events with optional named parameters. Logging
// never fails from the caller's point of view and never blocks on a network.
//
// Sinks: JsonLinesAnalytics (JsonLinesAnalytics.h) appends one JSON object per
// line to a file in the data folder; CompositeAnalytics (CompositeAnalytics.h)
// forwards every event to several sinks (the JSON-lines file plus the backend
// uploader); the headless MemoryAnalytics records them for tests. Game code
// uses the static front Analytics.
#include <chrono>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace chroma {

using AnalyticsValue = std::variant<int, double, std::string>;

struct AnalyticsParameter {
  std::string name;
  AnalyticsValue value;
  bool operator==(const AnalyticsParameter&) const = default;
};

struct AnalyticsEvent {
  std::string name;
  std::vector<AnalyticsParameter> parameters;
  std::chrono::system_clock::time_point time;
};

class IAnalyticsService {
 public:
  virtual ~IAnalyticsService() = default;

  void LogEvent(std::string_view name) { Record(name, {}); }
  void LogEvent(std::string_view name, std::string_view parameterName, int value) {
    AnalyticsParameter p{std::string(parameterName), value};
    Record(name, std::span<const AnalyticsParameter>(&p, 1));
  }
  void LogEvent(std::string_view name, std::span<const AnalyticsParameter> parameters) { Record(name, parameters); }
  void LogEvent(std::string_view name, std::initializer_list<AnalyticsParameter> parameters) {
    Record(name, std::span<const AnalyticsParameter>(parameters.begin(), parameters.size()));
  }

 protected:
  virtual void Record(std::string_view name, std::span<const AnalyticsParameter> parameters) = 0;
};

using AnalyticsClock = std::function<std::chrono::system_clock::time_point()>;
// The clock's reading; the system clock's when none is given.
std::chrono::system_clock::time_point ReadClock(const AnalyticsClock& clock);

// ISO 8601 UTC with milliseconds: "2026-12-22T20:31:11.123Z".
std::string FormatIsoUtc(std::chrono::system_clock::time_point time);

// The static front. The service is not owned; with none set, events are
// dropped.
class Analytics {
 public:
  static void Set(IAnalyticsService* service);
  static IAnalyticsService& Get();
};

}  // namespace chroma

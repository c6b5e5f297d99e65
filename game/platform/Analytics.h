#pragma once
// The analytics service: named events with optional named parameters. Logging
// never fails from the caller's point of view and never blocks on a network.
//
// Sinks: MemoryAnalytics records events (tests read them); JsonLinesAnalytics
// appends one JSON object per line to a file in the data folder;
// CompositeAnalytics forwards every event to several sinks (the JSON-lines
// file plus the backend uploader). Game code uses the static front Analytics.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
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

class MemoryAnalytics final : public IAnalyticsService {
 public:
  // Keeps the newest `capacity` events (0: all of them).
  explicit MemoryAnalytics(size_t capacity = 0, AnalyticsClock clock = {});

  const std::deque<AnalyticsEvent>& Events() const { return events_; }
  std::vector<std::string> Names() const;
  size_t Count(std::string_view name) const;
  void Clear() { events_.clear(); }

 protected:
  void Record(std::string_view name, std::span<const AnalyticsParameter> parameters) override;

 private:
  size_t capacity_;
  AnalyticsClock clock_;
  std::deque<AnalyticsEvent> events_;
};

// One line per event: {"time":"2026-12-22T20:31:11.123Z","event":"open_shop",
// "params":{"MissionIndex":3}}. The file is opened for appending on the first
// event and flushed after every line. When it cannot be opened or written,
// the failure is logged once and the events are dropped (opening is tried
// again on later events). When the file grows past `maxBytes` it is renamed
// to "<file>.1" (replacing an older one) and a new file is started, so the
// log never takes more than about twice that on disk.
class JsonLinesAnalytics final : public IAnalyticsService {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";  // in the data folder
  static constexpr uintmax_t kDefaultMaxBytes = 8u << 20;

  explicit JsonLinesAnalytics(std::filesystem::path file, AnalyticsClock clock = {},
                              uintmax_t maxBytes = kDefaultMaxBytes);
  ~JsonLinesAnalytics() override;
  JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
  JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // The line an event is written as (without the line feed).
  static std::string FormatLine(std::string_view name, std::span<const AnalyticsParameter> parameters,
                                std::chrono::system_clock::time_point time);

 protected:
  void Record(std::string_view name, std::span<const AnalyticsParameter> parameters) override;

 private:
  std::filesystem::path path_;
  AnalyticsClock clock_;
  uintmax_t maxBytes_;
  uintmax_t size_ = 0;
  std::FILE* file_ = nullptr;
  bool reportedFailure_ = false;
};

// Forwards each event to every sink, in order. Sinks are not owned.
class CompositeAnalytics final : public IAnalyticsService {
 public:
  CompositeAnalytics() = default;
  explicit CompositeAnalytics(std::vector<IAnalyticsService*> sinks) : sinks_(std::move(sinks)) {}
  void Add(IAnalyticsService* sink);
  void Remove(IAnalyticsService* sink);

 protected:
  void Record(std::string_view name, std::span<const AnalyticsParameter> parameters) override;

 private:
  std::vector<IAnalyticsService*> sinks_;
};

// ISO 8601 UTC with milliseconds: "2026-12-22T20:31:11.123Z".
std::string FormatIsoUtc(std::chrono::system_clock::time_point time);

// The static front. The service is not owned; with none set, a process-wide
// MemoryAnalytics keeping the newest 1000 events serves.
class Analytics {
 public:
  static void Set(IAnalyticsService* service);
  static IAnalyticsService& Get();
};

}  // namespace chroma

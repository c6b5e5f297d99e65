#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "game/platform/Analytics.h"

namespace chroma {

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

}  // namespace chroma

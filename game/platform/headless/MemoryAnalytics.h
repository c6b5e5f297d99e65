#pragma once
// An analytics sink that keeps the events in memory, for tests to read and for
// headless runs, which keep no log.
#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/platform/Analytics.h"

namespace chroma {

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

}  // namespace chroma

/*
 * Appends each event with its clock reading to a deque and answers queries by scanning it, so
 * Names and Count see only events that are still kept.
 */
#include "game/platform/headless/MemoryAnalytics.h"

#include <algorithm>

namespace chroma {

MemoryAnalytics::MemoryAnalytics(size_t capacity, AnalyticsClock clock)
    : capacity_(capacity), clock_(std::move(clock)) {}

void MemoryAnalytics::Record(std::string_view name, std::span<const AnalyticsParameter> parameters) {
  events_.push_back(AnalyticsEvent{std::string(name), {parameters.begin(), parameters.end()}, ReadClock(clock_)});
  // One event arrives per call, so dropping one is enough to hold the limit.
  if (capacity_ != 0 && events_.size() > capacity_) events_.pop_front();
}

std::vector<std::string> MemoryAnalytics::Names() const {
  std::vector<std::string> names;
  names.reserve(events_.size());
  for (const auto& e : events_) names.push_back(e.name);
  return names;
}

size_t MemoryAnalytics::Count(std::string_view name) const {
  return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.name == name; }));
}

}  // namespace chroma

/*
 * Passes each analytics event to a list of sinks in their stored order.
 */
#include "game/platform/CompositeAnalytics.h"

#include <algorithm>

namespace chroma {

void CompositeAnalytics::Add(IAnalyticsService* sink) {
  // Null is ignored, and adding a sink again does not make it receive events twice.
  if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void CompositeAnalytics::Remove(IAnalyticsService* sink) { std::erase(sinks_, sink); }

void CompositeAnalytics::Record(std::string_view name, std::span<const AnalyticsParameter> parameters) {
  for (IAnalyticsService* sink : sinks_) sink->LogEvent(name, parameters);
}

}  // namespace chroma

#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "game/platform/Analytics.h"

namespace chroma {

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

}  // namespace chroma

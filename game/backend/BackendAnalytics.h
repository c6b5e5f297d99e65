#pragma once
// Analytics upload: events are queued and sent to the backend's analytics
// endpoint in batches (when the queue reaches batchSize, or on Flush). Events
// logged before sign-in wait for it; the queue is capped so a long offline
// session cannot grow it without end (the oldest events go first).
#include <cstddef>

#include "game/platform/Analytics.h"
#include "protocol/Records.h"

namespace chroma {

class BackendAnalytics final : public IAnalyticsService {
 public:
  explicit BackendAnalytics(size_t batchSize = 20, size_t maxQueued = 1000)
      : batchSize_(batchSize), maxQueued_(maxQueued) {}
  // Sends what is queued when signed in; otherwise keeps it.
  void Flush();
  size_t queued() const { return batch_.Events.size(); }

 protected:
  void Record(std::string_view name, std::span<const AnalyticsParameter> parameters) override;

 private:
  size_t batchSize_, maxQueued_;
  protocol::AnalyticsBatch batch_;
};

}  // namespace chroma

/*
 * Turns each logged event into a timestamped record with text parameters and hands the queue to
 * BackendClient once enough has gathered; while signed out Flush leaves the queue as it is, so
 * each further Record past the threshold tries again.
 */
#include "game/backend/BackendAnalytics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "game/backend/BackendClient.h"

namespace chroma {

namespace {
std::string JsonText(const AnalyticsValue& v) {
  if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    char buf[40];
    // 17 significant digits let any finite double be read back exactly: 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  return std::get<std::string>(v);
}
}  // namespace

void BackendAnalytics::Record(std::string_view name, std::span<const AnalyticsParameter> parameters) {
  protocol::AnalyticsEvent e;
  e.Name = std::string(name);
  e.Time = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  for (const auto& p : parameters) e.Params[p.name] = JsonText(p.value);
  batch_.Events.push_back(std::move(e));
  if (batch_.Events.size() > maxQueued_) batch_.Events.erase(batch_.Events.begin());
  if (batch_.Events.size() >= batchSize_) Flush();
}

void BackendAnalytics::Flush() {
  auto& client = BackendClient::Get();
  if (!client.signedIn() || batch_.Events.empty()) return;
  // What waited for sign-in may be more than one call carries: send it in
  // calls the server takes, oldest first.
  const size_t chunk = std::clamp<size_t>(batchSize_, 1, protocol::AnalyticsBatch::kMaxEvents);
  // With a chunk of 20, 50 queued events go as 20, 20 and 10; the lower clamp of 1 keeps this loop
  // advancing when batchSize_ is 0.
  for (size_t from = 0; from < batch_.Events.size(); from += chunk) {
    protocol::AnalyticsBatch call;
    const auto first = batch_.Events.begin() + static_cast<std::ptrdiff_t>(from);
    call.Events.assign(first, first + static_cast<std::ptrdiff_t>(std::min(chunk, batch_.Events.size() - from)));
    client.SendAnalytics(call);
  }
  batch_.Events.clear();
}

}  // namespace chroma

/*
 * Formats event times, reads a replaceable clock and holds the installed analytics service. Get
 * falls back to a service that drops events, so a caller gets a usable reference before Set and
 * after Set with null.
 */
#include "game/platform/Analytics.h"

#include <cstdio>

namespace chroma {

std::string FormatIsoUtc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, so the time of day stays non-negative: 1 ms
  // before the epoch gives 1969-12-31T23:59:59.999Z.
  auto millis = floor<milliseconds>(time);
  auto days = floor<std::chrono::days>(millis);
  year_month_day ymd{days};
  hh_mm_ss hms{millis - days};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
  return buffer;
}

std::chrono::system_clock::time_point ReadClock(const AnalyticsClock& clock) {
  return clock ? clock() : std::chrono::system_clock::now();
}

namespace {
// What serves while no service is installed: every event is dropped.
class NoAnalytics final : public IAnalyticsService {
 protected:
  void Record(std::string_view, std::span<const AnalyticsParameter>) override {}
};

IAnalyticsService*& ServiceSlot() {
  static IAnalyticsService* service = nullptr;
  return service;
}
}  // namespace

// The slot holds a bare pointer, so set null before destroying the service.
void Analytics::Set(IAnalyticsService* service) { ServiceSlot() = service; }

IAnalyticsService& Analytics::Get() {
  if (ServiceSlot()) return *ServiceSlot();
  static NoAnalytics none;
  return none;
}

}  // namespace chroma

#include "game/data/TimeManager.h"

#include <chrono>
#include <cmath>

#include "game/platform/Time.h"

namespace chroma {

void TimeManager::Awake() { KeepAsPersistentSingleton(); }

protocol::DateTime::duration TimeManager::RealElapsed() {
  // The engine's startup clock, read as a float like every other timer.
  const float seconds = Time::realtimeSinceStartup();
  return protocol::DateTime::duration(std::llround(static_cast<double>(seconds) * 1000.0));
}

void TimeManager::Init(protocol::DateTime time) { serverTime = time - RealElapsed(); }

protocol::DateTime TimeManager::currentTime() const { return serverTime + RealElapsed(); }

int64_t TimeManager::WholeDays(protocol::DateTime from, protocol::DateTime to) {
  using namespace std::chrono;
  const int64_t span = duration_cast<milliseconds>(to - from).count();
  return span / duration_cast<milliseconds>(hours(24)).count();  // truncates toward zero
}

}  // namespace chroma

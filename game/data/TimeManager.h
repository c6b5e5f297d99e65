#pragma once
// The server clock. At sign-in the backend's current time is handed to Init;
// from then on the clock advances with the engine's real-time clock (not the
// game's time scale, not the device's wall clock). Every reward, mission and
// countdown rule compares this clock with times the server wrote.
//
// One copy for the whole process: the first TimeManager is kept across scene
// loads, later copies remove themselves.
#include <cstdint>

#include "game/framework/Singleton.h"
#include "protocol/DateTime.h"

namespace chroma {

class TimeManager : public MonoSingleton<TimeManager> {
 public:
  void Awake() override;

  // serverTime := time minus the real seconds since start.
  void Init(protocol::DateTime time);
  // serverTime plus the real seconds since start.
  protocol::DateTime currentTime() const;

  // Whole days from `from` to `to`: the day count of to - from, truncated
  // toward zero (23 h 59 min is 0, 24 h is 1, -25 h is -1).
  static int64_t WholeDays(protocol::DateTime from, protocol::DateTime to);

 private:
  static protocol::DateTime::duration RealElapsed();
  protocol::DateTime serverTime = protocol::EarliestDateTime();
};

}  // namespace chroma

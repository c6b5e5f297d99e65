// The backend's time source. Tests drive a ManualClock; the server uses the
// system clock.
#pragma once

#include <atomic>

#include "protocol/DateTime.h"

namespace chroma::server {

using protocol::DateTime;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  DateTime Now() const override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(DateTime start) : ms_(start.time_since_epoch().count()) {}
  DateTime Now() const override { return DateTime{std::chrono::milliseconds{ms_.load()}}; }
  void Set(DateTime t) { ms_ = t.time_since_epoch().count(); }
  void Advance(std::chrono::milliseconds d) { ms_ += d.count(); }

 private:
  std::atomic<long long> ms_;
};

}  // namespace chroma::server

/*
 * Counts requests twice under one mutex: in a ring of one-second buckets, and in a map by epoch
 * minute that waits to be handed over. Record feeds both. The live figures are scanned from the
 * ring, while handing over or giving back touches the map alone and so leaves them unchanged.
 */
#include "server/console/LiveCounters.h"

#include <algorithm>
#include <utility>

namespace chroma::server::console {

int64_t LiveCounters::SecondOf(protocol::DateTime t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

void LiveCounters::Record(protocol::DateTime now, int status, bool signIn) {
  int64_t second = SecondOf(now);
  std::lock_guard lock(mutex_);
  auto& b = buckets_[static_cast<size_t>(second % kSeconds)];
  // Seconds 5 and 3605 share bucket 5; a different stamp means the counts belong to another hour,
  // so the bucket starts again from zero.
  if (b.second != second) b = Bucket{second, {}};
  ++b.totals.requests;
  if (status >= 500) ++b.totals.errors;
  if (status >= 400 && status < 500) ++b.totals.refusals;
  if (signIn) ++b.totals.signIns;
  auto& m = unshared_[second / 60];
  ++m.requests;
  if (status >= 500) ++m.errors;
  if (status >= 400 && status < 500) ++m.refusals;
  if (signIn) ++m.signIns;
}

std::map<int64_t, CounterTotals> LiveCounters::Unshared() const {
  std::lock_guard lock(mutex_);
  return unshared_;
}

std::map<int64_t, CounterTotals> LiveCounters::TakeUnshared() {
  std::lock_guard lock(mutex_);
  return std::exchange(unshared_, {});
}

// Adds rather than assigns, because Record may have opened the same minute again since
// TakeUnshared emptied the map.
void LiveCounters::GiveBack(const std::map<int64_t, CounterTotals>& counts) {
  std::lock_guard lock(mutex_);
  for (const auto& [minute, t] : counts) {
    auto& m = unshared_[minute];
    m.requests += t.requests;
    m.errors += t.errors;
    m.refusals += t.refusals;
    m.signIns += t.signIns;
  }
}

// The caller holds mutex_, which is not recursive, so this must not lock it.
CounterTotals LiveCounters::Sum(int64_t from, int64_t to) const {
  CounterTotals out;
  for (const auto& b : buckets_) {
    if (b.second < from || b.second > to) continue;
    out.requests += b.totals.requests;
    out.errors += b.totals.errors;
    out.refusals += b.totals.refusals;
    out.signIns += b.totals.signIns;
  }
  return out;
}

CounterTotals LiveCounters::Last(protocol::DateTime now, int seconds) const {
  int64_t to = SecondOf(now);
  seconds = std::clamp(seconds, 1, kSeconds);
  std::lock_guard lock(mutex_);
  // Both ends count: 10 seconds up to second 100 are 91 to 100.
  return Sum(to - seconds + 1, to);
}

std::vector<CounterTotals> LiveCounters::PerMinute(protocol::DateTime now, int minutes) const {
  minutes = std::clamp(minutes, 1, kSeconds / 60);
  int64_t to = SecondOf(now);
  std::vector<CounterTotals> out(static_cast<size_t>(minutes));
  std::lock_guard lock(mutex_);
  for (const auto& b : buckets_) {
    if (b.second < 0 || b.second > to) continue;
    // Minutes run back from now, not by the clock: a bucket 59 seconds old has age 0 and goes
    // last, one 60 seconds old has age 1.
    int64_t age = (to - b.second) / 60;
    if (age >= minutes) continue;
    auto& m = out[static_cast<size_t>(minutes - 1 - age)];
    m.requests += b.totals.requests;
    m.errors += b.totals.errors;
    m.refusals += b.totals.refusals;
    m.signIns += b.totals.signIns;
  }
  return out;
}

}  // namespace chroma::server::console

/*
 * Keeps failure counts in one map under one mutex, with a key prefix so that a name and an address
 * of the same text stay apart. Wait changes nothing; the caller must report the outcome through
 * Failed or Succeeded for later waits to follow.
 */
#include "server/console/SignInThrottle.h"

#include <algorithm>

namespace chroma::server::console {

namespace {

using namespace std::chrono;

constexpr auto kFade = hours(1);
constexpr size_t kMaxEntries = 100000;

std::string NameKey(std::string_view name) { return "n:" + std::string(name); }
std::string AddressKey(std::string_view address) { return "a:" + std::string(address); }

}  // namespace

// The caller must hold the mutex.
milliseconds SignInThrottle::WaitOf(const std::string& key, protocol::DateTime now) const {
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.failures < free_ + 1) return milliseconds(0);
  // With 3 free failures, the 4th gives 1 s, the 5th 2 s and the 6th 4 s. The cap of 30 keeps the
  // shift in range before maxDelay_ applies.
  int doublings = std::min(it->second.failures - free_ - 1, 30);
  milliseconds delay = std::min<milliseconds>(seconds(int64_t{1} << doublings), maxDelay_);
  auto ready = it->second.last + delay;
  return ready > now ? duration_cast<milliseconds>(ready - now) : milliseconds(0);
}

milliseconds SignInThrottle::Wait(std::string_view name, std::string_view address, protocol::DateTime now) {
  std::lock_guard lock(mutex_);
  return std::max(WaitOf(NameKey(name), now), WaitOf(AddressKey(address), now));
}

void SignInThrottle::Failed(std::string_view name, std::string_view address, protocol::DateTime now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() >= kMaxEntries) Forget(now);
  for (const auto& key : {NameKey(name), AddressKey(address)}) {
    auto& e = entries_[key];
    if (e.failures > 0 && now - e.last >= kFade) e.failures = 0;
    ++e.failures;
    e.last = now;
  }
}

void SignInThrottle::Succeeded(std::string_view name) {
  std::lock_guard lock(mutex_);
  entries_.erase(NameKey(name));
}

void SignInThrottle::Forget(protocol::DateTime now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->second.last >= kFade) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace chroma::server::console

/*
 * Counts failed sign-ins per key and turns the count into a wait. A caller asks Wait first, tries
 * the password only at zero, then reports Failed or Succeeded with the same keys. One mutex guards
 * the table; KeysOf, WaitOf and Forget take no lock themselves, and the public methods call them
 * with it held.
 */
#include "server/console/SignInThrottle.h"

#include <algorithm>
#include <vector>

namespace chroma::server::console {

namespace {

using namespace std::chrono;

constexpr auto kFade = hours(1);
constexpr size_t kMaxEntries = 100000;

}  // namespace

std::vector<SignInThrottle::Key> SignInThrottle::KeysOf(const SignInKeys& k) const {
  if (k.device) return {{"d:" + *k.device, settings_.freePerDevice}};
  return {{"n:" + k.name, settings_.freePerName},
          {"na:" + k.name + "\n" + k.address, settings_.freePerNameAndAddress},
          {"a:" + k.address, settings_.freePerAddress}};
}

milliseconds SignInThrottle::WaitOf(const Key& key, protocol::DateTime now) const {
  auto it = entries_.find(key.id);
  if (it == entries_.end() || it->second.failures < key.free + 1) return milliseconds(0);
  if (now - it->second.last >= kFade) return milliseconds(0);
  // With 3 free, the 4th failure gives 1 s, the 5th 2 s, the 12th 256 s; the 13th would give 512 s
  // and is cut to maxDelay, 300 s by default. The bound of 30 keeps the shift in range however
  // high the count goes.
  int doublings = std::min(it->second.failures - key.free - 1, 30);
  milliseconds delay = std::min<milliseconds>(seconds(int64_t{1} << doublings), settings_.maxDelay);
  auto ready = it->second.last + delay;
  return ready > now ? duration_cast<milliseconds>(ready - now) : milliseconds(0);
}

milliseconds SignInThrottle::Wait(const SignInKeys& keys, protocol::DateTime now) {
  std::lock_guard lock(mutex_);
  milliseconds wait(0);
  for (const auto& key : KeysOf(keys)) wait = std::max(wait, WaitOf(key, now));
  return wait;
}

void SignInThrottle::Failed(const SignInKeys& keys, protocol::DateTime now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() >= kMaxEntries) Forget(now);
  for (const auto& key : KeysOf(keys)) {
    auto& e = entries_[key.id];
    // A faded count starts again from zero, so this failure is the first of a new run.
    if (e.failures > 0 && now - e.last >= kFade) e.failures = 0;
    ++e.failures;
    e.last = now;
  }
}

void SignInThrottle::Succeeded(const SignInKeys& keys) {
  std::lock_guard lock(mutex_);
  for (const auto& key : KeysOf(keys))
    if (key.id.rfind("d:", 0) == 0 || key.id.rfind("na:", 0) == 0) entries_.erase(key.id);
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

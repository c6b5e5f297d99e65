/*
 * Spreads out retries of conflicting writes with random sleeps, and classifies descriptor
 * exhaustion and unavailability reasons.
 */
#include "server/store/Store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

namespace chroma::server::store {

void PauseAfterConflict(int tries) {
  // One generator per thread, so concurrent writers draw without a lock.
  thread_local std::minstd_rand random{std::random_device{}()};
  // The third try, for example, sleeps between 0 and 8000 microseconds.
  int ceiling = 1 << std::clamp(tries, 1, 6);  // 2 .. 64 ms
  std::uniform_int_distribution<int> pick(0, ceiling * 1000);
  std::this_thread::sleep_for(std::chrono::microseconds(pick(random)));
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

std::string_view ToString(StoreUnavailable::Why why) {
  switch (why) {
    case StoreUnavailable::Why::Timeout: return "timeout";
    case StoreUnavailable::Why::Unreachable: return "unreachable";
    case StoreUnavailable::Why::Full: return "full";
    case StoreUnavailable::Why::ReadOnly: return "read-only";
  }
  // Reached only by a value outside the enumerators.
  return "unreachable";
}

}  // namespace chroma::server::store

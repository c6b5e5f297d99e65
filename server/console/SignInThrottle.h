// Slows down guessing of operator passwords: failed sign-ins are counted per
// operator name and per client address. The first few of each are free;
// after them every try must wait twice as long as the one before, up to a
// longest delay. A sign-in is let through only when neither its name nor its
// address must wait. A success clears its name; an address's count fades an
// hour after its last failure. Counts live in this process only.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "protocol/DateTime.h"

namespace chroma::server::console {

class SignInThrottle {
 public:
  SignInThrottle(int freeFailures, std::chrono::seconds maxDelay) : free_(freeFailures), maxDelay_(maxDelay) {}

  // Zero when a sign-in may be tried now, else how long until it may.
  std::chrono::milliseconds Wait(std::string_view name, std::string_view address, protocol::DateTime now);
  void Failed(std::string_view name, std::string_view address, protocol::DateTime now);
  void Succeeded(std::string_view name);

 private:
  struct Entry {
    int failures = 0;
    protocol::DateTime last{};
  };
  std::chrono::milliseconds WaitOf(const std::string& key, protocol::DateTime now) const;
  void Forget(protocol::DateTime now);

  const int free_;
  const std::chrono::seconds maxDelay_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;  // "n:" + name, "a:" + address
};

}  // namespace chroma::server::console

// Slows down guessing of operator passwords without letting the guesser
// lock the operator out.
//
// Operators often share one address (everyone comes through the same
// tunnel, from 127.0.0.1), so counting failures per address alone lets an
// attacker's failures shut the real operator out. Failures are counted
// instead per key of a sign-in:
// - from a known device (one that signed in as this operator before: its
//   device cookie, see Console.h), only that device's own failures count;
//   what anyone else does under the name does not slow it;
// - from anywhere else, the name's failures, the name's failures from this
//   address, and (with many more free) the address's failures of any name.
// The first failures of a key are free; after them every try must wait
// twice as long as the one before, up to a longest delay. A sign-in is let
// through only when none of its keys must wait. A success clears the keys it
// was tried under but the name's and the address's, which an attacker's
// failures elsewhere may have raised; a count fades an hour after its last
// failure. Counts live in this process only, in a bounded table.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/DateTime.h"

namespace chroma::server::console {

struct ThrottleSettings {
  int freePerDevice = 3;
  int freePerNameAndAddress = 3;
  int freePerName = 10;
  int freePerAddress = 30;
  std::chrono::seconds maxDelay{300};
};

// What one sign-in is counted under: the name tried, the client's address,
// and the known device it came from (the hash of its cookie's token), if any.
struct SignInKeys {
  std::string name;
  std::string address;
  std::optional<std::string> device;
};

class SignInThrottle {
 public:
  explicit SignInThrottle(ThrottleSettings settings) : settings_(settings) {}

  // Zero when a sign-in may be tried now, else how long until it may.
  std::chrono::milliseconds Wait(const SignInKeys& keys, protocol::DateTime now);
  void Failed(const SignInKeys& keys, protocol::DateTime now);
  void Succeeded(const SignInKeys& keys);

 private:
  struct Key {
    std::string id;
    int free;
  };
  struct Entry {
    int failures = 0;
    protocol::DateTime last{};
  };
  std::vector<Key> KeysOf(const SignInKeys& keys) const;
  std::chrono::milliseconds WaitOf(const Key& key, protocol::DateTime now) const;
  void Forget(protocol::DateTime now);

  const ThrottleSettings settings_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace chroma::server::console

// Settings of the operator console, the second listener of chroma-server
// ([console] in chroma-server.toml).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace chroma::server {

struct ConsoleSettings {
  bool enabled = true;
  std::string address = "127.0.0.1";  // loopback only unless set otherwise
  uint16_t port = 8081;               // 0: any free port
  int threads = 2;
  size_t maxConnections = 64;  // held at once by the console's listener
  std::chrono::seconds sessionLifetime{std::chrono::hours{8}};
  // Adds Secure to the session cookie: set it when operators reach the
  // console over TLS (a TLS-terminating proxy in front of it).
  bool secureCookie = false;
  // Argon2id cost of new operator passwords (libsodium's units: passes and
  // KiB of memory); a stored hash keeps the cost it was made with.
  uint64_t passwordOpsLimit = 2;
  uint64_t passwordMemLimitKib = 64 * 1024;
  // Failed sign-ins (SignInThrottle.h): this many are free per name and
  // address, and per known device; more per name, and many more per
  // address; then each waits twice as long as the one before, up to the
  // longest delay.
  int signInFreeFailures = 3;
  int signInFreeFailuresPerName = 10;
  int signInFreeFailuresPerAddress = 30;
  std::chrono::seconds signInMaxDelay{300};
  // A browser that signed in as an operator is known for this long (its
  // device cookie): others' failures under the name do not slow it.
  std::chrono::seconds deviceLifetime{std::chrono::hours{24 * 90}};
  // Password checks at once, and sign-ins waiting for one (each at most the
  // wait); past them a sign-in is answered 503 ServerBusy. Known devices
  // have one more check of their own, with a queue as long.
  int passwordChecks = 2;
  int passwordCheckQueue = 8;
  std::chrono::seconds passwordCheckWait{10};
  // A grant or take of more than this many coins or tickets must carry
  // "Confirmed": true, which the console's page sends only after the
  // operator has confirmed the player and the amount.
  int64_t confirmAbove = 1000;
};

}  // namespace chroma::server

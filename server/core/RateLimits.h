// Rate limits of the game's doors: a token bucket per class and key (a
// client address for the doors before a session, an account for the rest).
// A bucket holds up to `burst` tokens and gains `perHour` tokens an hour;
// each request takes one (an analytics batch one per event), and one that
// finds too few is refused with the time until there are enough (answered
// 429 RateLimited with Retry-After).
//
// Memory stays bounded: a bucket that has filled up again is the same as no
// bucket and is forgotten when the table of a class reaches maxTracked;
// when every tracked key is still limited, a new key is refused until some
// bucket fills (an attack from that many keys at once meets the limit
// as a whole). The counts live in this process: with several processes
// behind one address, each counts its own share.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace chroma::server {

enum class LimitClass {
  SignIn,      // per address: the sign-ins, and requests whose session token is unknown
  NewAccount,  // per address: accounts made by a sign-in
  Scripts,     // per account: "/v1/scripts/run"
  Analytics,   // per account: analytics events (a batch takes one token per event)
  Export,      // per account: "/v1/account/export"
  Account,     // per account: every other route of a session
};
inline constexpr size_t kLimitClasses = 6;
// "sign_in", "new_accounts", ...: the class in settings and in /metrics.
std::string_view LimitClassName(LimitClass c);

struct RateLimit {
  int64_t perHour = 0;  // 0: no limit
  int64_t burst = 1;
};

// The defaults are far above what a person reaches through the game
// (docs/api.md, "Rate limits", derives each one).
struct LimitSettings {
  RateLimit signIn{3600, 60};
  RateLimit newAccounts{60, 30};
  RateLimit scripts{7200, 60};
  RateLimit analytics{3600, 500};
  RateLimit exports{6, 3};
  RateLimit account{3600, 60};
  size_t maxTracked = 100000;  // keys per class

  const RateLimit& Of(LimitClass c) const;
  RateLimit& Of(LimitClass c);
  // Every class without a limit.
  static LimitSettings Off();
};

class RateLimiter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Now = std::function<TimePoint()>;

  // now: the clock the buckets fill by (the steady clock unless a test sets one).
  explicit RateLimiter(LimitSettings settings, Now now = {});

  // Takes `cost` tokens of the key's bucket (at most its burst): zero when
  // the request may go on, else how long until it may (whole seconds, at
  // least one). An empty key (no address known: the embedded game) is
  // never limited.
  std::chrono::seconds Take(LimitClass c, std::string_view key, int64_t cost = 1);

  // Requests refused per class since start.
  uint64_t refused(LimitClass c) const { return refused_[static_cast<size_t>(c)].load(); }
  size_t tracked(LimitClass c);
  const LimitSettings& settings() const { return settings_; }

 private:
  struct Bucket {
    double tokens = 0;
    TimePoint at{};
  };
  struct Table {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };
  void ForgetFull(Table& table, const RateLimit& limit, TimePoint now);

  LimitSettings settings_;
  Now now_;
  std::array<Table, kLimitClasses> tables_;
  std::array<std::atomic<uint64_t>, kLimitClasses> refused_{};
};

// The key of a client address for the per-address classes: an IPv4
// address as it is, an IPv6 address by its /64 network (one subscriber
// holds a whole /64), an IPv4-mapped IPv6 address as the IPv4 one.
std::string AddressKey(std::string_view address);

}  // namespace chroma::server

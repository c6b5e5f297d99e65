/*
 * Limits requests with token buckets, one table per limit class and one bucket per key in it. Take
 * refills a bucket for the time passed since its last use, then either takes the cost or answers
 * how long to wait. Each table has its own mutex, so classes do not hold each other up. AddressKey
 * turns a client address into text that can serve as such a key.
 */
#include "server/core/RateLimits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chroma::server {

std::string_view LimitClassName(LimitClass c) {
  switch (c) {
    case LimitClass::SignIn: return "sign_in";
    case LimitClass::NewAccount: return "new_accounts";
    case LimitClass::Scripts: return "scripts";
    case LimitClass::Analytics: return "analytics";
    case LimitClass::Export: return "exports";
    case LimitClass::Account: return "account";
  }
  return "account";
}

const RateLimit& LimitSettings::Of(LimitClass c) const {
  switch (c) {
    case LimitClass::SignIn: return signIn;
    case LimitClass::NewAccount: return newAccounts;
    case LimitClass::Scripts: return scripts;
    case LimitClass::Analytics: return analytics;
    case LimitClass::Export: return exports;
    case LimitClass::Account: return account;
  }
  return account;
}

RateLimit& LimitSettings::Of(LimitClass c) {
  return const_cast<RateLimit&>(static_cast<const LimitSettings&>(*this).Of(c));
}

LimitSettings LimitSettings::Off() {
  LimitSettings s;
  // Zero per hour switches a class off, since Take lets everything through then. The loop needs
  // the enum values to run from 0 without gaps.
  for (size_t i = 0; i < kLimitClasses; ++i) s.Of(static_cast<LimitClass>(i)).perHour = 0;
  return s;
}

RateLimiter::RateLimiter(LimitSettings settings, Now now) : settings_(settings), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
}

namespace {

double PerSecond(const RateLimit& limit) { return static_cast<double>(limit.perHour) / 3600.0; }

// Tokens grow with time up to the burst; a clock reading before the last use adds nothing. At 60
// per hour and a burst of 10, 2 tokens become 4 after 120 s.
double Refilled(double tokens, RateLimiter::TimePoint at, RateLimiter::TimePoint now, const RateLimit& limit) {
  double elapsed = std::chrono::duration<double>(now - at).count();
  return std::min(static_cast<double>(limit.burst), tokens + std::max(0.0, elapsed) * PerSecond(limit));
}

}  // namespace

// A bucket that has refilled completely equals the one a new key would get, so dropping it loses
// nothing.
void RateLimiter::ForgetFull(Table& table, const RateLimit& limit, TimePoint now) {
  for (auto it = table.buckets.begin(); it != table.buckets.end();) {
    if (Refilled(it->second.tokens, it->second.at, now, limit) >= static_cast<double>(limit.burst)) {
      it = table.buckets.erase(it);
    } else {
      ++it;
    }
  }
}

// Zero means allowed and charged; anything else is the wait before another try, and a refusal
// takes no tokens.
std::chrono::seconds RateLimiter::Take(LimitClass c, std::string_view key, int64_t cost) {
  const RateLimit& limit = settings_.Of(c);
  if (limit.perHour <= 0 || key.empty()) return std::chrono::seconds(0);
  // More than a full bucket could never be had: a full bucket will do.
  const double need = static_cast<double>(std::clamp<int64_t>(cost, 1, std::max<int64_t>(1, limit.burst)));
  const size_t index = static_cast<size_t>(c);
  Table& table = tables_[index];
  const TimePoint now = now_();
  std::lock_guard lock(table.mutex);
  auto it = table.buckets.find(std::string(key));
  if (it == table.buckets.end()) {
    if (table.buckets.size() >= settings_.maxTracked) ForgetFull(table, limit, now);
    // Still no room after the sweep: new keys are refused, while keys already tracked go on as
    // before.
    if (table.buckets.size() >= settings_.maxTracked) {
      ++refused_[index];
      return std::chrono::seconds(1);
    }
    it = table.buckets.emplace(std::string(key), Bucket{static_cast<double>(std::max<int64_t>(1, limit.burst)), now})
             .first;
  }
  Bucket& b = it->second;
  b.tokens = Refilled(b.tokens, b.at, now, limit);
  b.at = now;
  if (b.tokens >= need) {
    b.tokens -= need;
    return std::chrono::seconds(0);
  }
  ++refused_[index];
  // Lacking 3 tokens at 60 per hour gives 180 s. Fractions round up and the least is 1, because 0
  // would read as allowed.
  double wait = (need - b.tokens) / PerSecond(limit);
  return std::chrono::seconds(std::max<int64_t>(1, static_cast<int64_t>(std::ceil(wait))));
}

size_t RateLimiter::tracked(LimitClass c) {
  Table& table = tables_[static_cast<size_t>(c)];
  std::lock_guard lock(table.mutex);
  return table.buckets.size();
}

std::string AddressKey(std::string_view address) {
  std::string text(address);
  in6_addr v6{};
  // Text that does not parse as IPv6, plain IPv4 included, is its own key.
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char out[INET6_ADDRSTRLEN] = {};
  // An IPv4 address in IPv6 form gets the same key as its dotted form.
  if (std::memcmp(v6.s6_addr, kMapped, sizeof kMapped) == 0) {
    in_addr v4{};
    std::memcpy(&v4, v6.s6_addr + 12, 4);
    inet_ntop(AF_INET, &v4, out, sizeof out);
    return out;
  }
  // Only the first 64 bits count, so all hosts of one /64 network share a bucket.
  std::memset(v6.s6_addr + 8, 0, 8);
  inet_ntop(AF_INET6, &v6, out, sizeof out);
  return std::string(out) + "/64";
}

}  // namespace chroma::server

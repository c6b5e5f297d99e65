// Errors of the backend core, with the stable numeric codes clients see.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "protocol/Contract.h"

namespace chroma::server {

// The codes and their names are the wire contract's.
using ErrorCode = protocol::ErrorCode;
using protocol::ErrorName;

struct Error {
  ErrorCode code = ErrorCode::Internal;
  std::string message;
  // When a try later may succeed: how long to wait first (Retry-After).
  std::chrono::seconds retryAfter{0};
  // A refused payout: the account's balances as they stand, for the game
  // to show instead of its own.
  std::optional<int32_t> coin = std::nullopt;
  std::optional<int32_t> feverTicket = std::nullopt;
};

// A value or an Error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Done {};

inline Error MakeError(ErrorCode code, std::string message) { return Error{code, std::move(message)}; }

// The server has no room for the request now (no descriptor, no store
// connection): ServerBusy, to be tried again in a second.
inline Error ServerBusyError() {
  return Error{ErrorCode::ServerBusy, "the server is busy; try again shortly", std::chrono::seconds(1)};
}

// A request over a rate limit: RateLimited, to be tried again after `wait`.
inline Error RateLimitedError(std::chrono::seconds wait, std::string_view what) {
  return Error{ErrorCode::RateLimited,
               "too many " + std::string(what) + ": try again in " + std::to_string(wait.count()) + " s", wait};
}

}  // namespace chroma::server

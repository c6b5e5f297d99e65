// Errors of the backend core, with the stable numeric codes clients see.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace chroma::server {

enum class ErrorCode : int {
  Internal = 1000,
  InvalidJson = 1001,
  InvalidArgument = 1002,
  NotAuthenticated = 1003,
  SessionExpired = 1004,
  RouteNotFound = 1005,
  MethodNotAllowed = 1006,
  BodyTooLarge = 1007,
  UnknownScript = 1008,
  AccountNotFound = 1010,
  GoogleNotConfigured = 1011,
  GoogleAuthFailed = 1012,
  GoogleAlreadyLinked = 1013,
  ItemNotFound = 1020,
  PriceMismatch = 1021,
  InsufficientFunds = 1022,
  ItemAlreadyOwned = 1023,
  UnknownCurrency = 1024,
  UnknownStatistic = 1030,
  NameNotAvailable = 1058,
  InvalidDisplayName = 1059,
};

// "InsufficientFunds" for ErrorCode::InsufficientFunds.
std::string_view ErrorName(ErrorCode code);

struct Error {
  ErrorCode code = ErrorCode::Internal;
  std::string message;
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

}  // namespace chroma::server

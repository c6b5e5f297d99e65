// Errors of the backend core, with the stable numeric codes clients see.
#pragma once

#include <string>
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

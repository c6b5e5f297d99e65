/*
 * Maps each error code to its fixed text name. The switch has no default, so a compiler that
 * checks enum switches can point out a code added without a name here.
 */
#include "server/core/Error.h"

namespace chroma::server {

std::string_view ErrorName(ErrorCode code) {
  switch (code) {
    case ErrorCode::Internal: return "Internal";
    case ErrorCode::InvalidJson: return "InvalidJson";
    case ErrorCode::InvalidArgument: return "InvalidArgument";
    case ErrorCode::NotAuthenticated: return "NotAuthenticated";
    case ErrorCode::SessionExpired: return "SessionExpired";
    case ErrorCode::RouteNotFound: return "RouteNotFound";
    case ErrorCode::MethodNotAllowed: return "MethodNotAllowed";
    case ErrorCode::BodyTooLarge: return "BodyTooLarge";
    case ErrorCode::UnknownScript: return "UnknownScript";
    case ErrorCode::AccountNotFound: return "AccountNotFound";
    case ErrorCode::GoogleNotConfigured: return "GoogleNotConfigured";
    case ErrorCode::GoogleAuthFailed: return "GoogleAuthFailed";
    case ErrorCode::GoogleAlreadyLinked: return "GoogleAlreadyLinked";
    case ErrorCode::ItemNotFound: return "ItemNotFound";
    case ErrorCode::PriceMismatch: return "PriceMismatch";
    case ErrorCode::InsufficientFunds: return "InsufficientFunds";
    case ErrorCode::ItemAlreadyOwned: return "ItemAlreadyOwned";
    case ErrorCode::UnknownCurrency: return "UnknownCurrency";
    case ErrorCode::UnknownStatistic: return "UnknownStatistic";
    case ErrorCode::NameNotAvailable: return "NameNotAvailable";
    case ErrorCode::InvalidDisplayName: return "InvalidDisplayName";
  }
  // Reached only by a number outside the listed codes, for example one cast from an integer; it
  // then reads as Internal instead of running off the end of the function.
  return "Internal";
}

}  // namespace chroma::server

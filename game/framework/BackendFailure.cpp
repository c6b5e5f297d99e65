#include "game/framework/BackendFailure.h"

#include "protocol/Contract.h"

namespace chroma {

namespace {

using protocol::ErrorCode;

constexpr BackendFailureText kServerError{"name_error_server", true};
constexpr BackendFailureText kRequestRefused{"name_error_request", false};
constexpr BackendFailureText kBadReply{"name_error_bad_reply", true};

BackendFailureText OfTransport(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::None:
    case TransportFailure::NoAnswer: return {"name_error_no_answer", true};
    case TransportFailure::Refused: return {"name_error_refused", true};
    case TransportFailure::TimedOut: return {"name_error_timed_out", true};
    case TransportFailure::Offline: return {"name_error_offline", true};
  }
  return {"name_error_no_answer", true};
}

// Every code of the contract has its row: a code added there without one
// here is a compiler warning (-Wswitch).
BackendFailureText OfCode(ErrorCode code) {
  switch (code) {
    case ErrorCode::AdTicketUsed: return {"name_ad_used", false};
    case ErrorCode::AdTicketsExhausted: return {"name_ad_limit", false};
    case ErrorCode::AdTicketRequired:
    case ErrorCode::AdTicketUnknown:
    case ErrorCode::AdTicketForeign:
    case ErrorCode::AdTooEarly:
    case ErrorCode::AdPlacementMismatch:
    case ErrorCode::AdSignatureInvalid:
    case ErrorCode::AdViewIncomplete: return {"name_ad_not_seen", false};
    case ErrorCode::Internal: return kServerError;
    case ErrorCode::ServerBusy:
    case ErrorCode::StoreUnavailable:
    case ErrorCode::RanksUnavailable: return {"name_error_busy", true};
    // A wait too long to be waited out for the player (BackendClient waits
    // out a short Retry-After itself).
    case ErrorCode::RateLimited: return {"name_rate_limited", true};
    case ErrorCode::NotAuthenticated:
    case ErrorCode::SessionExpired: return {"name_error_session", false};
    case ErrorCode::AccountNotFound: return {"name_error_account_not_found", false};
    case ErrorCode::AccountBanned: return {"name_error_banned", false};
    case ErrorCode::GoogleNotConfigured:
    case ErrorCode::GoogleAuthFailed: return {"name_google_login_fail", false};
    case ErrorCode::GoogleAlreadyLinked: return {"name_error_google_linked", false};
    case ErrorCode::ItemNotFound: return {"name_error_item_unavailable", false};
    case ErrorCode::PriceMismatch: return {"name_error_price_changed", false};
    case ErrorCode::InsufficientFunds: return {"name_notenough_gold", false};
    case ErrorCode::ItemAlreadyOwned: return {"name_error_item_owned", false};
    case ErrorCode::NameNotAvailable: return {"name_duplicate_nickname", false};
    case ErrorCode::InvalidDisplayName: return {"name_invalid_nickname", false};
    // Requests this game does not send, or sends only when it is out of step
    // with its server (an older build, a damaged request): trying again
    // sends the same.
    case ErrorCode::InvalidJson:
    case ErrorCode::InvalidArgument:
    case ErrorCode::RouteNotFound:
    case ErrorCode::MethodNotAllowed:
    case ErrorCode::BodyTooLarge:
    case ErrorCode::UnknownScript:
    case ErrorCode::UnknownArgument:
    case ErrorCode::RequestIdReused:
    case ErrorCode::UnknownCurrency:
    case ErrorCode::UnknownStatistic:
    case ErrorCode::RunRequired:
    case ErrorCode::RunTicketUnknown:
    case ErrorCode::RunTicketForeign:
    case ErrorCode::RunTicketUsed:
    case ErrorCode::RunTicketExpired:
    case ErrorCode::RunRecordInvalid:
    case ErrorCode::RunRecordMismatch:
    case ErrorCode::RunTooFast:
    case ErrorCode::RunNotFound:
    // The operator console's; the game's routes never answer them.
    case ErrorCode::OperatorForbidden:
    case ErrorCode::CsrfTokenInvalid:
    case ErrorCode::SignInThrottled:
    case ErrorCode::OperatorSignInFailed:
    case ErrorCode::OperatorExists: return kRequestRefused;
  }
  return kRequestRefused;
}

// A code of the contract: its name is its own (an unknown number reads as
// "Internal", whose number is 1000).
bool IsContractCode(int code) {
  return code == static_cast<int>(ErrorCode::Internal) ||
         protocol::ErrorName(static_cast<ErrorCode>(code)) != protocol::ErrorName(ErrorCode::Internal);
}

}  // namespace

BackendFailureText BackendFailureTextOf(int code, int httpStatus, TransportFailure failure) {
  if (httpStatus == 0 || failure != TransportFailure::None) return OfTransport(failure);
  if (IsContractCode(code)) return OfCode(static_cast<ErrorCode>(code));
  if (httpStatus >= 500) return kServerError;
  if (httpStatus >= 200 && httpStatus < 300) return kBadReply;
  return kRequestRefused;
}

}  // namespace chroma

/*
 * Gives the contract's error codes their wire names, HTTP statuses and retry delays, and finds a
 * script's id by its name. The functions are pure lookups without shared state, so they can be
 * called in any order and from any thread. A new error code needs a case in both ErrorName and
 * HttpStatusOf; without one it would travel as "Internal" with status 500.
 */
#include "protocol/Contract.h"

namespace chroma::protocol {

// The views point to string literals and so stay valid for the whole run. The switch has no
// default, which lets a compiler warn when an enumerator has no case.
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
    case ErrorCode::UnknownArgument: return "UnknownArgument";
    case ErrorCode::AccountNotFound: return "AccountNotFound";
    case ErrorCode::GoogleNotConfigured: return "GoogleNotConfigured";
    case ErrorCode::GoogleAuthFailed: return "GoogleAuthFailed";
    case ErrorCode::GoogleAlreadyLinked: return "GoogleAlreadyLinked";
    case ErrorCode::RequestIdReused: return "RequestIdReused";
    case ErrorCode::ServerBusy: return "ServerBusy";
    case ErrorCode::AccountBanned: return "AccountBanned";
    case ErrorCode::ItemNotFound: return "ItemNotFound";
    case ErrorCode::PriceMismatch: return "PriceMismatch";
    case ErrorCode::InsufficientFunds: return "InsufficientFunds";
    case ErrorCode::ItemAlreadyOwned: return "ItemAlreadyOwned";
    case ErrorCode::UnknownCurrency: return "UnknownCurrency";
    case ErrorCode::UnknownStatistic: return "UnknownStatistic";
    case ErrorCode::NameNotAvailable: return "NameNotAvailable";
    case ErrorCode::InvalidDisplayName: return "InvalidDisplayName";
    case ErrorCode::RunRequired: return "RunRequired";
    case ErrorCode::RunTicketUnknown: return "RunTicketUnknown";
    case ErrorCode::RunTicketForeign: return "RunTicketForeign";
    case ErrorCode::RunTicketUsed: return "RunTicketUsed";
    case ErrorCode::RunTicketExpired: return "RunTicketExpired";
    case ErrorCode::RunRecordInvalid: return "RunRecordInvalid";
    case ErrorCode::RunRecordMismatch: return "RunRecordMismatch";
    case ErrorCode::RunTooFast: return "RunTooFast";
    case ErrorCode::RunNotFound: return "RunNotFound";
    case ErrorCode::AdTicketRequired: return "AdTicketRequired";
    case ErrorCode::AdTicketUnknown: return "AdTicketUnknown";
    case ErrorCode::AdTicketForeign: return "AdTicketForeign";
    case ErrorCode::AdTicketUsed: return "AdTicketUsed";
    case ErrorCode::AdTooEarly: return "AdTooEarly";
    case ErrorCode::AdPlacementMismatch: return "AdPlacementMismatch";
    case ErrorCode::AdSignatureInvalid: return "AdSignatureInvalid";
    case ErrorCode::AdViewIncomplete: return "AdViewIncomplete";
    case ErrorCode::AdTicketsExhausted: return "AdTicketsExhausted";
    case ErrorCode::OperatorForbidden: return "OperatorForbidden";
    case ErrorCode::CsrfTokenInvalid: return "CsrfTokenInvalid";
    case ErrorCode::SignInThrottled: return "SignInThrottled";
    case ErrorCode::OperatorSignInFailed: return "OperatorSignInFailed";
    case ErrorCode::OperatorExists: return "OperatorExists";
    case ErrorCode::RateLimited: return "RateLimited";
    case ErrorCode::StoreUnavailable: return "StoreUnavailable";
    case ErrorCode::RanksUnavailable: return "RanksUnavailable";
  }
  // Reached only by a number that is no enumerator, such as one cast from an integer; it gets the
  // same name as Internal, matching the 500 that HttpStatusOf returns for it.
  return "Internal";
}

// Several codes share a status, so the status alone does not tell a client what went wrong; the
// code does. Ticket errors are split by cause: an unknown ticket is 404, another account's is 403,
// a used one is 409 and an expired run ticket is 410.
int HttpStatusOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::Internal: return 500;
    // The request itself is at fault: it cannot be read, holds a value that is not accepted, or
    // lacks a part it must have.
    case ErrorCode::InvalidJson:
    case ErrorCode::InvalidArgument:
    case ErrorCode::UnknownArgument:
    case ErrorCode::UnknownCurrency:
    case ErrorCode::InvalidDisplayName:
    case ErrorCode::RunRequired:
    case ErrorCode::RunRecordInvalid:
    case ErrorCode::AdTicketRequired: return 400;
    case ErrorCode::NotAuthenticated:
    case ErrorCode::SessionExpired:
    case ErrorCode::GoogleAuthFailed:
    case ErrorCode::OperatorSignInFailed: return 401;
    case ErrorCode::AccountBanned:
    case ErrorCode::OperatorForbidden:
    case ErrorCode::CsrfTokenInvalid:
    case ErrorCode::RunTicketForeign:
    case ErrorCode::AdTicketForeign:
    case ErrorCode::AdSignatureInvalid: return 403;
    case ErrorCode::RouteNotFound:
    case ErrorCode::UnknownScript:
    case ErrorCode::AccountNotFound:
    case ErrorCode::ItemNotFound:
    case ErrorCode::UnknownStatistic:
    case ErrorCode::RunTicketUnknown:
    case ErrorCode::RunNotFound:
    case ErrorCode::AdTicketUnknown: return 404;
    case ErrorCode::MethodNotAllowed: return 405;
    case ErrorCode::BodyTooLarge: return 413;
    // The request is well formed but clashes with the present state, such as a price that differs,
    // a balance that is too low or an item already owned.
    case ErrorCode::GoogleAlreadyLinked:
    case ErrorCode::PriceMismatch:
    case ErrorCode::InsufficientFunds:
    case ErrorCode::ItemAlreadyOwned:
    case ErrorCode::NameNotAvailable:
    case ErrorCode::OperatorExists:
    case ErrorCode::RunTicketUsed:
    case ErrorCode::AdTicketUsed: return 409;
    case ErrorCode::RunTicketExpired: return 410;
    // These two share 503 with the last group below, but only they carry a retry delay in
    // RetryAfterOf.
    case ErrorCode::StoreUnavailable:
    case ErrorCode::RanksUnavailable: return 503;
    // The request was understood, yet its content fails a rule: a run's record does not match, or
    // an ad view came too early or is not complete.
    case ErrorCode::RequestIdReused:
    case ErrorCode::RunRecordMismatch:
    case ErrorCode::RunTooFast:
    case ErrorCode::AdTooEarly:
    case ErrorCode::AdPlacementMismatch:
    case ErrorCode::AdViewIncomplete: return 422;
    case ErrorCode::SignInThrottled:
    case ErrorCode::RateLimited:
    case ErrorCode::AdTicketsExhausted: return 429;
    case ErrorCode::GoogleNotConfigured:
    case ErrorCode::ServerBusy: return 503;
  }
  return 500;
}

// The reverse of ScriptName, scanning the same table, so a script added there is found here
// without a change. The match is exact and case-sensitive: "StartRun" is found, "startrun" gives
// nullopt, as does an empty name.
std::optional<ScriptId> ScriptByName(std::string_view name) {
  for (const auto& s : kScripts)
    if (s.name == name) return s.id;
  return std::nullopt;
}

// The delay is in seconds. Unlike the switches above, this one has a default, so a new code gives
// no retry advice, and no compiler warning, until it is listed here. ServerBusy and the 429 codes
// also return 0.
int RetryAfterOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::StoreUnavailable: return 2;
    case ErrorCode::RanksUnavailable: return 2;
    default: return 0;
  }
}

}  // namespace chroma::protocol

// The wire contract between the game and its backend, written once: every
// endpoint (method, path, whether it needs a session, its request and reply
// records), every server-side script by name with its reply record, the
// currency and statistic codes, and the stable error codes with their names
// and HTTP statuses. The server's router and script table and the game's
// backend client read these tables; neither side spells a path, a script
// name or an error number of its own.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string_view>

#include "protocol/Records.h"

namespace chroma::protocol {

// Virtual currencies and statistics.
inline constexpr std::string_view kCoinCurrency = "CO";
inline constexpr std::string_view kFeverTicketCurrency = "FT";
inline constexpr std::string_view kScoreStatistic = "Score";

// Stable error codes, as clients see them in {"code": N, "error": "Name"}.
enum class ErrorCode : int32_t {
  Internal = 1000,
  InvalidJson = 1001,
  InvalidArgument = 1002,
  NotAuthenticated = 1003,
  SessionExpired = 1004,
  RouteNotFound = 1005,
  MethodNotAllowed = 1006,
  BodyTooLarge = 1007,
  UnknownScript = 1008,
  UnknownArgument = 1009,  // a script's argument with a key its script does not take
  AccountNotFound = 1010,
  GoogleNotConfigured = 1011,
  GoogleAuthFailed = 1012,
  GoogleAlreadyLinked = 1013,
  RequestIdReused = 1014,
  ServerBusy = 1015,
  AccountBanned = 1040,
  ItemNotFound = 1020,
  PriceMismatch = 1021,
  InsufficientFunds = 1022,
  ItemAlreadyOwned = 1023,
  UnknownCurrency = 1024,
  UnknownStatistic = 1030,
  NameNotAvailable = 1058,
  InvalidDisplayName = 1059,
  // Runs the server checks by replaying their records.
  RunRequired = 1070,
  RunTicketUnknown = 1071,
  RunTicketForeign = 1072,
  RunTicketUsed = 1073,
  RunTicketExpired = 1074,
  RunRecordInvalid = 1075,
  RunRecordMismatch = 1076,
  RunTooFast = 1077,
  RunNotFound = 1078,
  // Rewarded ads the server saw: every ad reward takes one completed view
  // ticket of its account and placement ("StartAd", then the ad network's
  // signed completion), used once.
  AdTicketRequired = 1080,     // the reward call names no view ticket ("ad")
  AdTicketUnknown = 1081,      // no view ticket of that id
  AdTicketForeign = 1082,      // the ticket was issued to another account
  AdTicketUsed = 1083,         // the ticket already paid a reward
  AdTooEarly = 1084,           // the view's completion came before the ad's length had passed
  AdPlacementMismatch = 1085,  // the ticket was issued for another placement
  AdSignatureInvalid = 1086,   // the completion is not signed with the network's key
  AdViewIncomplete = 1087,     // the ad network has not reported the view complete
  AdTicketsExhausted = 1088,   // the account's view tickets of the last hour are at the cap
  // The operator console's own refusals (admin API only).
  OperatorForbidden = 1100,
  CsrfTokenInvalid = 1101,
  SignInThrottled = 1102,
  OperatorSignInFailed = 1103,
  OperatorExists = 1104,
  // Limits of the game's doors (1110-1119).
  RateLimited = 1110,
  // The backend's outside services cannot serve the request now (503, with
  // Retry-After): the database (no answer in time, unreachable, its disk
  // full or read-only) or the rank index (unreachable, or being rebuilt).
  StoreUnavailable = 1120,
  RanksUnavailable = 1121,
};

// Seconds a client is asked to wait (Retry-After) before it sends a request
// refused with this code again; 0 for codes that carry no such advice.
int RetryAfterOf(ErrorCode code);

// "InsufficientFunds" for ErrorCode::InsufficientFunds.
std::string_view ErrorName(ErrorCode code);
// The HTTP status an error travels with.
int HttpStatusOf(ErrorCode code);

enum class EndpointId {
  SignInWithCustomId,
  SignInWithGoogle,
  LinkGoogle,
  UpdateDisplayName,
  RunScript,
  PurchaseItem,
  GetLeaderboard,
  GetLeaderboardAroundPlayer,
  RecordAnalytics,
  ExportAccount,
  DeleteAccount,
  GetReplay,
  HouseAdWatched,
  AdCallback,
};

// What a client may do when a request got no answer (a time-out, a reset
// connection, a 5xx): whether sending it again is safe, and how.
enum class Repeat {
  // Sending it twice changes nothing more than sending it once: reads, and
  // the custom-id sign-in, which finds the account the first one created.
  Safe,
  // It changes state: it carries a request id of the client's choosing, and
  // the server answers a repeat of the id with the reply it stored, without
  // running the request again.
  WithRequestId,
  // It spends a single-use Google auth code; a repeat would be refused.
  Never,
};

struct Endpoint {
  EndpointId id;
  std::string_view method;
  std::string_view path;
  bool needsSession;
  Repeat repeat;
  // The server exchanges a Google auth code over the network to answer it.
  bool exchangesAuthCode;
};

inline constexpr std::array<Endpoint, 14> kEndpoints = {{
    {EndpointId::SignInWithCustomId, "POST", "/v1/auth/custom-id", false, Repeat::Safe, false},
    {EndpointId::SignInWithGoogle, "POST", "/v1/auth/google", false, Repeat::Never, true},
    {EndpointId::LinkGoogle, "POST", "/v1/account/link-google", true, Repeat::Never, true},
    {EndpointId::UpdateDisplayName, "POST", "/v1/account/display-name", true, Repeat::WithRequestId, false},
    {EndpointId::RunScript, "POST", "/v1/scripts/run", true, Repeat::WithRequestId, false},
    {EndpointId::PurchaseItem, "POST", "/v1/catalog/purchase", true, Repeat::WithRequestId, false},
    {EndpointId::GetLeaderboard, "POST", "/v1/leaderboard", true, Repeat::Safe, false},
    {EndpointId::GetLeaderboardAroundPlayer, "POST", "/v1/leaderboard/around-player", true, Repeat::Safe, false},
    {EndpointId::RecordAnalytics, "POST", "/v1/analytics/events", true, Repeat::WithRequestId, false},
    {EndpointId::ExportAccount, "POST", "/v1/account/export", true, Repeat::Safe, false},
    {EndpointId::DeleteAccount, "POST", "/v1/account/delete", true, Repeat::WithRequestId, false},
    {EndpointId::GetReplay, "POST", "/v1/replay", true, Repeat::Safe, false},
    // The rewarded-ad network's side of a view: the house network's player
    // report (the view played out) and the callback any network sends,
    // signed with the key it shares with the server. Repeats find the view
    // complete and answer the same.
    {EndpointId::HouseAdWatched, "POST", "/v1/ads/house/watched", true, Repeat::Safe, false},
    {EndpointId::AdCallback, "POST", "/v1/ads/callback", false, Repeat::Safe, false},
}};

// The header that carries a request's id: 1 to kMaxRequestIdLength
// characters of A-Z, a-z, 0-9, '-', '_', '.' and ':'.
inline constexpr std::string_view kRequestIdHeader = "Idempotency-Key";
inline constexpr size_t kMaxRequestIdLength = 128;
constexpr bool IsValidRequestId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRequestIdLength) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// The deepest nesting of arrays and objects a JSON document of the wire may
// have; deeper documents are refused by the parser (RecordsJson.h).
inline constexpr int kMaxJsonDepth = 64;

// The liveness probe: GET, no session, {"status":"ok", ...each dependency's
// state}; and the readiness probe (503 while the store takes no writes).
inline constexpr std::string_view kHealthPath = "/healthz";
inline constexpr std::string_view kReadyPath = "/readyz";

constexpr const Endpoint& EndpointOf(EndpointId id) {
  for (const auto& e : kEndpoints)
    if (e.id == id) return e;
  return kEndpoints[0];  // unreachable: every id has a row
}

// The request and reply record of each endpoint.
template <EndpointId> struct EndpointRecords;
template <> struct EndpointRecords<EndpointId::SignInWithCustomId> {
  using Request = CustomIdSignInRequest;
  using Reply = SignInResult;
};
template <> struct EndpointRecords<EndpointId::SignInWithGoogle> {
  using Request = GoogleSignInRequest;
  using Reply = SignInResult;
};
template <> struct EndpointRecords<EndpointId::LinkGoogle> {
  using Request = LinkGoogleRequest;
  using Reply = LinkGoogleResult;
};
template <> struct EndpointRecords<EndpointId::UpdateDisplayName> {
  using Request = UpdateDisplayNameRequest;
  using Reply = UpdateDisplayNameResult;
};
template <> struct EndpointRecords<EndpointId::RunScript> {
  using Request = RunScriptRequest;
  using Reply = ScriptEnvelope;
};
template <> struct EndpointRecords<EndpointId::PurchaseItem> {
  using Request = PurchaseItemRequest;
  using Reply = PurchaseItemResult;
};
template <> struct EndpointRecords<EndpointId::GetLeaderboard> {
  using Request = LeaderboardRequest;
  using Reply = LeaderboardResult;
};
template <> struct EndpointRecords<EndpointId::GetLeaderboardAroundPlayer> {
  using Request = LeaderboardAroundRequest;
  using Reply = LeaderboardResult;
};
template <> struct EndpointRecords<EndpointId::RecordAnalytics> {
  using Request = AnalyticsBatch;
  using Reply = AnalyticsAccepted;
};
template <> struct EndpointRecords<EndpointId::ExportAccount> {
  using Request = ExportAccountRequest;
  using Reply = AccountExport;
};
template <> struct EndpointRecords<EndpointId::DeleteAccount> {
  using Request = DeleteAccountRequest;
  using Reply = DeleteAccountResult;
};
template <> struct EndpointRecords<EndpointId::GetReplay> {
  using Request = ReplayRequest;
  using Reply = ReplayResult;
};
template <> struct EndpointRecords<EndpointId::HouseAdWatched> {
  using Request = AdWatchedRequest;
  using Reply = AdCompletion;
};
template <> struct EndpointRecords<EndpointId::AdCallback> {
  using Request = AdCallback;
  using Reply = AdCompletion;
};

// Server-side scripts, run through EndpointId::RunScript with
// {"FunctionName": name, "FunctionParameter": {...}}.
enum class ScriptId {
  Login,
  NewBestScore,
  RewardCoin,
  StartFever,
  CoinRevive,
  PurchaseFeverTicket,
  TimeRewardCoin,
  TimeRewardFever,
  DailyReward,
  DailyMissionClear,
  DailyMissionReset,
  StartRun,
  EndRun,
  StartAd,
};

struct Script {
  ScriptId id;
  std::string_view name;
};

inline constexpr std::array<Script, 14> kScripts = {{
    {ScriptId::Login, "Login"},
    {ScriptId::NewBestScore, "NewBestScore"},
    {ScriptId::RewardCoin, "RewardCoin"},
    {ScriptId::StartFever, "StartFever"},
    {ScriptId::CoinRevive, "CoinRevive"},
    {ScriptId::PurchaseFeverTicket, "PurchaseFeverTicket"},
    {ScriptId::TimeRewardCoin, "TimeRewardCoin"},
    {ScriptId::TimeRewardFever, "TimeRewardFever"},
    {ScriptId::DailyReward, "DailyReward"},
    {ScriptId::DailyMissionClear, "DailyMissionClear"},
    {ScriptId::DailyMissionReset, "DailyMissionReset"},
    {ScriptId::StartRun, "StartRun"},
    {ScriptId::EndRun, "EndRun"},
    {ScriptId::StartAd, "StartAd"},
}};

constexpr std::string_view ScriptName(ScriptId id) {
  for (const auto& s : kScripts)
    if (s.id == id) return s.name;
  return {};
}
std::optional<ScriptId> ScriptByName(std::string_view name);

// A run's record travels in the scripts' arguments as base64 (with
// padding). The argument keys that name a run in "NewBestScore", "RewardCoin" and
// "EndRun": the ticket's run id and signature, and the run's record.
inline constexpr std::string_view kRunKey = "run";
inline constexpr std::string_view kTicketKey = "ticket";
inline constexpr std::string_view kRecordKey = "record";

// Rewarded ads. A view starts with a ticket ("StartAd" {"placement": P})
// and pays one reward of its placement once the ad network reported it
// complete: the reward call names it under kAdKey; a run's record names the
// views of its ad continue and ad fever under kRunAdsKey, in the order of
// the record's inputs.
inline constexpr std::string_view kAdKey = "ad";
inline constexpr std::string_view kRunAdsKey = "ads";
inline constexpr std::string_view kPlacementKey = "placement";

// Where a rewarded ad is shown, and so what its view may pay.
enum class AdPlacement {
  ResultBonus,     // "RewardCoin" with "AD": the result popup's bonus
  TimeRewardCoin,  // "TimeRewardCoin": the lobby's and the coin shop's free coins
  TimeRewardFever, // "TimeRewardFever": the coin shop's free fever ticket
  DailyReward,     // "DailyReward" with "AD": the day's bonus
  DailyMission,    // "DailyMissionClear" of the ad mission
  Continue,        // a run's continue paid with an ad (its record's input)
  Fever,           // a run's fever paid with an ad (its record's input)
};
struct AdPlacementName {
  AdPlacement placement;
  std::string_view name;
};
inline constexpr std::array<AdPlacementName, 7> kAdPlacements = {{
    {AdPlacement::ResultBonus, "ResultBonus"},
    {AdPlacement::TimeRewardCoin, "TimeRewardCoin"},
    {AdPlacement::TimeRewardFever, "TimeRewardFever"},
    {AdPlacement::DailyReward, "DailyReward"},
    {AdPlacement::DailyMission, "DailyMission"},
    {AdPlacement::Continue, "Continue"},
    {AdPlacement::Fever, "Fever"},
}};
constexpr std::string_view AdPlacementNameOf(AdPlacement p) {
  for (const auto& row : kAdPlacements)
    if (row.placement == p) return row.name;
  return {};
}
constexpr std::optional<AdPlacement> AdPlacementNamed(std::string_view name) {
  for (const auto& row : kAdPlacements)
    if (row.name == name) return row.placement;
  return std::nullopt;
}
// The mission kind ("index") whose claim is paid by an ad view.
inline constexpr int32_t kAdMissionIndex = 3;

// The fields of each script's argument record ("FunctionParameter"), all of
// them: the server refuses an argument with any other key (UnknownArgument),
// so a client cannot send a field the server would silently drop. Types and
// which are required are the server's readers' (docs/api.md, per script).
struct ScriptArguments {
  ScriptId id;
  std::array<std::string_view, 7> keys;  // unused slots empty
};

inline constexpr std::array<ScriptArguments, 14> kScriptArguments = {{
    {ScriptId::Login, {"version"}},
    {ScriptId::NewBestScore, {"score", kRunKey, kTicketKey, kRecordKey, kRunAdsKey}},
    {ScriptId::RewardCoin, {"coin", "AD", kRunKey, kTicketKey, kRecordKey, kRunAdsKey, kAdKey}},
    {ScriptId::StartFever, {}},
    {ScriptId::CoinRevive, {}},
    {ScriptId::PurchaseFeverTicket, {}},
    {ScriptId::TimeRewardCoin, {kAdKey}},
    {ScriptId::TimeRewardFever, {kAdKey}},
    {ScriptId::DailyReward, {"AD", kAdKey}},
    {ScriptId::DailyMissionClear, {"index", kAdKey}},
    {ScriptId::DailyMissionReset, {}},
    {ScriptId::StartRun, {}},
    {ScriptId::EndRun, {kRunKey, kTicketKey, kRecordKey, kRunAdsKey}},
    {ScriptId::StartAd, {kPlacementKey}},
}};

constexpr bool EveryScriptHasArguments() {
  for (const auto& script : kScripts) {
    int rows = 0;
    for (const auto& row : kScriptArguments) rows += row.id == script.id;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(EveryScriptHasArguments(), "every script of kScripts needs exactly one row of kScriptArguments");

// Whether the script's argument record has the field.
constexpr bool ScriptTakes(ScriptId id, std::string_view key) {
  if (key.empty()) return false;
  for (const auto& row : kScriptArguments)
    if (row.id == id)
      for (auto k : row.keys)
        if (k == key) return true;
  return false;
}

// Whether the script's argument record has any field (the others take none).
constexpr bool ScriptTakesArguments(ScriptId id) {
  for (const auto& row : kScriptArguments)
    if (row.id == id) return !row.keys[0].empty();
  return false;
}

// The record a script's "result" holds when it succeeds.
template <ScriptId> struct ScriptRecords;
template <> struct ScriptRecords<ScriptId::Login> { using Reply = LoginData; };
template <> struct ScriptRecords<ScriptId::NewBestScore> { using Reply = RankData; };
template <> struct ScriptRecords<ScriptId::RewardCoin> { using Reply = int32_t; };  // the new balance
template <> struct ScriptRecords<ScriptId::StartFever> { using Reply = int32_t; };  // tickets left
template <> struct ScriptRecords<ScriptId::CoinRevive> { using Reply = int32_t; };  // the new balance
template <> struct ScriptRecords<ScriptId::PurchaseFeverTicket> { using Reply = ResponsePurchaseFeverTicket; };
template <> struct ScriptRecords<ScriptId::TimeRewardCoin> { using Reply = ResponseCoinReward; };
template <> struct ScriptRecords<ScriptId::TimeRewardFever> { using Reply = ResponseFeverReward; };
template <> struct ScriptRecords<ScriptId::DailyReward> { using Reply = ResponeDailyReward; };
template <> struct ScriptRecords<ScriptId::DailyMissionClear> { using Reply = ResponseDailyMissionClear; };
template <> struct ScriptRecords<ScriptId::DailyMissionReset> { using Reply = DailyMission; };
template <> struct ScriptRecords<ScriptId::StartRun> { using Reply = RunTicket; };
template <> struct ScriptRecords<ScriptId::EndRun> { using Reply = RunResult; };
template <> struct ScriptRecords<ScriptId::StartAd> { using Reply = AdTicket; };

}  // namespace chroma::protocol

// Wire records shared by the game and the backend service.
//
// Every struct member is named exactly like its JSON key (case-sensitive), so
// `LoginData::CoinTime` travels as "CoinTime" and `RankData::score` as
// "score". Integers are JSON numbers, bools JSON true/false, lists arrays, and
// DateTime values ISO 8601 UTC texts (see DateTime.h). Optional members are
// left out of the JSON when empty; `LoginData::DailyMission` travels as null.
//
// Conversions: Parse<Record>(text) -> Result<Record> and ToJson(record) ->
// text live here; overloads on nlohmann::json values are in RecordsJson.h.
// Parsing rejects malformed JSON, a missing required key or a value of the
// wrong type (including integers outside their range) with an error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/DateTime.h"
#include "protocol/Result.h"

namespace chroma::protocol {

// ---- backend models -------------------------------------------------------

// A catalogue entry. "Remove" as the first tag withdraws it from sale.
struct CatalogItem {
  std::string ItemId;
  std::string ItemClass;  // "Body", "Face", "Effect", "Color", ...
  std::string CatalogVersion;
  std::string DisplayName;
  std::string Description;
  std::vector<std::string> Tags;
  std::map<std::string, uint32_t> VirtualCurrencyPrices;  // "CO" -> coins
  std::optional<std::string> CustomData;                  // free text
  std::optional<std::string> ItemImageUrl;
};

// An item instance owned by an account.
struct InventoryItem {
  std::string ItemId;
  std::string ItemInstanceId;
  std::string ItemClass;
  std::string CatalogVersion;
  std::string DisplayName;
  DateTime PurchaseDate{};
  uint32_t UnitPrice = 0;
  std::string UnitCurrency;  // "CO"
};

struct Location {
  std::string CountryCode;  // two upper-case letters
};

struct PlayerProfile {
  std::string AccountId;
  std::string DisplayName;  // empty when none was chosen
  std::vector<Location> Locations;
};

struct LeaderboardEntry {
  std::string DisplayName;  // may be empty
  std::string AccountId;
  int32_t Position = 0;  // 0-based
  int32_t StatValue = 0;
  PlayerProfile Profile;
  // The run behind the score when the server keeps its record (GetReplay
  // plays it); absent for a score without a kept run.
  std::optional<std::string> RunId;
};

// A player data record: key -> {Value, LastUpdated}.
struct UserDataRecord {
  std::string Value;
  DateTime LastUpdated{};
};

struct AccountInfo {
  std::string AccountId;
  DateTime Created{};
  bool GoogleLinked = false;
};

// What every sign-in returns besides the session.
struct SignInPayload {
  std::optional<PlayerProfile> Profile;
  std::map<std::string, int32_t> VirtualCurrency;  // "CO" -> balance
  std::optional<protocol::AccountInfo> AccountInfo;
  std::map<std::string, UserDataRecord> PlayerData;
  std::map<std::string, std::string> TitleData;
};

struct SignInResult {
  std::string SessionToken;
  std::string AccountId;
  bool NewlyCreated = false;
  DateTime SessionExpires{};
  // The server's time when it answered, so a client can tell how long the
  // session lasts whatever its own clock says; absent from older servers.
  DateTime ServerTime{};
  SignInPayload InfoPayload;
};

struct ScriptLog {
  std::string Level;  // "Error" for refusals
  std::string Message;
};

// Reply of a script call: {"result": <any JSON>, "logs": [...]}. `result`
// holds the result value as JSON text ("null" when there is none). A reply
// with log entries is a refusal.
struct ScriptEnvelope {
  std::string result = "null";
  std::vector<ScriptLog> logs;
};

struct ErrorReply {
  int32_t code = 0;
  std::string error;
  std::string message;
  // A refused payout: the balances as the server holds them.
  std::optional<int32_t> Coin;
  std::optional<int32_t> FeverTicket;
};

// ---- requests -------------------------------------------------------------

struct CustomIdSignInRequest {
  std::string CustomId;
  bool CreateAccount = true;
  std::optional<std::string> CountryCode;  // hint from the device locale
};

struct GoogleSignInRequest {
  std::string ServerAuthCode;
  bool CreateAccount = true;
  std::optional<std::string> CountryCode;
};

struct LinkGoogleRequest {
  std::string ServerAuthCode;
  bool ForceLink = false;
};

struct RunScriptRequest {
  std::string FunctionName;
  std::string FunctionParameter = "null";  // JSON text of the argument object
};

struct LinkGoogleResult {
  bool Linked = true;
};

struct PurchaseItemRequest {
  std::string ItemId;
  uint32_t Price = 0;
  std::string VirtualCurrency;  // "CO"
};

struct PurchaseItemResult {
  std::vector<InventoryItem> Items;
};

struct LeaderboardRequest {
  std::string StatisticName;  // "Score"
  int32_t StartPosition = 0;
  int32_t MaxResultsCount = 100;
};

struct LeaderboardAroundRequest {
  std::string StatisticName;
  int32_t MaxResultsCount = 1;
};

struct LeaderboardResult {
  std::vector<LeaderboardEntry> Leaderboard;
};

struct UpdateDisplayNameRequest {
  std::string DisplayName;
};

struct UpdateDisplayNameResult {
  std::string DisplayName;
};

struct AnalyticsEvent {
  std::string Name;
  DateTime Time{};
  std::map<std::string, std::string> Params;  // numbers and bools travel as their JSON text
};

struct AnalyticsBatch {
  // A server takes at most this many events in one call unless its
  // operator set another limit; clients send no more at once.
  static constexpr size_t kMaxEvents = 500;
  std::vector<AnalyticsEvent> Events;
};

struct AnalyticsAccepted {
  int32_t Accepted = 0;
};

// ---- script records -------------------------------------------------------

struct DailyMission {
  DateTime Time{};
  std::vector<int32_t> MissionClear;  // PlayCount .. DailyCheck, 1 = claimed
  bool MissionAll = false;
};

// The amounts the server's settings hold, as the client shows and checks
// them: prices, reward amounts and intervals (seconds), the hourly cap of
// run coins. Sent with "Login"; a client that has not received them offers
// nothing that needs one.
struct GameRules {
  int32_t RevivePrice = 0;           // "CoinRevive"
  int32_t FeverTicketPrice = 0;      // "PurchaseFeverTicket"
  int32_t RewardCoinAdBonus = 0;     // "RewardCoin" with "AD": coin + this
  int32_t RewardCoinMaxPerHour = 0;  // run coins paid one account in any rolling hour
  int32_t TimeRewardCoin = 0;        // "TimeRewardCoin"
  int32_t TimeRewardCoinInterval = 0;
  int32_t TimeRewardFever = 0;       // "TimeRewardFever"
  int32_t TimeRewardFeverInterval = 0;
  std::vector<int32_t> MissionRewards;  // "DailyMissionClear" by kind, PlayCount .. All
};

struct LoginData {
  DateTime Time{};
  int32_t Score = 0;
  int32_t Rank = -1;
  DateTime CoinTime{};
  DateTime FeverTime{};
  int32_t FeverTicket = 0;
  std::vector<CatalogItem> Catalog;
  std::vector<LeaderboardEntry> Leaderboard;
  std::vector<InventoryItem> Inventory;
  std::optional<protocol::DailyMission> DailyMission;
  std::optional<GameRules> Rules;  // left out by older servers
};

struct RankData {
  int32_t score = 0;
  int32_t rank = -1;
  std::vector<LeaderboardEntry> leaderboard;
};

struct DailyRewardData {
  int32_t Day = 0;
  std::string Type;  // bonus kind: "Coin" or "FeverTicket"
  int32_t Value = 0;
  int32_t Value2 = 0;
};

struct UserDailyRewardData {
  std::vector<int32_t> Day;
  std::vector<int32_t> AD;
  DateTime Time{};
};

struct ResponseCoinReward {
  int32_t RewardCoin = 0;
  DateTime Time{};
  int32_t Coin = 0;
};

struct ResponseFeverReward {
  DateTime Time{};
  int32_t FeverTicket = 0;
};

struct ResponsePurchaseFeverTicket {
  int32_t FeverTicket = 0;
  int32_t Coin = 0;
};

struct ResponeDailyReward {
  int32_t Coin = 0;  // 0: coin balance unchanged by this claim
  bool IsAd = false;
  int32_t FeverTicket = 0;
  std::vector<int32_t> Day;
  std::vector<int32_t> AD;
  DateTime Time{};
};

struct ResponseDailyMissionClear {
  int32_t RewardCoin = 0;
  int32_t Coin = 0;
  protocol::DailyMission DailyMission;
};

// ---- runs the server checks ------------------------------------------------

// "StartRun": a ticket for one run. The run is played from Seed; its
// record, sent with "NewBestScore", "RewardCoin" or "EndRun" under RunId
// and Signature, is replayed by the server. Good for one record, until
// Expires, for the account it was issued to.
struct RunTicket {
  std::string RunId;      // 32 hex digits
  std::string Seed;       // 16 hex digits: the run's 64-bit seed
  DateTime Issued{};
  DateTime Expires{};
  std::string Signature;  // the server's MAC over account, run id, seed and issue time (hex)
};

// "StartAd": a rewarded ad's view ticket. The ad is shown for at least
// Seconds; its network then reports the view complete, and the ticket pays
// one reward of its placement.
struct AdTicket {
  std::string AdId;       // 32 hex digits
  std::string Placement;  // a name of kAdPlacements (Contract.h)
  DateTime Issued{};
  int32_t Seconds = 0;    // the ad's length: no completion is taken sooner
};

// The house-ad network's report from the player's device: the view played out.
struct AdWatchedRequest {
  std::string AdId;
  std::string Placement;  // the placement the ad was shown for
};

// An ad network's callback: the view of AdId, issued to AccountId for
// Placement, completed at Completed; Signature is the hex HMAC-SHA-256 of
// these with the key the network shares with the server.
struct AdCallback {
  std::string AdId;
  std::string AccountId;
  std::string Placement;
  DateTime Completed{};
  std::string Signature;
};

// The view as the server now holds it: complete, its reward not yet paid
// (or paid, when Used).
struct AdCompletion {
  std::string AdId;
  std::string Placement;
  DateTime Completed{};
  bool Used = false;
};

// "EndRun": what the server's replay of the run gave.
struct RunResult {
  std::string RunId;
  int32_t Score = 0;
  int32_t Coin = 0;   // run coins, as "RewardCoin" pays them
  int32_t Fever = 0;  // fevers started with the fever button
};

// A run of the player's as its export lists it.
struct RunSummary {
  std::string RunId;
  DateTime Issued{};
  std::optional<DateTime> Checked;  // when its record was replayed
  std::string Result;               // "accepted", or the error it was refused with
  int32_t Score = 0;
  int32_t Coin = 0;
  int32_t Fever = 0;
};

// One rewarded ad's view the server issued to the account.
struct AdViewSummary {
  std::string AdId;
  std::string Placement;
  DateTime Issued{};
  std::optional<DateTime> Completed;  // when its network reported it played out
  std::optional<DateTime> Used;       // when it paid its reward
  std::string UsedBy;                 // what it paid
};

// A kept run to watch: by its id, or a player's best.
struct ReplayRequest {
  std::optional<std::string> RunId;
  std::optional<std::string> AccountId;
};

struct ReplayResult {
  std::string RunId;
  std::string AccountId;
  std::string DisplayName;
  int32_t Score = 0;
  std::string Seed;     // as in the run's ticket
  bool AdFree = false;  // the run paid two coins a coin tile
  std::string Record;   // base64
  DateTime Played{};    // when the server checked it
};

// ---- a player's own data: export and deletion -----------------------------

// One row of the ledger as its player sees it.
struct LedgerEntry {
  std::string Currency;
  int32_t Delta = 0;
  int32_t BalanceAfter = 0;
  std::string Reason;
  DateTime Time{};
  std::optional<std::string> Run = std::nullopt;  // the run whose coins the row paid
};

struct StatisticValue {
  std::string Name;
  int32_t Value = 0;
  DateTime Updated{};
};

struct NamedTime {
  std::string Name;
  DateTime Time{};
};

struct SessionInfo {
  DateTime Created{};
  DateTime Expires{};
};

struct ExportAccountRequest {};

// Everything the backend holds about one account, as one document.
struct AccountExport {
  DateTime Exported{};
  protocol::AccountInfo AccountInfo;
  PlayerProfile Profile;
  std::optional<std::string> CustomId;
  std::optional<std::string> GoogleSubject;
  std::map<std::string, int32_t> VirtualCurrency;
  std::vector<InventoryItem> Inventory;
  std::vector<LedgerEntry> Ledger;
  std::vector<StatisticValue> Statistics;
  std::map<std::string, UserDataRecord> PlayerData;
  std::optional<protocol::DailyMission> DailyMission;
  std::vector<NamedTime> Timers;
  std::vector<SessionInfo> Sessions;
  std::vector<AnalyticsEvent> AnalyticsEvents;
  std::vector<RunSummary> Runs;  // checked runs, the latest first
  std::vector<AdViewSummary> AdViews;  // rewarded ads' views, the latest first
};

// Deletion is refused unless Confirm is true.
struct DeleteAccountRequest {
  bool Confirm = false;
};

struct DeleteAccountResult {
  bool Deleted = true;
};

// ---- conversions ----------------------------------------------------------

template <class T>
Result<T> Parse(std::string_view json);

#define CHROMA_PROTOCOL_RECORD(T) \
  template <>                     \
  Result<T> Parse<T>(std::string_view json); \
  std::string ToJson(const T& value);

CHROMA_PROTOCOL_RECORD(CatalogItem)
CHROMA_PROTOCOL_RECORD(InventoryItem)
CHROMA_PROTOCOL_RECORD(Location)
CHROMA_PROTOCOL_RECORD(PlayerProfile)
CHROMA_PROTOCOL_RECORD(LeaderboardEntry)
CHROMA_PROTOCOL_RECORD(UserDataRecord)
CHROMA_PROTOCOL_RECORD(AccountInfo)
CHROMA_PROTOCOL_RECORD(SignInPayload)
CHROMA_PROTOCOL_RECORD(SignInResult)
CHROMA_PROTOCOL_RECORD(ScriptLog)
CHROMA_PROTOCOL_RECORD(ScriptEnvelope)
CHROMA_PROTOCOL_RECORD(ErrorReply)
CHROMA_PROTOCOL_RECORD(CustomIdSignInRequest)
CHROMA_PROTOCOL_RECORD(GoogleSignInRequest)
CHROMA_PROTOCOL_RECORD(LinkGoogleRequest)
CHROMA_PROTOCOL_RECORD(LinkGoogleResult)
CHROMA_PROTOCOL_RECORD(RunScriptRequest)
CHROMA_PROTOCOL_RECORD(PurchaseItemRequest)
CHROMA_PROTOCOL_RECORD(PurchaseItemResult)
CHROMA_PROTOCOL_RECORD(LeaderboardRequest)
CHROMA_PROTOCOL_RECORD(LeaderboardAroundRequest)
CHROMA_PROTOCOL_RECORD(LeaderboardResult)
CHROMA_PROTOCOL_RECORD(UpdateDisplayNameRequest)
CHROMA_PROTOCOL_RECORD(UpdateDisplayNameResult)
CHROMA_PROTOCOL_RECORD(AnalyticsEvent)
CHROMA_PROTOCOL_RECORD(AnalyticsBatch)
CHROMA_PROTOCOL_RECORD(AnalyticsAccepted)
CHROMA_PROTOCOL_RECORD(DailyMission)
CHROMA_PROTOCOL_RECORD(GameRules)
CHROMA_PROTOCOL_RECORD(LoginData)
CHROMA_PROTOCOL_RECORD(RankData)
CHROMA_PROTOCOL_RECORD(DailyRewardData)
CHROMA_PROTOCOL_RECORD(UserDailyRewardData)
CHROMA_PROTOCOL_RECORD(ResponseCoinReward)
CHROMA_PROTOCOL_RECORD(ResponseFeverReward)
CHROMA_PROTOCOL_RECORD(ResponsePurchaseFeverTicket)
CHROMA_PROTOCOL_RECORD(ResponeDailyReward)
CHROMA_PROTOCOL_RECORD(ResponseDailyMissionClear)
CHROMA_PROTOCOL_RECORD(LedgerEntry)
CHROMA_PROTOCOL_RECORD(StatisticValue)
CHROMA_PROTOCOL_RECORD(NamedTime)
CHROMA_PROTOCOL_RECORD(SessionInfo)
CHROMA_PROTOCOL_RECORD(ExportAccountRequest)
CHROMA_PROTOCOL_RECORD(AccountExport)
CHROMA_PROTOCOL_RECORD(DeleteAccountRequest)
CHROMA_PROTOCOL_RECORD(DeleteAccountResult)
CHROMA_PROTOCOL_RECORD(RunTicket)
CHROMA_PROTOCOL_RECORD(AdTicket)
CHROMA_PROTOCOL_RECORD(AdWatchedRequest)
CHROMA_PROTOCOL_RECORD(AdCallback)
CHROMA_PROTOCOL_RECORD(AdCompletion)
CHROMA_PROTOCOL_RECORD(RunResult)
CHROMA_PROTOCOL_RECORD(RunSummary)
CHROMA_PROTOCOL_RECORD(AdViewSummary)
CHROMA_PROTOCOL_RECORD(ReplayRequest)
CHROMA_PROTOCOL_RECORD(ReplayResult)

// Lists travel as JSON arrays (title data "DailyReward" is one).
template <>
Result<std::vector<DailyRewardData>> Parse<std::vector<DailyRewardData>>(std::string_view json);
std::string ToJson(const std::vector<DailyRewardData>& value);
template <>
Result<std::vector<CatalogItem>> Parse<std::vector<CatalogItem>>(std::string_view json);
std::string ToJson(const std::vector<CatalogItem>& value);

#undef CHROMA_PROTOCOL_RECORD

}  // namespace chroma::protocol

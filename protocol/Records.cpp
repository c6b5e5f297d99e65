// JSON conversion of the wire records. Reading throws ReadError internally and
// every public entry turns it into a failed Result, so a bad document never
// escapes as an exception or a half-filled record.
#include "protocol/Records.h"

#include <limits>
#include <stdexcept>

#include "protocol/Contract.h"
#include "protocol/RecordsJson.h"

namespace chroma::protocol {

using nlohmann::json;

namespace {

// Converts each wire record to and from JSON through two overload sets, ReadValue and WriteValue,
// which recurse through nested records, vectors and maps. One field list per record feeds both
// directions, so the keys read and the keys written come from the same place. Text enters at
// Parse, passes ReadJson's checks, becomes a json tree and is then read into a fresh record;
// FromJson joins at the tree stage. ToJson and to_json run the way back through WriteValue. The
// order of the blocks matters: overloads are declared first, then come Reader, the field lists,
// the definitions and last the public entries.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The library says "number" for integers and fractions alike, so reading 1.5 into an int32_t
// reports "expected an integer, got number".
const char* TypeName(const json& j) { return j.type_name(); }

// The scalar readers never coerce: the text "1" is not an integer, 0 is not false, and null is
// refused by each of them. Reader's optional kinds therefore have to catch null before calling
// here.
void ReadValue(const json& j, std::string& out) {
  if (!j.is_string()) throw ReadError(std::string("expected a string, got ") + TypeName(j));
  out = j.get<std::string>();
}
void ReadValue(const json& j, bool& out) {
  if (!j.is_boolean()) throw ReadError(std::string("expected a bool, got ") + TypeName(j));
  out = j.get<bool>();
}
void ReadValue(const json& j, int32_t& out) {
  // Large unsigned values must be tested as uint64_t. Read as int64_t, 18446744073709551615 would
  // turn into -1 and pass the range check further down.
  if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) throw ReadError("integer out of range");
    out = static_cast<int32_t>(v);
    return;
  }
  // The library's is_number_integer is also true for unsigned numbers, but those have returned
  // above, so only signed values get past this line. A number written as 3.0 is stored as a float
  // and is refused.
  if (!j.is_number_integer()) throw ReadError(std::string("expected an integer, got ") + TypeName(j));
  auto v = j.get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw ReadError("integer out of range");
  out = static_cast<int32_t>(v);
}
void ReadValue(const json& j, uint32_t& out) {
  if (!j.is_number_integer()) throw ReadError(std::string("expected an integer, got ") + TypeName(j));
  // A non-negative number can still be stored as signed when the json value was built in code from
  // an int, so signedness alone is no reason to refuse it. Without the sign test, -1 would convert
  // to a huge uint64_t and be reported as out of range instead of negative.
  if (!j.is_number_unsigned()) {
    if (j.get<int64_t>() < 0) throw ReadError("expected a non-negative integer");
  }
  auto v = j.get<uint64_t>();
  if (v > std::numeric_limits<uint32_t>::max()) throw ReadError("integer out of range");
  out = static_cast<uint32_t>(v);
}
void ReadValue(const json& j, DateTime& out) {
  if (!j.is_string()) throw ReadError(std::string("expected a date-time text, got ") + TypeName(j));
  auto t = ParseDateTime(j.get_ref<const std::string&>());
  // The offending text is quoted in the message; Read then puts the record and key in front of it.
  if (!t) throw ReadError("not an ISO 8601 date-time: " + j.get<std::string>());
  out = *t;
}

// Declarations first so nested records can refer to each other in any order.
#define CHROMA_DECLARE(T)            \
  void ReadValue(const json& j, T& v); \
  json WriteValue(const T& v);

// Every record needs its line here, ahead of the templates below. Argument-dependent lookup does
// not search an unnamed namespace, so a template such as Reader::Read only finds overloads
// declared before it.
CHROMA_DECLARE(CatalogItem)
CHROMA_DECLARE(InventoryItem)
CHROMA_DECLARE(Location)
CHROMA_DECLARE(PlayerProfile)
CHROMA_DECLARE(LeaderboardEntry)
CHROMA_DECLARE(UserDataRecord)
CHROMA_DECLARE(AccountInfo)
CHROMA_DECLARE(SignInPayload)
CHROMA_DECLARE(SignInResult)
CHROMA_DECLARE(ScriptLog)
CHROMA_DECLARE(ScriptEnvelope)
CHROMA_DECLARE(ErrorReply)
CHROMA_DECLARE(CustomIdSignInRequest)
CHROMA_DECLARE(GoogleSignInRequest)
CHROMA_DECLARE(LinkGoogleRequest)
CHROMA_DECLARE(LinkGoogleResult)
CHROMA_DECLARE(RunScriptRequest)
CHROMA_DECLARE(PurchaseItemRequest)
CHROMA_DECLARE(PurchaseItemResult)
CHROMA_DECLARE(LeaderboardRequest)
CHROMA_DECLARE(LeaderboardAroundRequest)
CHROMA_DECLARE(LeaderboardResult)
CHROMA_DECLARE(UpdateDisplayNameRequest)
CHROMA_DECLARE(UpdateDisplayNameResult)
CHROMA_DECLARE(AnalyticsEvent)
CHROMA_DECLARE(AnalyticsBatch)
CHROMA_DECLARE(AnalyticsAccepted)
CHROMA_DECLARE(DailyMission)
CHROMA_DECLARE(GameRules)
CHROMA_DECLARE(LoginData)
CHROMA_DECLARE(RankData)
CHROMA_DECLARE(DailyRewardData)
CHROMA_DECLARE(UserDailyRewardData)
CHROMA_DECLARE(ResponseCoinReward)
CHROMA_DECLARE(ResponseFeverReward)
CHROMA_DECLARE(ResponsePurchaseFeverTicket)
CHROMA_DECLARE(ResponeDailyReward)
CHROMA_DECLARE(ResponseDailyMissionClear)
CHROMA_DECLARE(LedgerEntry)
CHROMA_DECLARE(StatisticValue)
CHROMA_DECLARE(NamedTime)
CHROMA_DECLARE(SessionInfo)
CHROMA_DECLARE(ExportAccountRequest)
CHROMA_DECLARE(AccountExport)
CHROMA_DECLARE(DeleteAccountRequest)
CHROMA_DECLARE(DeleteAccountResult)
CHROMA_DECLARE(RunTicket)
CHROMA_DECLARE(AdTicket)
CHROMA_DECLARE(AdWatchedRequest)
CHROMA_DECLARE(AdCallback)
CHROMA_DECLARE(AdCompletion)
CHROMA_DECLARE(RunResult)
CHROMA_DECLARE(RunSummary)
CHROMA_DECLARE(AdViewSummary)
CHROMA_DECLARE(ReplayRequest)
CHROMA_DECLARE(ReplayResult)

template <class T>
void ReadValue(const json& j, std::vector<T>& out);
// Both container readers are declared before either is defined, so that vectors and maps can nest
// in each other and Reader can call them.
template <class T>
void ReadValue(const json& j, std::map<std::string, T>& out);

json WriteValue(const std::string& v) { return v; }
// A string literal passed to WriteValue would land here, because a pointer converts to bool in
// preference to std::string. Wrap literals in std::string first.
json WriteValue(bool v) { return v; }
json WriteValue(int32_t v) { return v; }
json WriteValue(uint32_t v) { return v; }
json WriteValue(DateTime v) { return FormatDateTime(v); }
template <class T>
json WriteValue(const std::vector<T>& v);
template <class T>
json WriteValue(const std::map<std::string, T>& v);

// Reads the members of one object; the context names the record in errors.
class Reader {
 public:
  // Keeps only a reference and a pointer, so a Reader must not outlive the json value or the name
  // it was given. The object check happens once here, and the methods below rely on it when they
  // call find.
  Reader(const json& j, const char* record) : j_(j), record_(record) {
    if (!j.is_object()) throw ReadError(std::string(record) + ": expected an object, got " + TypeName(j));
  }
  template <class T>
  void req(const char* key, T& out) {
    auto it = j_.find(key);
    if (it == j_.end()) throw ReadError(std::string(record_) + ": missing \"" + key + "\"");
    Read(key, *it, out);
  }
  template <class T>
  void opt(const char* key, T& out) {
    auto it = j_.find(key);
    // Absent and null both leave out untouched. Because ReadTop and the container readers start
    // from a value-initialized T, what remains is the record's own default.
    if (it == j_.end() || it->is_null()) return;
    Read(key, *it, out);
  }
  template <class T>
  void nullable(const char* key, std::optional<T>& out) {
    auto it = j_.find(key);
    // Unlike omit, an absent key is an error here: the sender has to state the emptiness with an
    // explicit null.
    if (it == j_.end()) throw ReadError(std::string(record_) + ": missing \"" + key + "\"");
    if (it->is_null()) {
      out.reset();
      return;
    }
    // Reading into a local first means that out keeps its old content if ReadValue throws.
    T v{};
    Read(key, *it, v);
    out = std::move(v);
  }
  template <class T>
  void omit(const char* key, std::optional<T>& out) {
    auto it = j_.find(key);
    // Accepts null as well as absence, although PutOmit never writes null for an empty value.
    if (it == j_.end() || it->is_null()) {
      out.reset();
      return;
    }
    T v{};
    Read(key, *it, v);
    out = std::move(v);
  }

 private:
  template <class T>
  void Read(const char* key, const json& v, T& out) {
    // Each level adds its own prefix as the error travels outwards, so the message ends up as a
    // path. A third event without a name in an AnalyticsBatch gives: AnalyticsBatch.Events: [2]:
    // AnalyticsEvent: missing "Name". Exceptions from the JSON library are not caught here and
    // reach ReadTop without a prefix.
    try {
      ReadValue(v, out);
    } catch (const ReadError& e) {
      throw ReadError(std::string(record_) + "." + key + ": " + e.what());
    }
  }
  const json& j_;
  const char* record_;
};

template <class T>
void PutReq(json& j, const char* key, const T& v) {
  j[key] = WriteValue(v);
}
template <class T>
void PutOpt(json& j, const char* key, const T& v) {
  // The same as PutReq: an opt field is always written, even when it still holds its default. Only
  // reading treats the two kinds differently.
  j[key] = WriteValue(v);
}
template <class T>
void PutNullable(json& j, const char* key, const std::optional<T>& v) {
  // The key is written in both cases, because Reader::nullable fails when it is absent.
  j[key] = v ? WriteValue(*v) : json(nullptr);
}
template <class T>
void PutOmit(json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = WriteValue(*v);
}

// The kind is used as the name of the Reader method, and the member name doubles as the JSON key.
// X(req, ItemId) becomes r.req("ItemId", v.ItemId), so renaming a member also changes the wire
// format.
#define CHROMA_READ_FIELD(kind, name) r.kind(#name, v.name);
#define CHROMA_PUT_req(name) PutReq(j, #name, v.name);
#define CHROMA_PUT_opt(name) PutOpt(j, #name, v.name);
#define CHROMA_PUT_nullable(name) PutNullable(j, #name, v.name);
#define CHROMA_PUT_omit(name) PutOmit(j, #name, v.name);
// Pastes the kind onto CHROMA_PUT_, so X(omit, RunId) becomes PutOmit(j, "RunId", v.RunId). A new
// kind needs both a Reader method and a CHROMA_PUT_ macro of that name.
#define CHROMA_WRITE_FIELD(kind, name) CHROMA_PUT_##kind(name)

// The field macros refer to r, j and v by name, so these identifiers must stay as they are. Keys
// that are not in the list are ignored on reading. List order decides which bad field is reported
// first, but not the output order, since nlohmann::json keeps object keys sorted.
#define CHROMA_RECORD(T, FIELDS)                          \
  void ReadValue(const json& j, T& v) {                   \
    Reader r(j, #T);                                      \
    FIELDS(CHROMA_READ_FIELD)                             \
  }                                                       \
  json WriteValue(const T& v) {                           \
    json j = json::object();                              \
    FIELDS(CHROMA_WRITE_FIELD)                            \
    return j;                                             \
  }

// Field lists: req = must be present, opt = may be absent (default kept),
// nullable = present, null allowed, omit = left out when empty.
#define F_CatalogItem(X) \
  X(req, ItemId) X(req, ItemClass) X(opt, CatalogVersion) X(opt, DisplayName) X(opt, Description) \
  X(opt, Tags) X(opt, VirtualCurrencyPrices) X(omit, CustomData) X(omit, ItemImageUrl)
#define F_InventoryItem(X)                                                                       \
  X(req, ItemId) X(opt, ItemInstanceId) X(opt, ItemClass) X(opt, CatalogVersion) X(opt, DisplayName) \
  X(opt, PurchaseDate) X(opt, UnitPrice) X(opt, UnitCurrency)
#define F_Location(X) X(opt, CountryCode)
#define F_PlayerProfile(X) X(opt, AccountId) X(opt, DisplayName) X(opt, Locations)
#define F_LeaderboardEntry(X) \
  X(opt, DisplayName) X(req, AccountId) X(req, Position) X(req, StatValue) X(opt, Profile) X(omit, RunId)
#define F_UserDataRecord(X) X(req, Value) X(opt, LastUpdated)
#define F_AccountInfo(X) X(opt, AccountId) X(opt, Created) X(opt, GoogleLinked)
#define F_SignInPayload(X) \
  X(omit, Profile) X(opt, VirtualCurrency) X(omit, AccountInfo) X(opt, PlayerData) X(opt, TitleData)
#define F_SignInResult(X) \
  X(req, SessionToken) X(req, AccountId) X(req, NewlyCreated) X(opt, SessionExpires) X(opt, ServerTime) \
  X(req, InfoPayload)
#define F_ScriptLog(X) X(opt, Level) X(req, Message)
// Keys are matched case-sensitively, so the lower-case names here and in RankData are part of the
// wire format, next to capitalised ones such as Coin.
#define F_ErrorReply(X) X(req, code) X(req, error) X(opt, message) X(omit, Coin) X(omit, FeverTicket)
#define F_CustomIdSignInRequest(X) X(req, CustomId) X(opt, CreateAccount) X(omit, CountryCode)
#define F_GoogleSignInRequest(X) X(req, ServerAuthCode) X(opt, CreateAccount) X(omit, CountryCode)
#define F_LinkGoogleRequest(X) X(req, ServerAuthCode) X(opt, ForceLink)
#define F_PurchaseItemRequest(X) X(req, ItemId) X(req, Price) X(req, VirtualCurrency)
#define F_PurchaseItemResult(X) X(req, Items)
#define F_LeaderboardRequest(X) X(req, StatisticName) X(opt, StartPosition) X(opt, MaxResultsCount)
#define F_LeaderboardAroundRequest(X) X(req, StatisticName) X(opt, MaxResultsCount)
#define F_LeaderboardResult(X) X(req, Leaderboard)
#define F_UpdateDisplayNameRequest(X) X(req, DisplayName)
#define F_UpdateDisplayNameResult(X) X(req, DisplayName)
#define F_LinkGoogleResult(X) X(req, Linked)
#define F_AnalyticsBatch(X) X(req, Events)
#define F_AnalyticsAccepted(X) X(req, Accepted)
#define F_DailyMission(X) X(req, Time) X(req, MissionClear) X(req, MissionAll)
// DailyMission and Rules can both be empty but behave differently: a document without DailyMission
// is refused and needs an explicit null, while one without Rules reads as empty.
#define F_LoginData(X)                                                                             \
  X(req, Time) X(req, Score) X(req, Rank) X(req, CoinTime) X(req, FeverTime) X(req, FeverTicket) \
  X(req, Catalog) X(req, Leaderboard) X(req, Inventory) X(nullable, DailyMission) X(omit, Rules)
#define F_GameRules(X)                                                                                 \
  X(req, RevivePrice) X(req, FeverTicketPrice) X(req, RewardCoinAdBonus) X(req, RewardCoinMaxPerHour) \
  X(req, TimeRewardCoin) X(req, TimeRewardCoinInterval) X(req, TimeRewardFever)                      \
  X(req, TimeRewardFeverInterval) X(req, MissionRewards)
#define F_RankData(X) X(req, score) X(req, rank) X(req, leaderboard)
#define F_DailyRewardData(X) X(req, Day) X(req, Type) X(req, Value) X(req, Value2)
#define F_UserDailyRewardData(X) X(req, Day) X(req, AD) X(req, Time)
#define F_ResponseCoinReward(X) X(req, RewardCoin) X(req, Time) X(req, Coin)
#define F_ResponseFeverReward(X) X(req, Time) X(req, FeverTicket)
#define F_ResponsePurchaseFeverTicket(X) X(req, FeverTicket) X(req, Coin)
#define F_ResponeDailyReward(X) \
  X(req, Coin) X(req, IsAd) X(req, FeverTicket) X(req, Day) X(req, AD) X(req, Time)
#define F_ResponseDailyMissionClear(X) X(req, RewardCoin) X(req, Coin) X(req, DailyMission)
#define F_LedgerEntry(X) \
  X(req, Currency) X(req, Delta) X(req, BalanceAfter) X(req, Reason) X(req, Time) X(omit, Run)
#define F_StatisticValue(X) X(req, Name) X(req, Value) X(req, Updated)
#define F_NamedTime(X) X(req, Name) X(req, Time)
#define F_SessionInfo(X) X(req, Created) X(req, Expires)
// Runs and AdViews are opt, so an export that lacks them still reads, yet both are always written.
#define F_AccountExport(X)                                                                          \
  X(req, Exported) X(req, AccountInfo) X(req, Profile) X(omit, CustomId) X(omit, GoogleSubject)     \
  X(req, VirtualCurrency) X(req, Inventory) X(req, Ledger) X(req, Statistics) X(req, PlayerData)   \
  X(nullable, DailyMission) X(req, Timers) X(req, Sessions) X(req, AnalyticsEvents) X(opt, Runs) \
  X(opt, AdViews)
#define F_DeleteAccountRequest(X) X(opt, Confirm)
#define F_DeleteAccountResult(X) X(req, Deleted)
#define F_RunTicket(X) X(req, RunId) X(req, Seed) X(req, Issued) X(req, Expires) X(req, Signature)
#define F_AdTicket(X) X(req, AdId) X(req, Placement) X(req, Issued) X(req, Seconds)
#define F_AdWatchedRequest(X) X(req, AdId) X(req, Placement)
#define F_AdCallback(X) X(req, AdId) X(req, AccountId) X(req, Placement) X(req, Completed) X(req, Signature)
// Used is opt here but omit in AdViewSummary: this record always writes the key, while the summary
// leaves it out when there is no value.
#define F_AdCompletion(X) X(req, AdId) X(req, Placement) X(req, Completed) X(opt, Used)
#define F_AdViewSummary(X) \
  X(req, AdId) X(req, Placement) X(req, Issued) X(omit, Completed) X(omit, Used) X(opt, UsedBy)
#define F_RunResult(X) X(req, RunId) X(req, Score) X(req, Coin) X(req, Fever)
#define F_RunSummary(X) \
  X(req, RunId) X(req, Issued) X(omit, Checked) X(req, Result) X(req, Score) X(req, Coin) X(req, Fever)
// Both members are omit, so an empty object is a valid request with neither set. Code that takes
// this record has to handle that case itself.
#define F_ReplayRequest(X) X(omit, RunId) X(omit, AccountId)
#define F_ReplayResult(X)                                                                         \
  X(req, RunId) X(req, AccountId) X(opt, DisplayName) X(req, Score) X(req, Seed) X(opt, AdFree) \
  X(req, Record) X(opt, Played)


template <class T>
void ReadValue(const json& j, std::vector<T>& out) {
  if (!j.is_array()) throw ReadError(std::string("expected an array, got ") + TypeName(j));
  // The elements are collected in a local vector and replace out only once all have been read, so
  // nothing is appended to old content and a bad element leaves out unchanged.
  std::vector<T> items;
  items.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    T v{};
    try {
      ReadValue(j[i], v);
    } catch (const ReadError& e) {
      // The index counts from zero, so a fault in the second element is reported under [1].
      throw ReadError("[" + std::to_string(i) + "]: " + e.what());
    }
    items.push_back(std::move(v));
  }
  out = std::move(items);
}
template <class T>
void ReadValue(const json& j, std::map<std::string, T>& out) {
  if (!j.is_object()) throw ReadError(std::string("expected an object, got ") + TypeName(j));
  std::map<std::string, T> items;
  for (auto it = j.begin(); it != j.end(); ++it) {
    T v{};
    try {
      ReadValue(it.value(), v);
    } catch (const ReadError& e) {
      // Adds the quoted map key to the message, as the vector reader does with the index.
      throw ReadError("\"" + it.key() + "\": " + e.what());
    }
    items.emplace(it.key(), std::move(v));
  }
  out = std::move(items);
}
template <class T>
json WriteValue(const std::vector<T>& v) {
  // Starting from an explicit array makes an empty vector come out as []; a default json value
  // would come out as null, which the vector reader refuses.
  json j = json::array();
  for (const auto& e : v) j.push_back(WriteValue(e));
  return j;
}
template <class T>
json WriteValue(const std::map<std::string, T>& v) {
  // Starts as an object for the same reason: an empty map must be written as {} and not as null.
  json j = json::object();
  for (const auto& [k, e] : v) j[k] = WriteValue(e);
  return j;
}

// Expands to the bodies of the overloads declared above. ScriptEnvelope, RunScriptRequest,
// AnalyticsEvent and ExportAccountRequest have no line here because their functions are written by
// hand below.
CHROMA_RECORD(CatalogItem, F_CatalogItem)
CHROMA_RECORD(InventoryItem, F_InventoryItem)
CHROMA_RECORD(Location, F_Location)
CHROMA_RECORD(PlayerProfile, F_PlayerProfile)
CHROMA_RECORD(LeaderboardEntry, F_LeaderboardEntry)
CHROMA_RECORD(UserDataRecord, F_UserDataRecord)
CHROMA_RECORD(AccountInfo, F_AccountInfo)
CHROMA_RECORD(SignInPayload, F_SignInPayload)
CHROMA_RECORD(SignInResult, F_SignInResult)
CHROMA_RECORD(ScriptLog, F_ScriptLog)
CHROMA_RECORD(ErrorReply, F_ErrorReply)
CHROMA_RECORD(CustomIdSignInRequest, F_CustomIdSignInRequest)
CHROMA_RECORD(GoogleSignInRequest, F_GoogleSignInRequest)
CHROMA_RECORD(LinkGoogleRequest, F_LinkGoogleRequest)
CHROMA_RECORD(PurchaseItemRequest, F_PurchaseItemRequest)
CHROMA_RECORD(PurchaseItemResult, F_PurchaseItemResult)
CHROMA_RECORD(LeaderboardRequest, F_LeaderboardRequest)
CHROMA_RECORD(LeaderboardAroundRequest, F_LeaderboardAroundRequest)
CHROMA_RECORD(LeaderboardResult, F_LeaderboardResult)
CHROMA_RECORD(UpdateDisplayNameRequest, F_UpdateDisplayNameRequest)
CHROMA_RECORD(UpdateDisplayNameResult, F_UpdateDisplayNameResult)
CHROMA_RECORD(LinkGoogleResult, F_LinkGoogleResult)
CHROMA_RECORD(AnalyticsBatch, F_AnalyticsBatch)
CHROMA_RECORD(AnalyticsAccepted, F_AnalyticsAccepted)
CHROMA_RECORD(DailyMission, F_DailyMission)
CHROMA_RECORD(GameRules, F_GameRules)
CHROMA_RECORD(LoginData, F_LoginData)
CHROMA_RECORD(RankData, F_RankData)
CHROMA_RECORD(DailyRewardData, F_DailyRewardData)
CHROMA_RECORD(UserDailyRewardData, F_UserDailyRewardData)
CHROMA_RECORD(ResponseCoinReward, F_ResponseCoinReward)
CHROMA_RECORD(ResponseFeverReward, F_ResponseFeverReward)
CHROMA_RECORD(ResponsePurchaseFeverTicket, F_ResponsePurchaseFeverTicket)
CHROMA_RECORD(ResponeDailyReward, F_ResponeDailyReward)
CHROMA_RECORD(ResponseDailyMissionClear, F_ResponseDailyMissionClear)
CHROMA_RECORD(LedgerEntry, F_LedgerEntry)
CHROMA_RECORD(StatisticValue, F_StatisticValue)
CHROMA_RECORD(NamedTime, F_NamedTime)
CHROMA_RECORD(SessionInfo, F_SessionInfo)
CHROMA_RECORD(AccountExport, F_AccountExport)
CHROMA_RECORD(DeleteAccountRequest, F_DeleteAccountRequest)
CHROMA_RECORD(DeleteAccountResult, F_DeleteAccountResult)
CHROMA_RECORD(RunTicket, F_RunTicket)
CHROMA_RECORD(AdTicket, F_AdTicket)
CHROMA_RECORD(AdWatchedRequest, F_AdWatchedRequest)
CHROMA_RECORD(AdCallback, F_AdCallback)
CHROMA_RECORD(AdCompletion, F_AdCompletion)
CHROMA_RECORD(RunResult, F_RunResult)
CHROMA_RECORD(RunSummary, F_RunSummary)
CHROMA_RECORD(AdViewSummary, F_AdViewSummary)
CHROMA_RECORD(ReplayRequest, F_ReplayRequest)
CHROMA_RECORD(ReplayResult, F_ReplayResult)

// A record without members: any object.
void ReadValue(const json& j, ExportAccountRequest&) { Reader r(j, "ExportAccountRequest"); }
json WriteValue(const ExportAccountRequest&) { return json::object(); }

// Records with a free-form JSON member.
void ReadValue(const json& j, ScriptEnvelope& v) {
  // Constructing the Reader is what rejects anything but an object, so it stays first even though
  // result is looked up directly on j.
  Reader r(j, "ScriptEnvelope");
  auto it = j.find("result");
  // The member is kept as JSON text, whatever its type. An absent result and an explicit null both
  // become the text null, so the two can't be told apart afterwards.
  v.result = (it == j.end()) ? "null" : it->dump();
  r.opt("logs", v.logs);
}
json WriteValue(const ScriptEnvelope& v) {
  json j = json::object();
  // Parsing the stored text again embeds it as real JSON: the text [1,2] is written as an array,
  // not as a quoted string. The last argument turns exceptions off, so text that is not JSON
  // yields a discarded value, which the next line replaces with null.
  json result = json::parse(v.result, nullptr, false);
  j["result"] = result.is_discarded() ? json(nullptr) : result;
  j["logs"] = WriteValue(v.logs);
  return j;
}

void ReadValue(const json& j, RunScriptRequest& v) {
  Reader r(j, "RunScriptRequest");
  r.req("FunctionName", v.FunctionName);
  auto it = j.find("FunctionParameter");
  // Handled like result in ScriptEnvelope: kept as JSON text, with null standing in for an absent
  // argument. FunctionName, in contrast, must be present.
  v.FunctionParameter = (it == j.end()) ? "null" : it->dump();
}
json WriteValue(const RunScriptRequest& v) {
  json j = json::object();
  j["FunctionName"] = v.FunctionName;
  json arg = json::parse(v.FunctionParameter, nullptr, false);
  j["FunctionParameter"] = arg.is_discarded() ? json(nullptr) : arg;
  return j;
}

void ReadValue(const json& j, AnalyticsEvent& v) {
  Reader r(j, "AnalyticsEvent");
  r.req("Name", v.Name);
  r.opt("Time", v.Time);
  // Cleared before the early return, so an event without Params ends up with an empty map and not
  // with earlier entries.
  v.Params.clear();
  auto it = j.find("Params");
  if (it == j.end() || it->is_null()) return;
  // Params is read without Reader::Read, so these messages have to spell out the record and field
  // themselves.
  if (!it->is_object()) throw ReadError("AnalyticsEvent.Params: expected an object");
  for (auto p = it->begin(); p != it->end(); ++p) {
    if (p->is_structured()) throw ReadError("AnalyticsEvent.Params." + p.key() + ": expected a scalar");
    // Strings are stored bare and other scalars as their JSON text: "abc" gives abc, 3 gives 3,
    // true gives true. The type is lost, so writing the event back turns 3 into the string "3".
    // Calling dump on a string would have added quotes.
    v.Params[p.key()] = p->is_string() ? p->get<std::string>() : p->dump();
  }
}
json WriteValue(const AnalyticsEvent& v) {
  json j = json::object();
  j["Name"] = v.Name;
  j["Time"] = FormatDateTime(v.Time);
  j["Params"] = WriteValue(v.Params);
  return j;
}

template <class T>
Result<T> ReadTop(const json& j) {
  try {
    // The record is local and is handed out only after a complete read; on failure the partly
    // filled one is dropped.
    T v{};
    ReadValue(j, v);
    return Result<T>::Ok(std::move(v));
  } catch (const ReadError& e) {
    // The two exception types are unrelated, so both need a handler. The second covers what the
    // library itself throws, for example from dump on a string that is not valid UTF-8.
    return Result<T>::Fail(e.what());
  } catch (const json::exception& e) {
    return Result<T>::Fail(e.what());
  }
}

template <class T>
Result<T> ParseTop(std::string_view text) {
  JsonProblem problem = JsonProblem::None;
  json j = ReadJson(text, &problem);
  // Only excessive depth gets its own message. Other refusals by ReadJson come back as a discarded
  // value and are reported as malformed JSON.
  if (problem == JsonProblem::TooDeep)
    return Result<T>::Fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  if (j.is_discarded()) return Result<T>::Fail("malformed JSON");
  return ReadTop<T>(j);
}

// Works on the bytes of UTF-8 text without decoding it. C2 85 (U+0085) is reported, while C2 A0 (a
// no-break space) passes. Tabs and line breaks count as control characters too.
bool HasControlCharacter(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, and every
    // non-ASCII letter would then compare below 0x20.
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080-U+009F are C2 80 .. C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < s.size()) {
      auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The checking pass of ReadJson: counts the open containers and looks at
// every key and text; returning false ends the pass at once.
class JsonChecker final : public nlohmann::json_sax<json> {
 public:
  explicit JsonChecker(bool refuseControl) : refuseControl_(refuseControl) {}
  JsonProblem problem = JsonProblem::None;
  // The latest key accepted so far, not a path. Leaving an object does not restore the outer key,
  // so in {"a":[{"b":1},"x"]} it is still b when x is checked.
  std::string lastKey;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t& value) override { return Text(value); }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool key(string_t& value) override {
    // A refused key is not recorded, so lastKey then names the key before it.
    if (!Text(value)) return false;
    lastKey = value;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override {
    --depth_;
    return true;
  }
  // Called by the parser for syntax errors only. When a callback above returns false the pass just
  // ends, so TooDeep and ControlCharacter are not overwritten here.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    problem = JsonProblem::Malformed;
    return false;
  }

 private:
  bool Open() {
    // The count is raised before the test, so exactly kMaxJsonDepth levels are allowed. Siblings
    // do not add up: [[1],[2]] reaches depth 2, because each end callback takes one off again.
    if (++depth_ > kMaxJsonDepth) {
      problem = JsonProblem::TooDeep;
      return false;
    }
    return true;
  }
  bool Text(const string_t& value) {
    if (refuseControl_ && HasControlCharacter(value)) {
      problem = JsonProblem::ControlCharacter;
      return false;
    }
    return true;
  }
  bool refuseControl_;
  // Objects and arrays open at this moment; back to zero at the end of a complete document.
  int depth_ = 0;
};

}  // namespace

// Parses twice. The first pass builds no tree, so text that is too deep is turned away before one
// is made; the second pass builds the value. Failure is signalled by a discarded value, and both
// out pointers may be null.
json ReadJson(std::string_view text, JsonProblem* problem, bool refuseControlCharacters, std::string* where) {
  JsonChecker checker(refuseControlCharacters);
  bool ok = json::sax_parse(text.begin(), text.end(), &checker);
  // Makes sure a failed pass never reports None, whichever way it ended.
  if (!ok && checker.problem == JsonProblem::None) checker.problem = JsonProblem::Malformed;
  if (problem) *problem = checker.problem;
  // Set on success too, when it holds the last key in the text; it stays empty if no key was
  // accepted.
  if (where) *where = checker.lastKey;
  if (!ok) return json(json::value_t::discarded);
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() && problem) *problem = JsonProblem::Malformed;
  return j;
}

// Generates the four public functions of a record. Parse goes through ReadJson, whereas FromJson
// takes a value that is already built, so the depth limit applies only to the text path. The
// writers return no Result, and dump requires the strings to be valid UTF-8. to_json lets the
// library convert a record to json implicitly.
#define CHROMA_PUBLIC(T)                                                     \
  template <>                                                                \
  Result<T> Parse<T>(std::string_view text) {                                \
    return ParseTop<T>(text);                                                \
  }                                                                          \
  std::string ToJson(const T& value) { return WriteValue(value).dump(); }    \
  template <>                                                                \
  Result<T> FromJson<T>(const json& value) {                                 \
    return ReadTop<T>(value);                                                \
  }                                                                          \
  void to_json(json& out, const T& value) { out = WriteValue(value); }

// A new record needs an entry in each block: CHROMA_DECLARE, a field list with CHROMA_RECORD or
// hand-written functions, and a line here.
CHROMA_PUBLIC(CatalogItem)
CHROMA_PUBLIC(InventoryItem)
CHROMA_PUBLIC(Location)
CHROMA_PUBLIC(PlayerProfile)
CHROMA_PUBLIC(LeaderboardEntry)
CHROMA_PUBLIC(UserDataRecord)
CHROMA_PUBLIC(AccountInfo)
CHROMA_PUBLIC(SignInPayload)
CHROMA_PUBLIC(SignInResult)
CHROMA_PUBLIC(ScriptLog)
CHROMA_PUBLIC(ScriptEnvelope)
CHROMA_PUBLIC(ErrorReply)
CHROMA_PUBLIC(CustomIdSignInRequest)
CHROMA_PUBLIC(GoogleSignInRequest)
CHROMA_PUBLIC(LinkGoogleRequest)
CHROMA_PUBLIC(LinkGoogleResult)
CHROMA_PUBLIC(RunScriptRequest)
CHROMA_PUBLIC(PurchaseItemRequest)
CHROMA_PUBLIC(PurchaseItemResult)
CHROMA_PUBLIC(LeaderboardRequest)
CHROMA_PUBLIC(LeaderboardAroundRequest)
CHROMA_PUBLIC(LeaderboardResult)
CHROMA_PUBLIC(UpdateDisplayNameRequest)
CHROMA_PUBLIC(UpdateDisplayNameResult)
CHROMA_PUBLIC(AnalyticsEvent)
CHROMA_PUBLIC(AnalyticsBatch)
CHROMA_PUBLIC(AnalyticsAccepted)
CHROMA_PUBLIC(DailyMission)
CHROMA_PUBLIC(GameRules)
CHROMA_PUBLIC(LoginData)
CHROMA_PUBLIC(RankData)
CHROMA_PUBLIC(DailyRewardData)
CHROMA_PUBLIC(UserDailyRewardData)
CHROMA_PUBLIC(ResponseCoinReward)
CHROMA_PUBLIC(ResponseFeverReward)
CHROMA_PUBLIC(ResponsePurchaseFeverTicket)
CHROMA_PUBLIC(ResponeDailyReward)
CHROMA_PUBLIC(ResponseDailyMissionClear)
CHROMA_PUBLIC(LedgerEntry)
CHROMA_PUBLIC(StatisticValue)
CHROMA_PUBLIC(NamedTime)
CHROMA_PUBLIC(SessionInfo)
CHROMA_PUBLIC(ExportAccountRequest)
CHROMA_PUBLIC(AccountExport)
CHROMA_PUBLIC(DeleteAccountRequest)
CHROMA_PUBLIC(DeleteAccountResult)
CHROMA_PUBLIC(RunTicket)
CHROMA_PUBLIC(AdTicket)
CHROMA_PUBLIC(AdWatchedRequest)
CHROMA_PUBLIC(AdCallback)
CHROMA_PUBLIC(AdCompletion)
CHROMA_PUBLIC(RunResult)
CHROMA_PUBLIC(RunSummary)
CHROMA_PUBLIC(AdViewSummary)
CHROMA_PUBLIC(ReplayRequest)
CHROMA_PUBLIC(ReplayResult)

template <>
Result<std::vector<DailyRewardData>> Parse<std::vector<DailyRewardData>>(std::string_view text) {
  // A bare array at the top level works because ReadTop accepts any type that has a ReadValue.
  // Errors then start with the index, as in [3]: DailyRewardData: missing "Day".
  return ParseTop<std::vector<DailyRewardData>>(text);
}
std::string ToJson(const std::vector<DailyRewardData>& value) { return WriteValue(value).dump(); }
template <>
Result<std::vector<CatalogItem>> Parse<std::vector<CatalogItem>>(std::string_view text) {
  return ParseTop<std::vector<CatalogItem>>(text);
}
// CHROMA_PUBLIC covers single records only, so each list that travels as a whole document needs
// its own Parse and ToJson pair like this one.
std::string ToJson(const std::vector<CatalogItem>& value) { return WriteValue(value).dump(); }

}  // namespace chroma::protocol

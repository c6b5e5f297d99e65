// The wire records of Records.h on nlohmann::json values, for code that
// already holds a parsed document (the HTTP layer, the game's backend client).
// Include only in .cpp files: nlohmann/json.hpp is heavy.
#pragma once

#include <nlohmann/json.hpp>

#include "protocol/Records.h"

namespace chroma::protocol {

enum class JsonProblem {
  None,
  Malformed,
  TooDeep,           // arrays and objects nested deeper than kMaxJsonDepth
  ControlCharacter,  // a key or a text holds U+0000-U+001F or U+007F-U+009F
};

// Parses a JSON document of the wire. A pass over the text checks it first,
// without building anything, and stops at the first container nested deeper
// than kMaxJsonDepth (and, when asked, at the first key or text with a
// control character), so every value built from it is shallow. On a problem
// the result is discarded, *problem says which, and *where names the last key
// read before it (empty at the top).
nlohmann::json ReadJson(std::string_view text, JsonProblem* problem, bool refuseControlCharacters = false,
                        std::string* where = nullptr);

// Converts a json value to a record; errors as in Parse<T>.
template <class T>
Result<T> FromJson(const nlohmann::json& value);

#define CHROMA_PROTOCOL_JSON(T)                              \
  template <>                                                \
  Result<T> FromJson<T>(const nlohmann::json& value);        \
  void to_json(nlohmann::json& out, const T& value);

CHROMA_PROTOCOL_JSON(CatalogItem)
CHROMA_PROTOCOL_JSON(InventoryItem)
CHROMA_PROTOCOL_JSON(Location)
CHROMA_PROTOCOL_JSON(PlayerProfile)
CHROMA_PROTOCOL_JSON(LeaderboardEntry)
CHROMA_PROTOCOL_JSON(UserDataRecord)
CHROMA_PROTOCOL_JSON(AccountInfo)
CHROMA_PROTOCOL_JSON(SignInPayload)
CHROMA_PROTOCOL_JSON(SignInResult)
CHROMA_PROTOCOL_JSON(ScriptLog)
CHROMA_PROTOCOL_JSON(ScriptEnvelope)
CHROMA_PROTOCOL_JSON(ErrorReply)
CHROMA_PROTOCOL_JSON(CustomIdSignInRequest)
CHROMA_PROTOCOL_JSON(GoogleSignInRequest)
CHROMA_PROTOCOL_JSON(LinkGoogleRequest)
CHROMA_PROTOCOL_JSON(LinkGoogleResult)
CHROMA_PROTOCOL_JSON(RunScriptRequest)
CHROMA_PROTOCOL_JSON(PurchaseItemRequest)
CHROMA_PROTOCOL_JSON(PurchaseItemResult)
CHROMA_PROTOCOL_JSON(LeaderboardRequest)
CHROMA_PROTOCOL_JSON(LeaderboardAroundRequest)
CHROMA_PROTOCOL_JSON(LeaderboardResult)
CHROMA_PROTOCOL_JSON(UpdateDisplayNameRequest)
CHROMA_PROTOCOL_JSON(UpdateDisplayNameResult)
CHROMA_PROTOCOL_JSON(AnalyticsEvent)
CHROMA_PROTOCOL_JSON(AnalyticsBatch)
CHROMA_PROTOCOL_JSON(AnalyticsAccepted)
CHROMA_PROTOCOL_JSON(DailyMission)
CHROMA_PROTOCOL_JSON(GameRules)
CHROMA_PROTOCOL_JSON(LoginData)
CHROMA_PROTOCOL_JSON(RankData)
CHROMA_PROTOCOL_JSON(DailyRewardData)
CHROMA_PROTOCOL_JSON(UserDailyRewardData)
CHROMA_PROTOCOL_JSON(ResponseCoinReward)
CHROMA_PROTOCOL_JSON(ResponseFeverReward)
CHROMA_PROTOCOL_JSON(ResponsePurchaseFeverTicket)
CHROMA_PROTOCOL_JSON(ResponeDailyReward)
CHROMA_PROTOCOL_JSON(ResponseDailyMissionClear)
CHROMA_PROTOCOL_JSON(LedgerEntry)
CHROMA_PROTOCOL_JSON(StatisticValue)
CHROMA_PROTOCOL_JSON(NamedTime)
CHROMA_PROTOCOL_JSON(SessionInfo)
CHROMA_PROTOCOL_JSON(ExportAccountRequest)
CHROMA_PROTOCOL_JSON(AccountExport)
CHROMA_PROTOCOL_JSON(DeleteAccountRequest)
CHROMA_PROTOCOL_JSON(DeleteAccountResult)
CHROMA_PROTOCOL_JSON(RunTicket)
CHROMA_PROTOCOL_JSON(AdTicket)
CHROMA_PROTOCOL_JSON(AdWatchedRequest)
CHROMA_PROTOCOL_JSON(AdCallback)
CHROMA_PROTOCOL_JSON(AdCompletion)
CHROMA_PROTOCOL_JSON(RunResult)
CHROMA_PROTOCOL_JSON(RunSummary)
CHROMA_PROTOCOL_JSON(AdViewSummary)
CHROMA_PROTOCOL_JSON(ReplayRequest)
CHROMA_PROTOCOL_JSON(ReplayResult)

#undef CHROMA_PROTOCOL_JSON

}  // namespace chroma::protocol

// The wire records: any bytes through the JSON reader and every record's
// parser. A record that parses must write JSON that parses back to the same
// text, and nothing may read past its input, loop or crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/Records.h"
#include "protocol/RecordsJson.h"

using namespace chroma::protocol;

namespace {

template <class T>
void RoundTrip(std::string_view text) {
  auto first = Parse<T>(text);
  if (!first) return;
  std::string written = ToJson(first.value());
  auto second = Parse<T>(written);
  if (!second || ToJson(second.value()) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  JsonProblem problem = JsonProblem::None;
  (void)ReadJson(text, &problem, (data[0] & 0x80) != 0);
  switch (data[0] % 16) {
    case 0: RoundTrip<SignInResult>(text); break;
    case 1: RoundTrip<ScriptEnvelope>(text); break;
    case 2: RoundTrip<LoginData>(text); break;
    case 3: RoundTrip<RankData>(text); break;
    case 4: RoundTrip<CatalogItem>(text); break;
    case 5: RoundTrip<InventoryItem>(text); break;
    case 6: RoundTrip<RunScriptRequest>(text); break;
    case 7: RoundTrip<PurchaseItemRequest>(text); break;
    case 8: RoundTrip<LeaderboardResult>(text); break;
    case 9: RoundTrip<AnalyticsBatch>(text); break;
    case 10: RoundTrip<ResponeDailyReward>(text); break;
    case 11: RoundTrip<ResponseDailyMissionClear>(text); break;
    case 12: RoundTrip<UserDailyRewardData>(text); break;
    case 13: RoundTrip<ErrorReply>(text); break;
    case 14: RoundTrip<CustomIdSignInRequest>(text); break;
    default: RoundTrip<UpdateDisplayNameRequest>(text); break;
  }
  return 0;
}

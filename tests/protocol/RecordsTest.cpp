// Wire records: exact key names, date-times, and parse errors that leave no
// half-filled record behind.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/Records.h"
#include "protocol/RecordsJson.h"

namespace chroma::protocol {
namespace {

using nlohmann::json;

// Builds records by hand, turns them into JSON with ToJson and back with Parse, and compares both
// sides with literal documents, so a renamed key or a changed type shows up as a failure.
// Date-times come first because the records carry them as text and the later tests build theirs
// through At. At dereferences the parse result without a check, so it is only for literals that
// are known to parse. Refusals are tested through the result's ok() and error(), and a result's
// value is read only after ok() has been asserted.
DateTime At(const char* iso) { return *ParseDateTime(iso); }

TEST(DateTimeText, FormatsAndParses) {
  EXPECT_EQ(FormatDateTime(EarliestDateTime()), "0001-01-01T00:00:00Z");
  EXPECT_EQ(ParseDateTime("0001-01-01T00:00:00Z"), EarliestDateTime());
  EXPECT_EQ(FormatDateTime(At("2026-12-22T20:31:05.250Z")), "2026-12-22T20:31:05.250Z");
  // Each pair is an input and the one text it must come back as. Output is always UTC with a Z:
  // 05:31:05+09:00 on the 23rd goes back nine hours to 20:31:05 on the 22nd, and 18:01:05-02:30
  // goes forward to the same instant. An input without a zone counts as UTC, seven fraction digits
  // come back as three, and a whole second prints no fraction.
  const std::pair<const char*, const char*> same[] = {
      {"2026-12-22T20:31:05Z", "2026-12-22T20:31:05Z"},
      {"2026-12-22T20:31:05", "2026-12-22T20:31:05Z"},
      {"2026-12-22T20:31:05.1234567Z", "2026-12-22T20:31:05.123Z"},
      {"2026-12-23T05:31:05+09:00", "2026-12-22T20:31:05Z"},
      {"2026-12-22T18:01:05-02:30", "2026-12-22T20:31:05Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
  };
  for (const auto& [in, out] : same) {
    auto t = ParseDateTime(in);
    ASSERT_TRUE(t) << in;
    EXPECT_EQ(FormatDateTime(*t), out) << in;
  }
  // Near misses, each breaking one rule: a date without a time, a day or month that does not
  // exist, hour 24, a doubled Z, slashes, a point with no digits after it, and an offset without
  // its colon.
  for (const char* bad : {"", "2026-12-22", "2026-02-30T00:00:00Z", "2026-12-22T24:00:00Z", "2026-12-22T10:00:00ZZ",
                          "2026-13-01T00:00:00Z", "2026/12/22T10:00:00Z", "2026-12-22T10:00:00.Z",
                          "2026-12-22T10:00:00+0900"}) {
    EXPECT_FALSE(ParseDateTime(bad)) << bad;
  }
}

TEST(Records, LoginDataKeysAndRoundTrip) {
  LoginData d;
  d.Time = At("2026-12-22T10:00:00Z");
  d.Score = 120;
  d.Rank = 3;
  d.CoinTime = EarliestDateTime();
  d.FeverTime = At("2026-12-22T18:00:00Z");
  d.FeverTicket = 2;
  CatalogItem item;
  item.ItemId = "Face_007";
  item.ItemClass = "Face";
  item.Tags = {"Remove"};
  item.VirtualCurrencyPrices = {{"CO", 300}};
  d.Catalog = {item};
  LeaderboardEntry e;
  e.AccountId = "ABC";
  e.Position = 3;
  e.StatValue = 120;
  e.Profile.Locations = {{"KR"}};
  d.Leaderboard = {e};
  InventoryItem inv;
  inv.ItemId = "ad";
  d.Inventory = {inv};

  auto j = json::parse(ToJson(d));
  for (const char* key : {"Time", "Score", "Rank", "CoinTime", "FeverTime", "FeverTicket", "Catalog", "Leaderboard",
                          "Inventory", "DailyMission"})
    EXPECT_TRUE(j.contains(key)) << key;
  // An unset mission keeps its key and is written as null, unlike Rules, whose key disappears when
  // unset.
  EXPECT_TRUE(j["DailyMission"].is_null());
  EXPECT_EQ(j["CoinTime"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(j["Leaderboard"][0]["Profile"]["Locations"][0]["CountryCode"], "KR");

  auto back = Parse<LoginData>(j.dump());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->Catalog[0].VirtualCurrencyPrices.at("CO"), 300u);
  EXPECT_FALSE(back->DailyMission);
  EXPECT_EQ(back->FeverTime, d.FeverTime);

  // The same record again with the optional mission set, so both the null and the filled form
  // survive a round trip.
  d.DailyMission = DailyMission{At("2026-12-22T00:00:00Z"), {1, 0, 0, 0, 0}, false};
  back = Parse<LoginData>(ToJson(d));
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_TRUE(back->DailyMission);
  EXPECT_EQ(back->DailyMission->MissionClear, (std::vector<int32_t>{1, 0, 0, 0, 0}));
}

// The server's amounts travel as "Rules": left out when absent (an older
// server's reply still parses, with none), their keys exact when present, and
// a "Rules" with a key missing is refused rather than read as zero.
TEST(Records, LoginDataRulesAreLeftOutWhenAbsentAndExactWhenSent) {
  LoginData d;
  auto j = json::parse(ToJson(d));
  EXPECT_FALSE(j.contains("Rules"));
  auto back = Parse<LoginData>(j.dump());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_FALSE(back->Rules);

  // The initialiser is positional, so it depends on the order of the fields in GameRules. All the
  // values differ, which means two swapped keys cannot cancel out in the comparison below.
  d.Rules = GameRules{60, 130, 35, 9000, 70, 3600, 2, 7200, {11, 12, 13, 14, 15, 16}};
  j = json::parse(ToJson(d));
  // Comparing the whole object also catches an extra key, which looking up single keys would miss.
  EXPECT_EQ(j["Rules"], json::parse(R"({"RevivePrice":60,"FeverTicketPrice":130,"RewardCoinAdBonus":35,
      "RewardCoinMaxPerHour":9000,"TimeRewardCoin":70,"TimeRewardCoinInterval":3600,"TimeRewardFever":2,
      "TimeRewardFeverInterval":7200,"MissionRewards":[11,12,13,14,15,16]})"));
  back = Parse<LoginData>(j.dump());
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_TRUE(back->Rules);
  EXPECT_EQ(back->Rules->RevivePrice, 60);
  EXPECT_EQ(back->Rules->MissionRewards.size(), 6u);

  // Removing one key from an otherwise complete object leaves that key as the only reason to fail,
  // and the error has to name it.
  j["Rules"].erase("RevivePrice");
  back = Parse<LoginData>(j.dump());
  ASSERT_FALSE(back.ok());
  EXPECT_NE(back.error().find("RevivePrice"), std::string::npos) << back.error();
}

TEST(Records, ScriptResultKeys) {
  auto j = json::parse(ToJson(ResponeDailyReward{0, true, 2, {1, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, EarliestDateTime()}));
  EXPECT_EQ(j, json::parse(R"({"Coin":0,"IsAd":true,"FeverTicket":2,"Day":[1,1,0,0,0,0],"AD":[1,0,0,0,0,0],
                               "Time":"0001-01-01T00:00:00Z"})"));
  // The keys of this record are lower case, unlike its neighbours', and a rank of -1 must stay
  // negative on the wire.
  j = json::parse(ToJson(RankData{10, -1, {}}));
  EXPECT_EQ(j, json::parse(R"({"score":10,"rank":-1,"leaderboard":[]})"));
  j = json::parse(ToJson(ResponseCoinReward{100, At("2026-12-22T14:00:00Z"), 300}));
  EXPECT_EQ(j, json::parse(R"({"RewardCoin":100,"Time":"2026-12-22T14:00:00Z","Coin":300})"));
  j = json::parse(ToJson(ResponseDailyMissionClear{50, 50, DailyMission{EarliestDateTime(), {1, 0, 0, 0, 0}, false}}));
  EXPECT_EQ(j["DailyMission"]["MissionAll"], false);
  // Parse also takes a list of records as the top-level document, not just a single object.
  auto table = Parse<std::vector<DailyRewardData>>(R"([{"Day":0,"Type":"FeverTicket","Value":100,"Value2":1}])");
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table.value()[0].Type, "FeverTicket");
}

TEST(Records, BadDocumentsAreRefusedWhole) {
  struct Case {
    const char* what;
    const char* text;
    const char* mentions;
  };
  // Each document has a single fault, and the third text is a fragment the error must contain, so
  // the rest of the message may be reworded. In the range case 2147483648 is one more than the
  // largest signed 32-bit value, 2147483647, and must be refused instead of wrapping to a negative
  // number.
  const Case cases[] = {
      {"malformed", R"({"Coin": 1,)", "malformed"},
      {"not an object", R"([1, 2])", "expected an object"},
      {"missing key", R"({"Coin":1,"IsAd":false,"FeverTicket":0,"Day":[],"AD":[]})", "Time"},
      {"wrong type", R"({"Coin":"1","IsAd":false,"FeverTicket":0,"Day":[],"AD":[],"Time":"2026-12-22T00:00:00Z"})",
       "Coin"},
      {"out of range", R"({"Coin":2147483648,"IsAd":false,"FeverTicket":0,"Day":[],"AD":[],"Time":"2026-12-22T00:00:00Z"})",
       "range"},
      {"bad list entry", R"({"Coin":1,"IsAd":false,"FeverTicket":0,"Day":[1,"x"],"AD":[],"Time":"2026-12-22T00:00:00Z"})",
       "Day"},
      {"bad date", R"({"Coin":1,"IsAd":false,"FeverTicket":0,"Day":[],"AD":[],"Time":"yesterday"})", "Time"},
  };
  for (const auto& c : cases) {
    auto r = Parse<ResponeDailyReward>(c.text);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().find(c.mentions), std::string::npos) << c.what << ": " << r.error();
  }
  // A negative price is refused both as a plain field and as an entry inside the currency map.
  EXPECT_FALSE(Parse<InventoryItem>(R"({"ItemId":"x","UnitPrice":-1})").ok());
  EXPECT_FALSE(Parse<CatalogItem>(R"({"ItemId":"x","ItemClass":"Body","VirtualCurrencyPrices":{"CO":-5}})").ok());
}

TEST(Records, EnvelopeKeepsTheResultValueAsIs) {
  auto env = Parse<ScriptEnvelope>(R"({"result": 42, "logs": [{"Level":"Error","Message":"no"}]})");
  ASSERT_TRUE(env.ok()) << env.error();
  // The result is held as JSON text, so the number 42 becomes the string "42". The caller parses
  // it a second time as the type it expects, as is done with RankData below.
  EXPECT_EQ(env->result, "42");
  ASSERT_EQ(env->logs.size(), 1u);
  EXPECT_EQ(env->logs[0].Message, "no");
  env = Parse<ScriptEnvelope>(R"({"result": {"score": 1, "rank": 0, "leaderboard": []}, "logs": []})");
  ASSERT_TRUE(env.ok());
  auto rank = Parse<RankData>(env->result);
  ASSERT_TRUE(rank.ok()) << rank.error();
  EXPECT_EQ(rank->score, 1);
  // An envelope with nothing set still writes both keys, with null standing for the result.
  EXPECT_EQ(json::parse(ToJson(ScriptEnvelope{})), json::parse(R"({"result":null,"logs":[]})"));
}

TEST(Records, JsonValueOverloads) {
  // The record converts straight to a json value, and FromJson reads such a value without going
  // through text.
  json j = SignInPayload{};
  EXPECT_TRUE(j.is_object());
  auto back = FromJson<SignInPayload>(j);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_FALSE(back->Profile);
  // The braces build the object {"Position":1}, which lacks the entry's other keys and is refused
  // just as a text document would be.
  EXPECT_FALSE(FromJson<LeaderboardEntry>(json{{"Position", 1}}).ok());
}

}  // namespace
}  // namespace chroma::protocol

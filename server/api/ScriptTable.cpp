#include "server/api/ScriptTable.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <map>

#include "protocol/RecordsJson.h"

namespace chroma::server {

namespace {

using nlohmann::json;

// Argument readers. A missing optional key takes its default.
struct Args {
  const json& j;

  Result<int32_t> Int(const char* key) const {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return MakeError(ErrorCode::InvalidArgument, std::string("missing \"") + key + "\"");
    if (!it->is_number_integer())
      return MakeError(ErrorCode::InvalidArgument, std::string("\"") + key + "\" must be an integer");
    if (it->is_number_unsigned() ? it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                                 : (it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                    it->get<int64_t>() > std::numeric_limits<int32_t>::max()))
      return MakeError(ErrorCode::InvalidArgument, std::string("\"") + key + "\" is out of range");
    return static_cast<int32_t>(it->get<int64_t>());
  }
  Result<bool> Bool(const char* key, bool fallback) const {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) return MakeError(ErrorCode::InvalidArgument, std::string("\"") + key + "\" must be a bool");
    return it->get<bool>();
  }
  Result<std::optional<std::string>> Text(const char* key) const {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return MakeError(ErrorCode::InvalidArgument, std::string("\"") + key + "\" must be a text");
    return std::optional<std::string>{it->get<std::string>()};
  }
};

template <class T>
Result<protocol::ScriptEnvelope> Envelope(const Result<ScriptReply<T>>& r) {
  if (!r) return r.error();
  protocol::ScriptEnvelope env;
  const auto& reply = r.value();
  if (reply.value) {
    json v = *reply.value;
    env.result = v.dump();
  }
  for (const auto& line : reply.logs) env.logs.push_back({"Error", line});
  return env;
}

using Script = std::function<Result<protocol::ScriptEnvelope>(Backend&, const Session&, const Args&)>;

const std::map<std::string, Script, std::less<>>& Scripts() {
  static const std::map<std::string, Script, std::less<>> table = {
      {"Login",
       [](Backend& b, const Session& s, const Args& a) -> Result<protocol::ScriptEnvelope> {
         auto version = a.Text("version");
         if (!version) return version.error();
         return Envelope(b.Login(s, version.value()));
       }},
      {"NewBestScore",
       [](Backend& b, const Session& s, const Args& a) -> Result<protocol::ScriptEnvelope> {
         auto score = a.Int("score");
         if (!score) return score.error();
         return Envelope(b.NewBestScore(s, score.value()));
       }},
      {"RewardCoin",
       [](Backend& b, const Session& s, const Args& a) -> Result<protocol::ScriptEnvelope> {
         auto coin = a.Int("coin");
         if (!coin) return coin.error();
         auto ad = a.Bool("AD", false);
         if (!ad) return ad.error();
         return Envelope(b.RewardCoin(s, coin.value(), ad.value()));
       }},
      {"StartFever", [](Backend& b, const Session& s, const Args&) { return Envelope(b.StartFever(s)); }},
      {"CoinRevive", [](Backend& b, const Session& s, const Args&) { return Envelope(b.CoinRevive(s)); }},
      {"PurchaseFeverTicket",
       [](Backend& b, const Session& s, const Args&) { return Envelope(b.PurchaseFeverTicket(s)); }},
      {"TimeRewardCoin", [](Backend& b, const Session& s, const Args&) { return Envelope(b.TimeRewardCoin(s)); }},
      {"TimeRewardFever", [](Backend& b, const Session& s, const Args&) { return Envelope(b.TimeRewardFever(s)); }},
      {"DailyReward",
       [](Backend& b, const Session& s, const Args& a) -> Result<protocol::ScriptEnvelope> {
         auto ad = a.Bool("AD", false);
         if (!ad) return ad.error();
         return Envelope(b.DailyReward(s, ad.value()));
       }},
      {"DailyMissionClear",
       [](Backend& b, const Session& s, const Args& a) -> Result<protocol::ScriptEnvelope> {
         auto index = a.Int("index");
         if (!index) return index.error();
         return Envelope(b.DailyMissionClear(s, index.value()));
       }},
      {"DailyMissionReset",
       [](Backend& b, const Session& s, const Args&) { return Envelope(b.DailyMissionReset(s)); }},
  };
  return table;
}

}  // namespace

Result<protocol::ScriptEnvelope> RunScript(Backend& backend, const Session& session, const std::string& name,
                                           const json& argument) {
  const auto& table = Scripts();
  auto it = table.find(name);
  if (it == table.end()) return MakeError(ErrorCode::UnknownScript, "no script named \"" + name + "\"");
  static const json kEmpty = json::object();
  if (!argument.is_null() && !argument.is_object())
    return MakeError(ErrorCode::InvalidArgument, "FunctionParameter must be an object");
  Args args{argument.is_null() ? kEmpty : argument};
  return it->second(backend, session, args);
}

}  // namespace chroma::server

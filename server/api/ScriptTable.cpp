#include "server/api/ScriptTable.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "protocol/Contract.h"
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
  // The run a call names ("run", "ticket", and "record" unless sent
  // before); none when "run" is absent.
  Result<std::optional<RunClaim>> Run() const {
    auto run = Text(protocol::kRunKey.data());
    if (!run) return run.error();
    if (!run.value()) return std::optional<RunClaim>{};
    auto ticket = Text(protocol::kTicketKey.data());
    if (!ticket) return ticket.error();
    if (!ticket.value()) return MakeError(ErrorCode::InvalidArgument, "a \"run\" needs its \"ticket\"");
    auto record = Text(protocol::kRecordKey.data());
    if (!record) return record.error();
    RunClaim claim{*run.value(), *ticket.value(), record.value()};
    auto ads = j.find(protocol::kRunAdsKey.data());
    if (ads != j.end() && !ads->is_null()) {
      if (!ads->is_array() || ads->size() > kMaxRunAds)
        return MakeError(ErrorCode::InvalidArgument, "\"ads\" must be a list of at most " +
                                                         std::to_string(kMaxRunAds) + " ad view ids");
      for (const auto& id : *ads) {
        if (!id.is_string()) return MakeError(ErrorCode::InvalidArgument, "\"ads\" must hold ad view ids");
        claim.ads.push_back(id.get<std::string>());
      }
    }
    return std::optional<RunClaim>{std::move(claim)};
  }
  // A run takes at most one ad continue and one ad fever.
  static constexpr size_t kMaxRunAds = 8;
  // The ad view a reward names ("ad"), if any.
  Result<std::optional<std::string>> AdView() const { return Text(protocol::kAdKey.data()); }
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

using protocol::ScriptId;

// What the core answers a script: the contract's reply record, or a refusal.
template <ScriptId Id>
using Outcome = Result<ScriptReply<typename protocol::ScriptRecords<Id>::Reply>>;

using ScriptCall = Result<protocol::ScriptEnvelope> (*)(Backend&, const Session&, const Args&);

struct ScriptRow {
  ScriptId id;
  ScriptCall call;
};

// Call (a captureless lambda) reads the arguments and asks the core; the
// reply is checked against the contract's record and put in the envelope.
template <ScriptId Id, class Call>
Result<protocol::ScriptEnvelope> Run(Backend& b, const Session& s, const Args& a) {
  Outcome<Id> outcome = Call{}(b, s, a);
  return Envelope(outcome);
}

template <ScriptId Id, class Call>
constexpr ScriptRow Row(Call) {
  return ScriptRow{Id, &Run<Id, Call>};
}

// The JSON text of the lists the core shares (the catalogue of a version,
// the top list), written once per list and kept while it is the current
// one: the core replaces a list when it changes, so the list's address, held
// here, names its contents.
class ListTexts {
 public:
  template <class List>
  std::shared_ptr<const std::string> Of(std::string_view slot, const std::shared_ptr<const List>& list) {
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(slot);
      if (it != entries_.end() && it->second.list == list) return it->second.text;
    }
    auto text = std::make_shared<const std::string>(json(*list).dump());
    std::lock_guard lock(mutex_);
    // Slots are named by catalogue versions the clients ask for: keep few.
    if (entries_.size() >= kMaxSlots && !entries_.count(slot)) entries_.clear();
    entries_[std::string(slot)] = Entry{list, text};
    return text;
  }

 private:
  static constexpr size_t kMaxSlots = 16;
  struct Entry {
    std::shared_ptr<const void> list;
    std::shared_ptr<const std::string> text;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// Replaces the first `marker` of `text` (an empty array written for the
// record) with `value`; false when it is not there.
bool Splice(std::string& text, std::string_view marker, std::string_view value) {
  auto at = text.find(marker);
  if (at == std::string::npos) return false;
  text.replace(at + marker.size() - 2, 2, value);
  return true;
}

// "Login"'s reply written straight from the shared lists' kept texts: the
// player's own fields through the record's writer, with the two lists
// empty, then the lists' texts put in their place. The keys are in the
// order the JSON writer sorts them, as for every other reply.
ListTexts& SharedTexts() {
  static ListTexts texts;
  return texts;
}

Result<protocol::ScriptEnvelope> LoginReply(Backend& b, const Session& s, const Args& a) {
  ListTexts& texts = SharedTexts();
  auto version = a.Text("version");
  if (!version) return version.error();
  auto reply = b.LoginShared(s, version.value());
  if (!reply) return reply.error();
  protocol::ScriptEnvelope env;
  const Backend::LoginParts& parts = *reply.value().value;
  std::string out = json(parts.player).dump();
  std::string catalogSlot = "catalog " + parts.catalogVersion;
  // Catalog is the first key and Leaderboard follows Inventory, whose texts are escaped, so the markers are
  // found only as the keys themselves.
  if (!Splice(out, R"({"Catalog":[])", *texts.Of(catalogSlot, parts.catalog)) ||
      !Splice(out, R"(,"Leaderboard":[])", *texts.Of("top", parts.top)))
    return MakeError(ErrorCode::Internal, "the Login reply could not be written");
  env.result = std::move(out);
  return env;
}

// "NewBestScore"'s reply the same way: the top list's kept text when the
// call answers with the list every caller shares (a score that is not
// better, or a best outside the list), written anew only for a list of its
// own (the player moved into it).
Result<protocol::ScriptEnvelope> NewBestScoreReply(Backend& b, const Session& s, const Args& a) {
  auto score = a.Int("score");
  if (!score) return score.error();
  auto run = a.Run();
  if (!run) return run.error();
  auto reply = b.NewBestScoreShared(s, score.value(), run.value());
  if (!reply) return reply.error();
  protocol::ScriptEnvelope env;
  for (const auto& line : reply.value().logs) env.logs.push_back({"Error", line});
  if (const auto& parts = reply.value().value) {
    std::string out = json(parts->reply).dump();
    std::shared_ptr<const std::string> kept;
    std::string own;
    if (parts->sharedTop) {
      kept = SharedTexts().Of("top", parts->top);
    } else {
      own = json(*parts->top).dump();
    }
    // "leaderboard" is the first key.
    if (!Splice(out, R"({"leaderboard":[])", kept ? *kept : own))
      return MakeError(ErrorCode::Internal, "the NewBestScore reply could not be written");
    env.result = std::move(out);
  }
  return env;
}

constexpr ScriptRow kScriptRows[] = {
    ScriptRow{ScriptId::Login, &LoginReply},
    ScriptRow{ScriptId::NewBestScore, &NewBestScoreReply},
    Row<ScriptId::RewardCoin>([](Backend& b, const Session& s, const Args& a) -> Outcome<ScriptId::RewardCoin> {
      auto coin = a.Int("coin");
      if (!coin) return coin.error();
      auto ad = a.Bool("AD", false);
      if (!ad) return ad.error();
      auto run = a.Run();
      if (!run) return run.error();
      auto view = a.AdView();
      if (!view) return view.error();
      return b.RewardCoin(s, coin.value(), ad.value(), run.value(), view.value());
    }),
    Row<ScriptId::StartFever>([](Backend& b, const Session& s, const Args&) { return b.StartFever(s); }),
    Row<ScriptId::CoinRevive>([](Backend& b, const Session& s, const Args&) { return b.CoinRevive(s); }),
    Row<ScriptId::PurchaseFeverTicket>(
        [](Backend& b, const Session& s, const Args&) { return b.PurchaseFeverTicket(s); }),
    Row<ScriptId::TimeRewardCoin>([](Backend& b, const Session& s, const Args& a) -> Outcome<ScriptId::TimeRewardCoin> {
      auto view = a.AdView();
      if (!view) return view.error();
      return b.TimeRewardCoin(s, view.value());
    }),
    Row<ScriptId::TimeRewardFever>(
        [](Backend& b, const Session& s, const Args& a) -> Outcome<ScriptId::TimeRewardFever> {
          auto view = a.AdView();
          if (!view) return view.error();
          return b.TimeRewardFever(s, view.value());
        }),
    Row<ScriptId::DailyReward>([](Backend& b, const Session& s, const Args& a) -> Outcome<ScriptId::DailyReward> {
      auto ad = a.Bool("AD", false);
      if (!ad) return ad.error();
      auto view = a.AdView();
      if (!view) return view.error();
      return b.DailyReward(s, ad.value(), view.value());
    }),
    Row<ScriptId::DailyMissionClear>(
        [](Backend& b, const Session& s, const Args& a) -> Outcome<ScriptId::DailyMissionClear> {
          auto index = a.Int("index");
          if (!index) return index.error();
          auto view = a.AdView();
          if (!view) return view.error();
          return b.DailyMissionClear(s, index.value(), view.value());
        }),
    Row<ScriptId::DailyMissionReset>([](Backend& b, const Session& s, const Args&) { return b.DailyMissionReset(s); }),
    Row<ScriptId::StartRun>([](Backend& b, const Session& s, const Args&) { return b.StartRun(s); }),
    Row<ScriptId::EndRun>([](Backend& b, const Session& s, const Args& a) -> Outcome<ScriptId::EndRun> {
      auto run = a.Run();
      if (!run) return run.error();
      if (!run.value()) return MakeError(ErrorCode::InvalidArgument, "missing \"run\"");
      return b.EndRun(s, *run.value());
    }),
    Row<ScriptId::StartAd>([](Backend& b, const Session& s, const Args& a) -> Outcome<ScriptId::StartAd> {
      auto placement = a.Text(protocol::kPlacementKey.data());
      if (!placement) return placement.error();
      if (!placement.value()) return MakeError(ErrorCode::InvalidArgument, "missing \"placement\"");
      return b.StartAd(s, *placement.value());
    }),
};

constexpr bool EveryScriptHasOneRow() {
  if (std::size(kScriptRows) != protocol::kScripts.size()) return false;
  for (const auto& script : protocol::kScripts) {
    int rows = 0;
    for (const auto& row : kScriptRows) rows += row.id == script.id;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(EveryScriptHasOneRow(), "every script of protocol::kScripts needs exactly one row");

ScriptCall CallOf(ScriptId id) {
  for (const auto& row : kScriptRows)
    if (row.id == id) return row.call;
  return nullptr;  // unreachable: checked above
}

}  // namespace

Result<protocol::ScriptEnvelope> RunScript(Backend& backend, const Session& session, const std::string& name,
                                           const json& argument) {
  auto id = protocol::ScriptByName(name);
  if (!id) return MakeError(ErrorCode::UnknownScript, "no script named \"" + name + "\"");
  static const json kEmpty = json::object();
  if (!argument.is_null() && !argument.is_object())
    return MakeError(ErrorCode::InvalidArgument, "FunctionParameter must be an object");
  // Every key must be a field of the script's argument record: a key the
  // server does not read would be dropped without a word.
  if (argument.is_object())
    for (auto it = argument.begin(); it != argument.end(); ++it)
      if (!protocol::ScriptTakes(*id, it.key()))
        return MakeError(ErrorCode::UnknownArgument,
                         "\"" + name + "\" takes no argument \"" + it.key() + "\"");
  Args args{argument.is_null() ? kEmpty : argument};
  auto envelope = CallOf(*id)(backend, session, args);
  if (envelope) backend.metrics().CountScript(name, !envelope.value().logs.empty());
  return envelope;
}

}  // namespace chroma::server

// The players' pages: search, one player's state, the ledger by pages, and
// support's changes: grant and take, ban and unban, rename, export, delete.
#include "protocol/RecordsJson.h"
#include "server/api/ExportStream.h"
#include "server/console/ConsoleContext.h"
#include "server/core/DataRights.h"
#include "server/core/Wallet.h"

namespace chroma::server::console {

namespace {

// The most an operator may grant or take in one call.
constexpr int64_t kMaxOperatorAmount = 1'000'000;

// A guest's custom id is its only credential: whoever holds it can sign in
// as the guest. Viewers never see it; support and admins see the last four
// characters of a long one and nothing of a short one, and read the whole of
// it only through the audited reveal route.
json CustomIdFor(const std::optional<std::string>& customId, Role role) {
  if (!customId || role == Role::Viewer) return nullptr;
  const std::string& id = *customId;
  constexpr size_t kShown = 4;
  if (id.size() < 4 * kShown) return "\u2022\u2022\u2022\u2022";
  return "\u2022\u2022\u2022\u2022" + id.substr(id.size() - kShown);
}

json AccountJson(const store::AccountRow& a, Role role) {
  return {{"AccountId", a.id},
          {"CustomId", CustomIdFor(a.customId, role)},
          {"HasCustomId", a.customId.has_value()},
          {"GoogleLinked", a.googleSubject.has_value()},
          {"DisplayName", a.displayName},
          {"CountryCode", a.countryCode},
          {"Created", Time(a.created)}};
}

// Maps no ban to JSON null, so one helper serves the replies and the audit's before and after
// values.
json BanJson(const std::optional<store::BanRow>& ban) {
  if (!ban) return nullptr;
  return {{"Reason", ban->reason}, {"Actor", ban->actor}, {"Since", Time(ban->since)}};
}

// The player's JSON records as JSON, not as texts inside JSON.
json Embedded(const std::string& text) {
  // The last argument turns exceptions off: text that is not valid JSON gives a discarded value,
  // which is then shown as a plain string. One malformed record therefore does not fail the whole
  // page.
  json j = json::parse(text, nullptr, false);
  return j.is_discarded() ? json(text) : j;
}

// Runs `change` in a write transaction that holds the account's lock, on the
// account when it exists and is not erased.
template <typename Change>
ApiResponse WriteToLivePlayer(Context& c, const std::string& id, Change change) {
  // This helper does not commit. Each change must call tx.Commit() itself once its audit row is
  // written, and a change that returns an error before that leaves nothing behind.
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) -> ApiResponse {
    // The lock comes before the account is read, so the liveness check and whatever the change
    // reads next belong to one locked state.
    tx.LockAccount(id);
    auto account = LiveAccount(tx, id);
    if (!account) return ErrorResponse(account.error());
    return change(tx, account.value());
  });
}

// A grant or a take names its action in the body as well as in its path, so
// a form that posts to the wrong route (a default button, Enter) changes
// nothing; above console.confirm_above it also carries "Confirmed": true.
ApiResponse ChangeBalance(Context& c, const Call& call, int sign) {
  const std::string& id = call.params[0];
  const char* action = sign > 0 ? "grant" : "take";
  auto named = call.body.find("Action");
  if (named == call.body.end() || !named->is_string() || named->get<std::string>() != action)
    return Fail(ErrorCode::InvalidArgument, std::string("this route needs \"Action\": \"") + action +
                                                "\" in its body; nothing was changed");
  auto currency = TextOf(call.body, "Currency", 1, 8);
  if (!currency) return ErrorResponse(currency.error());
  if (currency.value() != kCoins && currency.value() != kFeverTickets)
    return Fail(ErrorCode::UnknownCurrency, "the currency is \"CO\" (coins) or \"FT\" (fever tickets)");
  auto amount = IntegerOf(call.body, "Amount", 1, kMaxOperatorAmount);
  if (!amount) return ErrorResponse(amount.error());
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  if (amount.value() > c.settings.confirmAbove) {
    auto confirmed = call.body.find("Confirmed");
    if (confirmed == call.body.end() || !confirmed->is_boolean() || !confirmed->get<bool>())
      return Fail(ErrorCode::InvalidArgument, "an amount above " + std::to_string(c.settings.confirmAbove) +
                                                  " needs \"Confirmed\": true; nothing was changed");
  }
  return WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow&) {
    auto now = c.clock.Now();
    int64_t before = tx.Balance(id, currency.value());
    int64_t delta = sign * amount.value();
    auto after = ApplyDelta(tx, id, currency.value(), delta, "operator " + call.caller->op.name + ": " + reason.value(),
                            now);
    if (!after) return ErrorResponse(after.error());
    Audit(tx, c, *call.caller, sign > 0 ? "player.grant" : "player.take", id, reason.value(),
          {{"Currency", currency.value()}, {"Balance", before}},
          {{"Currency", currency.value()}, {"Balance", after.value()}, {"Delta", delta}});
    tx.Commit();
    return Reply({{"Currency", currency.value()}, {"Balance", after.value()}});
  });
}

}  // namespace

ApiResponse SearchPlayers(Context& c, const Call& call) {
  auto it = call.query.find("q");
  std::string text = it == call.query.end() ? "" : it->second;
  if (text.empty() || text.size() > 128) return Fail(ErrorCode::InvalidArgument, "q must hold 1 to 128 bytes");
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    json players = json::array();
    for (const auto& a : tx.SearchAccounts(text, 50)) {
      json p = AccountJson(a, call.caller->role);
      p["Banned"] = tx.FindBan(a.id).has_value();
      p["Deleted"] = tx.FindDeletion(a.id).has_value();
      players.push_back(std::move(p));
    }
    return Reply({{"Players", players}});
  });
}

ApiResponse PlayerDetail(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    auto account = tx.FindAccount(id);
    if (!account) return Fail(ErrorCode::AccountNotFound, "no account " + id);
    auto now = c.clock.Now();
    json balances = {{kCoins, 0}, {kFeverTickets, 0}};
    for (const auto& [currency, amount] : tx.Balances(id)) balances[currency] = amount;
    json score = nullptr;
    if (auto best = tx.FindStatistic(id, kScoreStatistic)) {
      auto position = tx.Position(id, kScoreStatistic);
      score = {{"Value", best->value}, {"Position", position ? json(*position) : json(nullptr)},
               {"Updated", Time(best->updated)}};
    }
    json records = json::object();
    for (const auto& [key, record] : tx.PlayerData(id))
      records[key] = {{"Value", Embedded(record.Value)}, {"LastUpdated", Time(record.LastUpdated)}};
    auto mission = tx.FindDailyMission(id);
    json timers = json::array();
    for (const auto& t : tx.TimersOf(id)) timers.push_back({{"Name", t.Name}, {"Time", Time(t.Time)}});
    json sessions = json::array();
    for (const auto& s : tx.SessionsOf(id))
      sessions.push_back({{"Created", Time(s.created)}, {"Expires", Time(s.expires)}, {"Live", s.expires > now}});
    auto deleted = tx.FindDeletion(id);
    return Reply({{"Account", AccountJson(*account, call.caller->role)},
                  {"Deleted", deleted ? json(Time(*deleted)) : json(nullptr)},
                  {"Ban", BanJson(tx.FindBan(id))},
                  {"Balances", balances},
                  {"Inventory", tx.Inventory(id)},
                  {"Score", score},
                  {"PlayerData", records},
                  {"DailyMission", mission ? json(*mission) : json(nullptr)},
                  {"Timers", timers},
                  {"Sessions", sessions},
                  {"LedgerRows", tx.LedgerCount(id)}});
  });
}

// Returns one page of the ledger. Next holds the id of the page's last row, for the caller to send
// back as "before" to get the following page.
ApiResponse PlayerLedger(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto before = QueryInteger(call, "before", 0, 0, INT64_MAX / 2);
  if (!before) return ErrorResponse(before.error());
  auto count = QueryInteger(call, "count", 20, 1, 200);
  if (!count) return ErrorResponse(count.error());
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    if (!tx.FindAccount(id)) return Fail(ErrorCode::AccountNotFound, "no account " + id);
    auto rows = tx.LedgerPage(id, before.value(), static_cast<int32_t>(count.value()));
    json entries = json::array();
    for (const auto& r : rows) {
      entries.push_back({{"Id", r.id},
                         {"Currency", r.currency},
                         {"Delta", r.delta},
                         {"BalanceAfter", r.balanceAfter},
                         {"Reason", r.reason},
                         {"Time", Time(r.time)}});
    }
    // A full page may have more behind it. With count 20, 20 rows give a Next and 13 rows give
    // null; if the ledger ends exactly on a full page, the next call returns no entries and null.
    // Since count is at least 1, back() is not reached on an empty page.
    json next = rows.size() == static_cast<size_t>(count.value()) ? json(rows.back().id) : json(nullptr);
    return Reply({{"Entries", entries}, {"Next", next}, {"Total", tx.LedgerCount(id)}});
  });
}

// The player's checked runs, the latest first, with what their check gave.
ApiResponse PlayerRuns(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto count = QueryInteger(call, "count", 20, 1, 200);
  if (!count) return ErrorResponse(count.error());
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    if (!tx.FindAccount(id)) return Fail(ErrorCode::AccountNotFound, "no account " + id);
    auto best = tx.FindStatistic(id, kScoreStatistic);
    json runs = json::array();
    for (const auto& r : tx.CheckedRunsOf(id, static_cast<int32_t>(count.value()))) {
      json removed = nullptr;
      if (r.removed) removed = {{"Time", Time(*r.removed)}, {"Reason", r.removedReason}, {"Actor", r.removedBy}};
      runs.push_back({{"RunId", r.id},
                      {"Issued", Time(r.issued)},
                      {"Checked", r.submitted ? json(Time(*r.submitted)) : json(nullptr)},
                      {"Result", r.result},
                      {"Detail", r.detail},
                      {"Score", r.score},
                      {"Coins", r.coins},
                      {"Fevers", r.fevers},
                      {"Finished", r.plays > 0},
                      {"Seconds", static_cast<double>(r.ticks) / 60.0},
                      {"RecordKept", r.record.has_value()},
                      {"Best", best && best->runId == r.id},
                      {"ScoreClaimed", r.scoreClaimed},
                      {"CoinsPaid", r.coinsPaid},
                      {"Removed", removed}});
    }
    return Reply({{"Runs", runs}});
  });
}

// Takes the player's best score off the boards (a cheat found by other
// means, a fault of ours): the run that holds it is marked removed and the
// best becomes the player's next accepted run's, or none.
ApiResponse RemoveScore(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  return WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow&) {
    if (!tx.FindStatistic(id, kScoreStatistic)) return Fail(ErrorCode::InvalidArgument, "the player has no score");
    auto change = c.backend.RemoveBestScore(tx, id, reason.value(), call.caller->op.name);
    auto opt = [](const auto& v) { return v ? json(*v) : json(nullptr); };
    json before = {{"Score", opt(change.before)}, {"Run", opt(change.removedRun)}};
    json after = {{"Score", opt(change.after)}, {"Run", opt(change.afterRun)}};
    Audit(tx, c, *call.caller, "player.remove-score", id, reason.value(), before, after);
    tx.Commit();
    return Reply({{"Score", opt(change.after)}, {"Run", opt(change.afterRun)}, {"RemovedRun", opt(change.removedRun)}});
  });
}

// The whole custom id, for support when a player asks for it back: the
// reason and the operator go into the audit, the id itself does not.
ApiResponse RevealCustomId(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  return WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow& account) {
    if (!account.customId) return Fail(ErrorCode::InvalidArgument, "the account has no custom id");
    Audit(tx, c, *call.caller, "player.reveal-custom-id", id, reason.value(), nullptr, nullptr);
    tx.Commit();
    return Reply({{"CustomId", *account.customId}});
  });
}

ApiResponse Grant(Context& c, const Call& call) { return ChangeBalance(c, call, +1); }
ApiResponse Take(Context& c, const Call& call) { return ChangeBalance(c, call, -1); }

ApiResponse Ban(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  return WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow&) {
    auto before = tx.FindBan(id);
    store::BanRow ban{id, reason.value(), call.caller->op.name, c.clock.Now()};
    tx.SetBan(ban);
    // The player's score leaves the boards while the ban lasts.
    c.backend.DropFromRanksOnCommit(tx, id);
    Audit(tx, c, *call.caller, "player.ban", id, reason.value(), {{"Ban", BanJson(before)}}, {{"Ban", BanJson(ban)}});
    tx.Commit();
    return Reply({{"Ban", BanJson(ban)}});
  });
}

ApiResponse Unban(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  return WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow&) {
    auto before = tx.FindBan(id);
    if (!before) return Fail(ErrorCode::InvalidArgument, "the account is not banned");
    tx.DeleteBan(id);
    c.backend.RestoreToRanksOnCommit(tx, id);
    Audit(tx, c, *call.caller, "player.unban", id, reason.value(), {{"Ban", BanJson(before)}}, {{"Ban", nullptr}});
    tx.Commit();
    return Reply({{"Ban", nullptr}});
  });
}

// The name rules and uniqueness are the game's own (Backend::UpdateDisplayName),
// run in this transaction (Backend::Joined), so the new name and its audit
// row commit together or not at all.
ApiResponse Rename(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto it = call.body.find("DisplayName");
  if (it == call.body.end() || !it->is_string()) return Fail(ErrorCode::InvalidArgument, "DisplayName must be a text");
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  const protocol::UpdateDisplayNameRequest request{it->get<std::string>()};
  return WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow& account) {
    tx.HoldCommits();
    auto renamed = [&] {
      Backend::Joined joined(c.backend, tx);
      return c.backend.UpdateDisplayName(Session{id}, request);
    }();
    if (!renamed) return ErrorResponse(renamed.error());
    Audit(tx, c, *call.caller, "player.rename", id, reason.value(), {{"DisplayName", account.displayName}},
          {{"DisplayName", renamed->DisplayName}});
    tx.CommitHeld();
    return Reply({{"DisplayName", renamed->DisplayName}});
  });
}

// The audit row is written first, in a transaction of its own (an export
// changes nothing); the export then streams from the store.
ApiResponse ExportPlayer(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  auto audited = WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow&) {
    Audit(tx, c, *call.caller, "player.export", id, reason.value(), nullptr, nullptr);
    tx.Commit();
    return ApiResponse{};
  });
  if (audited.status != 200) return audited;
  return StreamedExport(c.backend, id);
}

ApiResponse DeletePlayer(Context& c, const Call& call) {
  const std::string& id = call.params[0];
  // Confirm must be sent and be true; false is refused as well as a missing value, so a
  // half-filled request cannot delete.
  auto confirm = BoolOf(call.body, "Confirm");
  if (!confirm) return ErrorResponse(confirm.error());
  if (!confirm.value()) return Fail(ErrorCode::InvalidArgument, "deleting an account needs \"Confirm\": true");
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  return WriteToLivePlayer(c, id, [&](store::Transaction& tx, const store::AccountRow& account) {
    // Written first, so the erasure below also takes personal values out of
    // the reason support typed.
    Audit(tx, c, *call.caller, "player.delete", id, reason.value(), nullptr, nullptr);
    EraseAccount(tx, account, c.clock.Now());
    // This registers a hook and so must come before Commit. The ranks change after the commit, so
    // a deletion that fails to commit leaves the player on the leaderboard.
    c.backend.DropFromRanksOnCommit(tx, id);
    tx.Commit();
    return Reply({{"Deleted", true}});
  });
}

}  // namespace chroma::server::console

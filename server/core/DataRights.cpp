#include "server/core/DataRights.h"

#include <algorithm>
#include <limits>

#include "protocol/Redact.h"
#include "server/core/Backend.h"
#include "server/core/BackendRun.h"

namespace chroma::server {

namespace {

constexpr int32_t kPage = 500;

// The account's personal values now, and those its audit rows remember
// under the keys that hold them.
std::vector<std::string> PersonalValues(const store::AccountRow& account,
                                        const std::vector<store::AuditRow>& audit) {
  std::vector<std::string> values;
  if (account.customId) values.push_back(*account.customId);
  if (account.googleSubject) values.push_back(*account.googleSubject);
  if (!account.displayName.empty()) values.push_back(account.displayName);
  if (!account.countryCode.empty()) values.push_back(account.countryCode);
  for (const auto& row : audit) {
    for (const auto* text : {&row.before, &row.after}) {
      for (auto& v : protocol::JsonStringsUnder(*text, {"DisplayName", "CustomId", "GoogleSubject", "CountryCode"}))
        values.push_back(std::move(v));
    }
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  values.erase(std::remove(values.begin(), values.end(), std::string(protocol::kErased)), values.end());
  // Longer values first, so a value inside another is not cut out of it first.
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return values;
}

}  // namespace

Result<store::AccountRow> LiveAccount(store::Transaction& tx, const std::string& accountId) {
  auto account = tx.FindAccount(accountId);
  if (!account || tx.FindDeletion(accountId)) return MakeError(ErrorCode::AccountNotFound, "no such account");
  return *account;
}

protocol::AccountExport ExportAccountData(store::Transaction& tx, const store::AccountRow& account,
                                          protocol::DateTime now) {
  protocol::AccountExport out;
  out.Exported = now;
  out.AccountInfo = protocol::AccountInfo{account.id, account.created, account.googleSubject.has_value()};
  out.Profile.AccountId = account.id;
  out.Profile.DisplayName = account.displayName;
  if (!account.countryCode.empty()) out.Profile.Locations.push_back({account.countryCode});
  out.CustomId = account.customId;
  out.GoogleSubject = account.googleSubject;
  out.VirtualCurrency[kCoins] = 0;
  out.VirtualCurrency[kFeverTickets] = 0;
  for (const auto& [currency, amount] : tx.Balances(account.id))
    out.VirtualCurrency[currency] = static_cast<int32_t>(amount);
  out.Inventory = tx.Inventory(account.id);
  for (const auto& row : tx.Ledger(account.id)) {
    out.Ledger.push_back(protocol::LedgerEntry{row.currency, static_cast<int32_t>(row.delta),
                                               static_cast<int32_t>(row.balanceAfter), row.reason, row.time,
                                               row.runId});
  }
  for (const auto& s : tx.StatisticsOf(account.id)) out.Statistics.push_back({s.name, s.value, s.updated});
  out.PlayerData = tx.PlayerData(account.id);
  out.DailyMission = tx.FindDailyMission(account.id);
  out.Timers = tx.TimersOf(account.id);
  for (const auto& s : tx.SessionsOf(account.id)) out.Sessions.push_back({s.created, s.expires});
  out.AnalyticsEvents = tx.AnalyticsEventsOf(account.id);
  for (const auto& r : tx.CheckedRunsOf(account.id, std::numeric_limits<int32_t>::max()))
    out.Runs.push_back({r.id, r.issued, r.submitted, r.result, r.score, r.coins, r.fevers});
  return out;
}

void EraseAccount(store::Transaction& tx, const store::AccountRow& account, protocol::DateTime now) {
  std::vector<store::AuditRow> audit;
  for (int64_t before = 0;;) {
    auto page = tx.Audit(account.id, before, kPage);
    if (page.empty()) break;
    before = page.back().id;
    audit.insert(audit.end(), page.begin(), page.end());
  }
  auto secrets = PersonalValues(account, audit);
  for (const auto& row : audit) {
    auto reason = protocol::RedactText(row.reason, secrets);
    auto before = protocol::RedactJson(row.before, secrets);
    auto after = protocol::RedactJson(row.after, secrets);
    if (reason != row.reason || before != row.before || after != row.after)
      tx.RedactAudit(row.id, reason, before, after);
  }
  for (int64_t before = 0;;) {
    auto page = tx.LedgerPage(account.id, before, kPage);
    if (page.empty()) break;
    before = page.back().id;
    for (const auto& row : page) {
      auto reason = protocol::RedactText(row.reason, secrets);
      if (reason != row.reason) tx.SetLedgerReason(row.id, reason);
    }
  }
  tx.ErasePersonalData(account.id);
  tx.MarkDeleted(account.id, now);
}

Result<protocol::AccountExport> Backend::ExportAccount(const Session& s) {
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<protocol::AccountExport> {
    auto account = LiveAccount(tx, s.accountId);
    if (!account) return account.error();
    return ExportAccountData(tx, account.value(), clock_.Now());
  });
}

Result<protocol::DeleteAccountResult> Backend::DeleteAccount(const Session& s,
                                                             const protocol::DeleteAccountRequest& r) {
  if (!r.Confirm) return MakeError(ErrorCode::InvalidArgument, "deleting an account needs \"Confirm\": true");
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<protocol::DeleteAccountResult> {
    auto account = LiveAccount(tx, s.accountId);
    if (!account) return account.error();
    auto now = clock_.Now();
    tx.AppendAudit(store::AuditRow{0, now, kPlayerActor, "player.delete", s.accountId,
                                   "deleted by the player's own request", "null", "null"});
    EraseAccount(tx, account.value(), now);
    DropFromRanksOnCommit(tx, account->id);
    tx.Commit();
    return protocol::DeleteAccountResult{true};
  });
}

}  // namespace chroma::server

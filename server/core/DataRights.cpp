/*
 * Writes a player's own data out and erases it, both inside a transaction the caller supplies. An
 * export gathers an account's small records into one head, hands that to an ExportSink, then
 * streams ledger rows and analytics events page by page until the sink answers false. An erasure
 * first collects the personal values found in the account row and its audit history, next redacts
 * them from the stored texts, and lastly erases the records and marks the account deleted. The two
 * Backend methods wrap these steps for a signed-in player and refuse an account already marked
 * deleted.
 */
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
  // Earlier values matter as much as current ones: a name changed long ago may survive only in the
  // before or after JSON of an audit row, and ledger reasons may still quote it.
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
  // Sorted first because std::unique drops only neighbouring duplicates.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  // The marker left by redaction is not personal, so it must not become a value to search for.
  values.erase(std::remove(values.begin(), values.end(), std::string(protocol::kErased)), values.end());
  // Longer values first, so a value inside another is not cut out of it first.
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return values;
}

}  // namespace

// An erased account may still have its row, so finding the row is not enough; the deletion mark is
// checked too. Both cases give the same error, and a caller cannot tell them apart.
Result<store::AccountRow> LiveAccount(store::Transaction& tx, const std::string& accountId) {
  auto account = tx.FindAccount(accountId);
  if (!account || tx.FindDeletion(accountId)) return MakeError(ErrorCode::AccountNotFound, "no such account");
  return *account;
}

bool WriteAccountExport(store::Transaction& tx, const store::AccountRow& account, protocol::DateTime now,
                        ExportSink& sink) {
  protocol::AccountExport out;
  out.Exported = now;
  out.AccountInfo = protocol::AccountInfo{account.id, account.created, account.googleSubject.has_value()};
  out.Profile.AccountId = account.id;
  out.Profile.DisplayName = account.displayName;
  if (!account.countryCode.empty()) out.Profile.Locations.push_back({account.countryCode});
  out.CustomId = account.customId;
  out.GoogleSubject = account.googleSubject;
  // Both currencies start at zero so that they appear in the export even when the account has no
  // balance entry for them; the loop then overwrites those it finds.
  out.VirtualCurrency[kCoins] = 0;
  out.VirtualCurrency[kFeverTickets] = 0;
  for (const auto& [currency, amount] : tx.Balances(account.id))
    out.VirtualCurrency[currency] = static_cast<int32_t>(amount);
  out.Inventory = tx.Inventory(account.id);
  for (const auto& s : tx.StatisticsOf(account.id)) out.Statistics.push_back({s.name, s.value, s.updated});
  out.PlayerData = tx.PlayerData(account.id);
  out.DailyMission = tx.FindDailyMission(account.id);
  out.Timers = tx.TimersOf(account.id);
  for (const auto& s : tx.SessionsOf(account.id)) out.Sessions.push_back({s.created, s.expires});
  for (const auto& r : tx.CheckedRunsOf(account.id, std::numeric_limits<int32_t>::max()))
    out.Runs.push_back({r.id, r.issued, r.submitted, r.result, r.score, r.coins, r.fevers});
  for (const auto& v : tx.AdViewsOf(account.id))
    out.AdViews.push_back({v.id, v.placement, v.issued, v.completed, v.used, v.usedBy});
  if (!sink.Head(out)) return false;
  // Keyset paging: each page starts after the last id of the one before, and a page shorter than
  // kPage ends the walk. With 1200 rows the pages hold 500, 500 and 200; with exactly 1000 a
  // third, empty page ends it, before back() is called on it.
  for (int64_t after = 0;;) {
    auto page = tx.LedgerAfter(account.id, after, kPage);
    for (const auto& row : page) {
      if (!sink.Ledger(protocol::LedgerEntry{row.currency, static_cast<int32_t>(row.delta),
                                             static_cast<int32_t>(row.balanceAfter), row.reason, row.time,
                                             row.runId}))
        return false;
    }
    if (page.size() < static_cast<size_t>(kPage)) break;
    after = page.back().id;
  }
  for (int64_t after = 0;;) {
    auto page = tx.AnalyticsEventsAfter(account.id, after, kPage);
    for (const auto& row : page)
      if (!sink.Event(row.event)) return false;
    if (page.size() < static_cast<size_t>(kPage)) break;
    after = page.back().id;
  }
  return true;
}

protocol::AccountExport ExportAccountData(store::Transaction& tx, const store::AccountRow& account,
                                          protocol::DateTime now) {
  // Collects the stream back into one document. The head arrives first and replaces the whole
  // document, so rows added before it would be lost.
  struct Whole final : ExportSink {
    protocol::AccountExport doc;
    bool Head(const protocol::AccountExport& head) override {
      doc = head;
      return true;
    }
    bool Ledger(const protocol::LedgerEntry& row) override {
      doc.Ledger.push_back(row);
      return true;
    }
    bool Event(const protocol::AnalyticsEvent& event) override {
      doc.AnalyticsEvents.push_back(event);
      return true;
    }
  } whole;
  // The result can be ignored, since this sink never answers false.
  WriteAccountExport(tx, account, now, whole);
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // document would be copied.
  return std::move(whole.doc);
}

// Does not commit: the caller must, or nothing here lasts. The account row passed in must be read
// before the erasure, since its values are what the redaction looks for.
void EraseAccount(store::Transaction& tx, const store::AccountRow& account, protocol::DateTime now) {
  std::vector<store::AuditRow> audit;
  // Every audit row is loaded before any is changed, because a value found in one row has to be
  // redacted from all the others, including rows read earlier.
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
    // Only rows whose text really changed are written back.
    if (reason != row.reason || before != row.before || after != row.after)
      tx.RedactAudit(row.id, reason, before, after);
  }
  // Ledger rows are redacted a page at a time and only their reason changes; the ids that drive
  // the paging stay as they are.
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

Result<Done> Backend::ExportAccount(const Session& s, ExportSink& sink) {
  // Each export holds a worker thread and a store connection while its
  // client reads it: a few at a time.
  if (exportsRunning_.fetch_add(1) >= std::max(1, settings().maxConcurrentExports)) {
    // The guard below does not exist yet on this path, so the slot is given back by hand.
    --exportsRunning_;
    return Error{ErrorCode::ServerBusy, "too many exports are being written; try again shortly", std::chrono::seconds(1)};
  }
  // Gives the slot back on every way out from here, an exception included.
  struct Release {
    std::atomic<int>& n;
    ~Release() { --n; }
  } release{exportsRunning_};
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<Done> {
    auto account = LiveAccount(tx, s.accountId);
    if (!account) return account.error();
    // The head or some rows may already have reached the sink when this error is returned.
    if (!WriteAccountExport(tx, account.value(), clock_.Now(), sink))
      return MakeError(ErrorCode::Internal, "the export was cut short");
    return Done{};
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
    // Arranged on the same transaction, ahead of its commit.
    DropFromRanksOnCommit(tx, account->id);
    tx.Commit();
    return protocol::DeleteAccountResult{true};
  });
}

}  // namespace chroma::server

// The console's data operations (ConsoleTransaction) in SQL, written once
// for every engine on top of Derived::Statement(sql), like SqlOps. Every
// value travels as a bound parameter; every statement text is a literal.
#pragma once

#include <cctype>

#include "server/store/Store.h"

namespace chroma::server::store::sql {

// A LIKE pattern that finds text anywhere, with the pattern's own
// characters escaped by '\'.
inline std::string ContainsPattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    // The backslash is escaped as well, or one typed by the user would swallow the character after
    // it. For a_b% the loop builds a\_b\%, and with the outer wildcards the pattern is %a\_b\%%,
    // which finds that literal text and not, say, axb.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// Derived passes itself as the first argument, so Q can reach its Statement without a virtual
// call. QueryT must offer chained Bind calls, Step, Exec, ExecAllowConstraint and the column
// readers. Parameters are bound in the order of the question marks, and columns are read by
// position, so a change to a column list must be matched in the reads below it. No method here
// begins or commits anything.
template <class Derived, class QueryT>
class ConsoleSqlOps : public Transaction {
 public:
  // A disabled operator is returned like any other, so the caller has to look at the disabled flag
  // before letting someone in.
  std::optional<OperatorRow> FindOperator(std::string_view name) override {
    auto q = Q("SELECT id, name, role, password_hash, disabled, created_ms FROM operators WHERE name = ?");
    q.Bind(name);
    if (!q.Step()) return std::nullopt;
    return ReadOperator(q);
  }
  std::optional<OperatorRow> FindOperatorById(int64_t id) override {
    auto q = Q("SELECT id, name, role, password_hash, disabled, created_ms FROM operators WHERE id = ?");
    q.Bind(id);
    if (!q.Step()) return std::nullopt;
    return ReadOperator(q);
  }
  std::vector<OperatorRow> Operators() override {
    auto q = Q("SELECT id, name, role, password_hash, disabled, created_ms FROM operators ORDER BY name");
    std::vector<OperatorRow> out;
    while (q.Step()) out.push_back(ReadOperator(q));
    return out;
  }
  // row.id is not written: the database assigns the id, and a caller that needs it must look the
  // operator up by name afterwards. ExecAllowConstraint is used in place of Exec, and its result
  // goes straight back to the caller.
  bool InsertOperator(const OperatorRow& row) override {
    auto q = Q("INSERT INTO operators (name, role, password_hash, disabled, created_ms) VALUES (?, ?, ?, ?, ?)");
    return q.Bind(row.name)
        .Bind(row.role)
        .Bind(row.passwordHash)
        .Bind(int64_t{row.disabled ? 1 : 0})
        .Bind(row.created)
        .ExecAllowConstraint();
  }
  // Changes the role and the flag only; name and password hash stay. An id that matches no row
  // changes nothing and is not reported. The operator's sessions are left alone: ending them takes
  // DeleteOperatorSessionsOf.
  void UpdateOperator(int64_t id, std::string_view role, bool disabled) override {
    Q("UPDATE operators SET role = ?, disabled = ? WHERE id = ?")
        .Bind(role)
        .Bind(int64_t{disabled ? 1 : 0})
        .Bind(id)
        .Exec();
  }

  void InsertOperatorSession(const OperatorSessionRow& row) override {
    Q("INSERT INTO operator_sessions (token_hash, operator_id, created_ms, expires_ms) VALUES (?, ?, ?, ?)")
        .Bind(row.tokenHash)
        .Bind(row.operatorId)
        .Bind(row.created)
        .Bind(row.expires)
        .Exec();
  }
  // Expiry is not tested here: a session past its time is still found until it is deleted, so the
  // caller must compare the expiry itself.
  std::optional<OperatorSessionRow> FindOperatorSession(std::string_view tokenHash) override {
    auto q = Q("SELECT token_hash, operator_id, created_ms, expires_ms FROM operator_sessions WHERE token_hash = ?");
    q.Bind(tokenHash);
    if (!q.Step()) return std::nullopt;
    return OperatorSessionRow{q.Text(0), q.Int(1), At(q.Int(2)), At(q.Int(3))};
  }
  void DeleteOperatorSession(std::string_view tokenHash) override {
    Q("DELETE FROM operator_sessions WHERE token_hash = ?").Bind(tokenHash).Exec();
  }
  void DeleteOperatorSessionsOf(int64_t operatorId) override {
    Q("DELETE FROM operator_sessions WHERE operator_id = ?").Bind(operatorId).Exec();
  }
  // The comparison is strict, so a session that expires exactly at the given time stays.
  void DeleteOperatorSessionsExpiredBefore(DateTime time) override {
    Q("DELETE FROM operator_sessions WHERE expires_ms < ?").Bind(time).Exec();
  }

  std::optional<OperatorDeviceRow> FindOperatorDevice(std::string_view tokenHash) override {
    auto q = Q("SELECT token_hash, operator_id, created_ms, used_ms FROM operator_devices WHERE token_hash = ?");
    q.Bind(tokenHash);
    if (!q.Step()) return std::nullopt;
    return OperatorDeviceRow{q.Text(0), q.Int(1), At(q.Int(2)), At(q.Int(3))};
  }
  void InsertOperatorDevice(const OperatorDeviceRow& row) override {
    Q("INSERT INTO operator_devices (token_hash, operator_id, created_ms, used_ms) VALUES (?, ?, ?, ?)")
        .Bind(row.tokenHash)
        .Bind(row.operatorId)
        .Bind(row.created)
        .Bind(row.used)
        .Exec();
  }
  // The time written here is what TrimOperatorDevices ranks and ages devices by.
  void TouchOperatorDevice(std::string_view tokenHash, DateTime used) override {
    Q("UPDATE operator_devices SET used_ms = ? WHERE token_hash = ?").Bind(used).Bind(tokenHash).Exec();
  }
  // Removes devices last used before the given time, and those beyond the newest keep. keep must
  // be at least 1, since keep - 1 is the offset.
  void TrimOperatorDevices(int64_t operatorId, int32_t keep, DateTime before) override {
    // The subquery picks the keep-th newest device, and rows strictly below it go. With keep 3 and
    // use times 50, 40, 30, 20, 10, the offset 2 lands on 30, so 20 and 10 are deleted; a before
    // of 35 would take 30 too. The token hash breaks ties, so devices with equal times still have
    // one order and the limit holds. With fewer than keep devices the subquery gives no row, the
    // comparison is null, and only the age test deletes.
    Q("DELETE FROM operator_devices WHERE operator_id = ? AND (used_ms < ? OR (used_ms, token_hash) < "
      "(SELECT used_ms, token_hash FROM operator_devices WHERE operator_id = ? "
      "ORDER BY used_ms DESC, token_hash DESC LIMIT 1 OFFSET ?))")
        .Bind(operatorId)
        .Bind(before)
        .Bind(operatorId)
        .Bind(keep - 1)
        .Exec();
  }

  void AppendAudit(const AuditRow& row) override {
    Q("INSERT INTO audit_log (time_ms, actor, action, target, reason, before_json, after_json) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .Bind(row.time)
        .Bind(row.actor)
        .Bind(row.action)
        .Bind(row.target)
        .Bind(row.reason)
        .Bind(row.before)
        .Bind(row.after)
        .Exec();
  }
  // Newest first, a page at a time: start with beforeId 0, then pass the id of the last row
  // received. With ids 1 to 5 and a count of 2, the pages are 5, 4, then (before 4) 3, 2, then
  // (before 2) 1.
  std::vector<AuditRow> Audit(std::string_view target, int64_t beforeId, int32_t count) override {
    auto q = Q("SELECT id, time_ms, actor, action, target, reason, before_json, after_json FROM audit_log "
               "WHERE (? = '' OR target = ?) AND (? = 0 OR id < ?) ORDER BY id DESC LIMIT ?");
    // Target and beforeId are each bound twice: once for the test that switches the filter off,
    // once for the filter itself.
    q.Bind(target).Bind(target).Bind(beforeId).Bind(beforeId).Bind(count);
    std::vector<AuditRow> out;
    while (q.Step()) {
      out.push_back(AuditRow{q.Int(0), At(q.Int(1)), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6),
                             q.Text(7)});
    }
    return out;
  }
  // Overwrites the free text and the two snapshots; time, actor, action and target stay, so the
  // log still shows that the action took place and who took it.
  void RedactAudit(int64_t id, std::string_view reason, std::string_view before, std::string_view after) override {
    Q("UPDATE audit_log SET reason = ?, before_json = ?, after_json = ? WHERE id = ?")
        .Bind(reason)
        .Bind(before)
        .Bind(after)
        .Bind(id)
        .Exec();
  }

  std::optional<BanRow> FindBan(std::string_view accountId) override {
    auto q = Q("SELECT account_id, reason, actor, since_ms FROM account_bans WHERE account_id = ?");
    q.Bind(accountId);
    if (!q.Step()) return std::nullopt;
    return BanRow{q.Text(0), q.Text(1), q.Text(2), At(q.Int(3))};
  }
  // An account has at most one ban row. Banning it again replaces reason, actor and start time, so
  // the earlier ban's details survive only where the caller recorded them.
  void SetBan(const BanRow& row) override {
    Q("INSERT INTO account_bans (account_id, reason, actor, since_ms) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (account_id) DO UPDATE SET reason = excluded.reason, actor = excluded.actor, "
      "since_ms = excluded.since_ms")
        .Bind(row.accountId)
        .Bind(row.reason)
        .Bind(row.actor)
        .Bind(row.since)
        .Exec();
  }
  void DeleteBan(std::string_view accountId) override {
    Q("DELETE FROM account_bans WHERE account_id = ?").Bind(accountId).Exec();
  }

  // Matches the whole id, the whole custom id, or any part of the display name; the oldest
  // accounts come first, with the id settling equal creation times.
  std::vector<AccountRow> SearchAccounts(std::string_view text, int32_t count) override {
    std::string upper(text);
    // The text is raised to upper case for the id comparison only; the custom id is compared as
    // typed. The cast to unsigned char is needed because toupper is undefined for negative values,
    // which bytes of UTF-8 text can be where char is signed.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The ESCAPE clause names the character ContainsPattern puts in; SQLite has no default one, so
    // without it the escapes would be matched as plain backslashes.
    auto q = Q("SELECT id, custom_id, google_subject, display_name, country_code, created_ms FROM accounts "
               "WHERE id = ? OR custom_id = ? OR LOWER(display_name) LIKE LOWER(?) ESCAPE '\\' "
               "ORDER BY created_ms, id LIMIT ?");
    q.Bind(upper).Bind(text).Bind(ContainsPattern(text)).Bind(count);
    std::vector<AccountRow> out;
    while (q.Step()) {
      AccountRow row;
      row.id = q.Text(0);
      row.customId = q.OptText(1);
      row.googleSubject = q.OptText(2);
      row.displayName = q.Text(3);
      row.countryCode = q.Text(4);
      row.created = At(q.Int(5));
      out.push_back(std::move(row));
    }
    return out;
  }
  // Expired sessions are listed too, as long as their rows exist.
  std::vector<SessionRow> SessionsOf(std::string_view accountId) override {
    auto q = Q("SELECT token_hash, account_id, created_ms, expires_ms FROM sessions WHERE account_id = ? "
               "ORDER BY created_ms DESC");
    q.Bind(accountId);
    std::vector<SessionRow> out;
    while (q.Step()) out.push_back(SessionRow{q.Text(0), q.Text(1), At(q.Int(2)), At(q.Int(3))});
    return out;
  }
  void DeleteSessionsOf(std::string_view accountId) override {
    Q("DELETE FROM sessions WHERE account_id = ?").Bind(accountId).Exec();
  }
  std::vector<StatisticRow> StatisticsOf(std::string_view accountId) override {
    auto q = Q("SELECT account_id, name, value, updated_ms FROM statistics WHERE account_id = ? ORDER BY name");
    q.Bind(accountId);
    std::vector<StatisticRow> out;
    while (q.Step()) out.push_back(StatisticRow{q.Text(0), q.Text(1), static_cast<int32_t>(q.Int(2)), At(q.Int(3))});
    return out;
  }
  std::vector<protocol::NamedTime> TimersOf(std::string_view accountId) override {
    auto q = Q("SELECT name, at_ms FROM timers WHERE account_id = ? ORDER BY name");
    q.Bind(accountId);
    std::vector<protocol::NamedTime> out;
    while (q.Step()) out.push_back(protocol::NamedTime{q.Text(0), At(q.Int(1))});
    return out;
  }
  std::vector<protocol::AnalyticsEvent> AnalyticsEventsOf(std::string_view accountId) override {
    auto q = Q("SELECT body FROM analytics_events WHERE account_id = ? ORDER BY id");
    q.Bind(accountId);
    std::vector<protocol::AnalyticsEvent> out;
    while (q.Step()) {
      auto event = protocol::Parse<protocol::AnalyticsEvent>(q.Text(0));
      // One unreadable body fails the whole call: the events already gathered are dropped rather
      // than returned as if they were complete.
      if (!event) throw StoreError("corrupt analytics row: " + event.error());
      out.push_back(std::move(event).value());
    }
    return out;
  }
  // Pages backwards from the newest entry, with beforeId used as in Audit.
  std::vector<LedgerEntryRow> LedgerPage(std::string_view accountId, int64_t beforeId, int32_t count) override {
    auto q = Q("SELECT id, account_id, currency, delta, balance_after, reason, time_ms, run_id FROM ledger "
               "WHERE account_id = ? AND (? = 0 OR id < ?) ORDER BY id DESC LIMIT ?");
    q.Bind(accountId).Bind(beforeId).Bind(beforeId).Bind(count);
    std::vector<LedgerEntryRow> out;
    while (q.Step()) {
      out.push_back(LedgerEntryRow{q.Int(0), q.Text(1), q.Text(2), q.Int(3), q.Int(4), q.Text(5), At(q.Int(6)),
                                   q.OptText(7)});
    }
    return out;
  }
  // The forward counterpart of LedgerPage: oldest first, continuing after the last id received.
  // With ids 4, 7 and 9 and a count of 2, afterId 0 gives 4, 7 and afterId 7 gives 9. Going by id
  // rather than by offset means that rows deleted between calls do not shift the next page.
  std::vector<LedgerEntryRow> LedgerAfter(std::string_view accountId, int64_t afterId, int32_t count) override {
    auto q = Q("SELECT id, account_id, currency, delta, balance_after, reason, time_ms, run_id FROM ledger "
               "WHERE account_id = ? AND id > ? ORDER BY id LIMIT ?");
    q.Bind(accountId).Bind(afterId).Bind(count);
    std::vector<LedgerEntryRow> out;
    while (q.Step()) {
      out.push_back(LedgerEntryRow{q.Int(0), q.Text(1), q.Text(2), q.Int(3), q.Int(4), q.Text(5), At(q.Int(6)),
                                   q.OptText(7)});
    }
    return out;
  }
  // Unlike AnalyticsEventsOf, each event comes with its row id, which the caller needs as the next
  // afterId.
  std::vector<AnalyticsEventRow> AnalyticsEventsAfter(std::string_view accountId, int64_t afterId,
                                                      int32_t count) override {
    auto q = Q("SELECT id, body FROM analytics_events WHERE account_id = ? AND id > ? ORDER BY id LIMIT ?");
    q.Bind(accountId).Bind(afterId).Bind(count);
    std::vector<AnalyticsEventRow> out;
    while (q.Step()) {
      auto event = protocol::Parse<protocol::AnalyticsEvent>(q.Text(1));
      if (!event) throw StoreError("corrupt analytics row: " + event.error());
      out.push_back(AnalyticsEventRow{q.Int(0), std::move(event).value()});
    }
    return out;
  }
  int64_t LedgerCount(std::string_view accountId) override {
    auto q = Q("SELECT COUNT(*) FROM ledger WHERE account_id = ?");
    q.Bind(accountId);
    return q.Step() ? q.Int(0) : 0;
  }

  // The account row itself stays, stripped of its identifying columns. Ledger and audit rows are
  // not touched: their texts are changed through SetLedgerReason and RedactAudit, and the deletion
  // is recorded by MarkDeleted. The statements must share one transaction, or a failure midway
  // leaves the account half erased.
  void ErasePersonalData(std::string_view accountId) override {
    Q("UPDATE accounts SET custom_id = NULL, google_subject = NULL, display_name = NULL, display_name_key = NULL, "
      "country_code = '' "
      "WHERE id = ?")
        .Bind(accountId)
        .Exec();
    Q("DELETE FROM sessions WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM player_data WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM timers WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM statistics WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM daily_missions WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM inventory WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM analytics_events WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM account_bans WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM runs WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM run_days WHERE account_id = ?").Bind(accountId).Exec();
    Q("DELETE FROM ad_views WHERE account_id = ?").Bind(accountId).Exec();
  }
  // Only the text changes; delta and balance_after stay, so the account's running balance still
  // adds up.
  void SetLedgerReason(int64_t ledgerId, std::string_view reason) override {
    Q("UPDATE ledger SET reason = ? WHERE id = ?").Bind(reason).Bind(ledgerId).Exec();
  }
  // Marking an account a second time keeps the first deletion time.
  void MarkDeleted(std::string_view accountId, DateTime time) override {
    Q("INSERT INTO deleted_accounts (account_id, deleted_ms) VALUES (?, ?) "
      "ON CONFLICT (account_id) DO NOTHING")
        .Bind(accountId)
        .Bind(time)
        .Exec();
  }
  std::optional<DateTime> FindDeletion(std::string_view accountId) override {
    auto q = Q("SELECT deleted_ms FROM deleted_accounts WHERE account_id = ?");
    q.Bind(accountId);
    if (!q.Step()) return std::nullopt;
    return At(q.Int(0));
  }

  // Versions are derived from the items, so a version without any items is not listed.
  std::vector<std::string> CatalogVersions() override {
    auto q = Q("SELECT DISTINCT version FROM catalog_items ORDER BY version");
    std::vector<std::string> out;
    while (q.Step()) out.push_back(q.Text(0));
    return out;
  }

  // Erased accounts keep their row, so they are left out by way of deleted_accounts. NOT IN is
  // never true once its list holds a null, so account_id there must not be null.
  int64_t AccountCount() override {
    auto q = Q("SELECT COUNT(*) FROM accounts WHERE id NOT IN (SELECT account_id FROM deleted_accounts)");
    return q.Step() ? q.Int(0) : 0;
  }
  // A session that expires exactly now no longer counts.
  int64_t LiveSessionCount(DateTime now) override {
    auto q = Q("SELECT COUNT(*) FROM sessions WHERE expires_ms > ?");
    q.Bind(now);
    return q.Step() ? q.Int(0) : 0;
  }
  int64_t GrantedSince(std::string_view currency, DateTime since) override {
    // Only credits are summed: +100, -30 and +50 give 150, not 120. SUM over no rows is null,
    // which COALESCE turns into 0. An entry made exactly at the start time is included.
    auto q = Q("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE currency = ? AND delta > 0 AND time_ms >= ?");
    q.Bind(currency).Bind(since);
    return q.Step() ? q.Int(0) : 0;
  }

 private:
  // The cast is valid only while Derived really is the class that inherits from this one.
  QueryT Q(const char* sql) { return static_cast<Derived*>(this)->Statement(sql); }
  static DateTime At(int64_t ms) { return DateTime{std::chrono::milliseconds{ms}}; }

  // Expects the columns in the order id, name, role, password_hash, disabled, created_ms, which
  // the three operator queries share; change them together. The flag is stored as 0 or 1, and any
  // nonzero value reads as disabled.
  static OperatorRow ReadOperator(const QueryT& q) {
    return OperatorRow{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Int(4) != 0, At(q.Int(5))};
  }
};

}  // namespace chroma::server::store::sql

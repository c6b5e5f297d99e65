// The data operations of a SQL store, written once for every engine.
//
// SqlOps<Derived, QueryT> implements Transaction on top of Derived::Q(sql),
// which returns a bound-parameter statement of type QueryT. Statements use
// "?" placeholders; an engine that numbers them ($1, $2, ...) rewrites them
// when it prepares a statement. Derived owns the connection, BEGIN, COMMIT and
// ROLLBACK.
#pragma once

#include <limits>
#include <sstream>

#include "server/store/ConsoleSqlOps.h"
#include "server/store/Store.h"

namespace chroma::server::store::sql {

// Returns the time point's own tick count without converting it, so the value is milliseconds only
// as long as DateTime counts in milliseconds. FromMs below goes the other way, and the decoders in
// this class use it for the _ms columns.
inline int64_t Ms(DateTime t) { return t.time_since_epoch().count(); }
inline DateTime FromMs(int64_t ms) { return DateTime{std::chrono::milliseconds{ms}}; }

// The comma goes before every element but the first, so {1,0,3} becomes "1,0,3" with no trailing
// separator, and an empty vector becomes an empty string. SplitInts reads this form back, and the
// mission_clear column stores it.
inline std::string JoinInts(const std::vector<int32_t>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(v[i]);
  }
  return s;
}

// Reverses JoinInts. Empty text yields no parts and so an empty vector, and empty parts are
// skipped: "1,,3" gives {1,3}. A part that does not start with a number makes std::stol throw, and
// that exception is not a StoreError.
inline std::vector<int32_t> SplitInts(const std::string& s) {
  std::vector<int32_t> v;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) v.push_back(static_cast<int32_t>(std::stol(part)));
  }
  return v;
}


// Each method prepares its statement through Q, binds the placeholders strictly left to right, and
// reads result columns by zero-based position in the SELECT list. Reordering a column or a
// placeholder therefore means changing the matching Bind or decoder calls too. No method begins or
// commits anything, so those that run several statements (WriteBalance, ReplaceCatalog,
// RetireSessions) are atomic only inside the transaction Derived has open. SQL constants read as
// Derived::kName may be redeclared by an engine, which then hides the default given here.
template <class Derived, class QueryT>
class SqlOps : public ConsoleSqlOps<Derived, QueryT> {
 public:
  std::optional<AccountRow> FindAccount(std::string_view id) override {
    return OneAccount(Q("SELECT id, custom_id, google_subject, display_name, country_code, created_ms "
                        "FROM accounts WHERE id = ?"),
                      id);
  }
  std::optional<AccountRow> FindAccountByCustomId(std::string_view customId) override {
    return OneAccount(Q("SELECT id, custom_id, google_subject, display_name, country_code, created_ms "
                        "FROM accounts WHERE custom_id = ?"),
                      customId);
  }
  std::optional<AccountRow> FindAccountByGoogleSubject(std::string_view subject) override {
    return OneAccount(Q("SELECT id, custom_id, google_subject, display_name, country_code, created_ms "
                        "FROM accounts WHERE google_subject = ?"),
                      subject);
  }
  // display_name_key is not written here, so an account inserted with a name counts as unkeyed,
  // and AccountsWithNameButNoKey returns it until SetDisplayNameKey or SetDisplayName fills the
  // key.
  void InsertAccount(const AccountRow& row) override {
    auto q = Q("INSERT INTO accounts (id, custom_id, google_subject, display_name, country_code, created_ms) "
               "VALUES (?, ?, ?, ?, ?, ?)");
    q.Bind(row.id).Bind(row.customId).Bind(row.googleSubject);
    // display_name is UNIQUE, and a unique column accepts many NULLs but only one copy of any
    // text. Storing NULL for a missing name is what lets more than one account be nameless.
    if (row.displayName.empty()) {
      q.BindNull();
    } else {
      q.Bind(row.displayName);
    }
    q.Bind(row.countryCode).Bind(row.created).Exec();
  }
  void SetGoogleSubject(std::string_view accountId, const std::optional<std::string>& subject) override {
    Q("UPDATE accounts SET google_subject = ? WHERE id = ?").Bind(subject).Bind(accountId).Exec();
  }
  // Name and key change in one UPDATE, so a row never holds a new name beside an old key. Both
  // columns are UNIQUE, so a clash can come from the exact name or only from its normalised form.
  // ExecAllowConstraint is used instead of Exec because a taken name is an ordinary outcome here.
  // An unknown account id simply matches no row, which is not a constraint failure.
  bool SetDisplayName(std::string_view accountId, std::string_view name, std::string_view key) override {
    auto q = Q("UPDATE accounts SET display_name = ?, display_name_key = ? WHERE id = ?");
    return q.Bind(name).Bind(key).Bind(accountId).ExecAllowConstraint();
  }
  // A batch of names without a key, along the partial index of them
  // (migration 10). An engine whose planner would take another index (and
  // sort every name left for each batch) names the index in Derived.
  static constexpr const char* kNamesWithoutKeySql =
      "SELECT id, custom_id, google_subject, display_name, country_code, created_ms FROM accounts "
      "WHERE display_name IS NOT NULL AND display_name_key IS NULL AND (created_ms, id) > (?, ?) "
      "ORDER BY created_ms, id LIMIT ?";
  // Pages by position rather than by offset: a batch starts strictly after the cursor's
  // (created_ms, id) pair, with id separating accounts created in the same millisecond. The caller
  // passes the last row it received as the next cursor. That also gets it past names whose key
  // could not be set, which stay in the index and would otherwise fill the first batch again and
  // again.
  std::vector<AccountRow> AccountsWithNameButNoKey(int32_t limit,
                                                   const std::optional<AccountCursor>& after) override {
    // The name is looked up in Derived first, so this picks the engine's own statement if it
    // declares one and the constant above if not. A replacement must keep the same three
    // placeholders and the column order AccountOf expects.
    auto q = Q(Derived::kNamesWithoutKeySql);
    // No cursor: from before the first account.
    if (after) {
      q.Bind(after->created).Bind(after->id);
    } else {
      // The comparison in the statement is a strict "greater than", so the lowest 64-bit value
      // stands before any creation time a row can hold.
      q.Bind(std::numeric_limits<int64_t>::min()).Bind("");
    }
    q.Bind(limit);
    std::vector<AccountRow> out;
    while (q.Step()) out.push_back(AccountOf(q));
    return out;
  }
  int64_t CountNamesWithoutKey() override {
    auto q = Q("SELECT COUNT(*) FROM accounts WHERE display_name IS NOT NULL AND display_name_key IS NULL");
    return q.Step() ? q.Int(0) : 0;
  }
  // Setting the key takes the row out of the partial index, and so out of both
  // AccountsWithNameButNoKey and CountNamesWithoutKey. If another account already holds the key,
  // the UNIQUE index refuses it and the row stays unkeyed.
  bool SetDisplayNameKey(std::string_view accountId, std::string_view key) override {
    return Q("UPDATE accounts SET display_name_key = ? WHERE id = ?").Bind(key).Bind(accountId).ExecAllowConstraint();
  }

  void InsertSession(const SessionRow& row) override {
    Q("INSERT INTO sessions (token_hash, account_id, created_ms, expires_ms) VALUES (?, ?, ?, ?)")
        .Bind(row.tokenHash)
        .Bind(row.accountId)
        .Bind(row.created)
        .Bind(row.expires)
        .Exec();
  }
  // The row is returned whether or not it has expired, since expired rows remain until
  // DeleteSessionsExpiredBefore or RetireSessions removes them. The caller has to compare expires
  // with the current time itself.
  std::optional<SessionRow> FindSession(std::string_view tokenHash) override {
    auto q = Q("SELECT token_hash, account_id, created_ms, expires_ms FROM sessions WHERE token_hash = ?");
    q.Bind(tokenHash);
    if (!q.Step()) return std::nullopt;
    return SessionRow{q.Text(0), q.Text(1), FromMs(q.Int(2)), FromMs(q.Int(3))};
  }
  void DeleteSessionsExpiredBefore(DateTime time) override {
    Q("DELETE FROM sessions WHERE expires_ms < ?").Bind(time).Exec();
  }
  // Each bound is the session at that place in the account's list, newest
  // first; those after it go (none when the list is shorter).
  void RetireSessions(std::string_view accountId, int32_t keepLive, int32_t keepRows, DateTime now) override {
    // First bound, on live sessions only. With keepLive 3, OFFSET 2 finds the third newest live
    // session, and every live one older than it gets expires_ms = now. Live means expires_ms >
    // now, so those stop being live at once while their rows remain. With fewer than three live
    // sessions the subquery has no row, the comparison is NULL and nothing changes. token_hash
    // orders sessions created in the same millisecond. Both bounds must be at least 1, because the
    // offset is the bound less one.
    Q("UPDATE sessions SET expires_ms = ? WHERE account_id = ? AND expires_ms > ? AND (created_ms, token_hash) < "
      "(SELECT created_ms, token_hash FROM sessions WHERE account_id = ? AND expires_ms > ? "
      "ORDER BY created_ms DESC, token_hash DESC LIMIT 1 OFFSET ?)")
        .Bind(now)
        .Bind(accountId)
        .Bind(now)
        .Bind(accountId)
        .Bind(now)
        .Bind(keepLive - 1)
        .Exec();
    // Second bound, on all rows of the account, live or expired: those older than the keepRows-th
    // newest are deleted. It does not look at expiry, so a keepRows smaller than keepLive would
    // also remove sessions the first statement left alive.
    Q("DELETE FROM sessions WHERE account_id = ? AND (created_ms, token_hash) < "
      "(SELECT created_ms, token_hash FROM sessions WHERE account_id = ? "
      "ORDER BY created_ms DESC, token_hash DESC LIMIT 1 OFFSET ?)")
        .Bind(accountId)
        .Bind(accountId)
        .Bind(keepRows - 1)
        .Exec();
  }

  // A second write under the same account and request id replaces the whole stored reply,
  // fingerprint and expiry included. A caller that wants the first reply to stand has to look it
  // up with FindRequestReply before writing.
  void InsertRequestReply(const RequestReplyRow& row) override {
    Q("INSERT INTO request_replies (account_id, request_id, fingerprint, status, body, created_ms, expires_ms) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, request_id) DO UPDATE SET "
      "fingerprint = excluded.fingerprint, status = excluded.status, body = excluded.body, "
      "created_ms = excluded.created_ms, expires_ms = excluded.expires_ms")
        .Bind(row.accountId)
        .Bind(row.requestId)
        .Bind(row.fingerprint)
        .Bind(row.status)
        .Bind(row.body)
        .Bind(row.created)
        .Bind(row.expires)
        .Exec();
  }
  // Returns the stored reply without judging it: neither the expiry nor the fingerprint is
  // compared here, so both checks fall to the caller.
  std::optional<RequestReplyRow> FindRequestReply(std::string_view accountId, std::string_view requestId) override {
    auto q = Q("SELECT fingerprint, status, body, created_ms, expires_ms FROM request_replies "
               "WHERE account_id = ? AND request_id = ?");
    q.Bind(accountId).Bind(requestId);
    if (!q.Step()) return std::nullopt;
    return RequestReplyRow{std::string(accountId), std::string(requestId), q.Text(0), static_cast<int32_t>(q.Int(1)),
                           q.Text(2), FromMs(q.Int(3)), FromMs(q.Int(4))};
  }
  void DeleteRequestRepliesExpiredBefore(DateTime time) override {
    Q("DELETE FROM request_replies WHERE expires_ms < ?").Bind(time).Exec();
  }

  // An account that never had a row for the currency reads as 0, the same as one that spent
  // everything.
  int64_t Balance(std::string_view accountId, std::string_view currency) override {
    auto q = Q("SELECT amount FROM balances WHERE account_id = ? AND currency = ?");
    q.Bind(accountId).Bind(currency);
    return q.Step() ? q.Int(0) : 0;
  }
  // Contains only currencies that have a balance row. A currency the account never touched is
  // absent from the map rather than present as 0.
  std::map<std::string, int64_t> Balances(std::string_view accountId) override {
    auto q = Q("SELECT currency, amount FROM balances WHERE account_id = ?");
    q.Bind(accountId);
    std::map<std::string, int64_t> out;
    while (q.Step()) out[q.Text(0)] = q.Int(1);
    return out;
  }
  // The balance is overwritten with balanceAfter, not increased by delta, so the caller works out
  // both from a balance read in the same transaction. For a balance of 100 and a delta of -30 it
  // passes balanceAfter 70. A value computed from an older read would wipe out a change made in
  // between. The schema's CHECK refuses a negative result in both tables.
  void WriteBalance(const LedgerRow& row) override {
    Q("INSERT INTO balances (account_id, currency, amount) VALUES (?, ?, ?) "
      "ON CONFLICT (account_id, currency) DO UPDATE SET amount = excluded.amount")
        .Bind(row.accountId)
        .Bind(row.currency)
        .Bind(row.balanceAfter)
        .Exec();
    // The ledger only gains rows here, and the database assigns the id, which gives the order
    // Ledger reads them in. This insert and the balance write above must commit together, or
    // Balance and LedgerSum would drift apart.
    Q("INSERT INTO ledger (account_id, currency, delta, balance_after, reason, time_ms, run_id) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .Bind(row.accountId)
        .Bind(row.currency)
        .Bind(row.delta)
        .Bind(row.balanceAfter)
        .Bind(row.reason)
        .Bind(row.time)
        .Bind(row.runId)
        .Exec();
  }
  // Equals Balance for as long as each WriteBalance passed a balanceAfter that was the previous
  // balance plus delta, which makes it usable as a cross-check. SUM over no rows is NULL, hence
  // the COALESCE to 0.
  int64_t LedgerSum(std::string_view accountId, std::string_view currency) override {
    auto q = Q("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE account_id = ? AND currency = ?");
    q.Bind(accountId).Bind(currency);
    return q.Step() ? q.Int(0) : 0;
  }
  // The lower bound is exclusive: a row stamped exactly at since is not counted, whereas
  // CountAdViewsSince includes its bound. Deltas are summed with their sign, so negative entries
  // under the same reason reduce the total. Account, reason and time are the columns of the index
  // ledger_reason_time; currency is checked on the rows that it finds.
  int64_t LedgerSumSince(std::string_view accountId, std::string_view currency, std::string_view reason,
                         DateTime since) override {
    auto q = Q("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE account_id = ? AND reason = ? AND time_ms > ? "
               "AND currency = ?");
    q.Bind(accountId).Bind(reason).Bind(since).Bind(currency);
    return q.Step() ? q.Int(0) : 0;
  }
  std::vector<LedgerRow> Ledger(std::string_view accountId) override {
    auto q = Q("SELECT account_id, currency, delta, balance_after, reason, time_ms, run_id FROM ledger "
               "WHERE account_id = ? ORDER BY id");
    q.Bind(accountId);
    std::vector<LedgerRow> out;
    while (q.Step())
      out.push_back({q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Text(4), FromMs(q.Int(5)), q.OptText(6)});
    return out;
  }

  // instance_id breaks ties between items bought in the same millisecond, which keeps the order
  // the same from one call to the next.
  std::vector<protocol::InventoryItem> Inventory(std::string_view accountId) override {
    auto q = Q("SELECT instance_id, item_id, item_class, catalog_version, display_name, unit_price, "
               "unit_currency, purchase_ms FROM inventory WHERE account_id = ? ORDER BY purchase_ms, instance_id");
    q.Bind(accountId);
    std::vector<protocol::InventoryItem> out;
    while (q.Step()) {
      protocol::InventoryItem item;
      item.ItemInstanceId = q.Text(0);
      item.ItemId = q.Text(1);
      item.ItemClass = q.Text(2);
      item.CatalogVersion = q.Text(3);
      item.DisplayName = q.Text(4);
      item.UnitPrice = static_cast<uint32_t>(q.Int(5));
      item.UnitCurrency = q.Text(6);
      item.PurchaseDate = FromMs(q.Int(7));
      out.push_back(std::move(item));
    }
    return out;
  }
  bool OwnsItem(std::string_view accountId, std::string_view itemId) override {
    auto q = Q("SELECT 1 FROM inventory WHERE account_id = ? AND item_id = ?");
    q.Bind(accountId).Bind(itemId);
    return q.Step();
  }
  // There is no ON CONFLICT clause, and the schema allows an item once per account. Inserting one
  // the account already has is a constraint violation, so ownership should be settled with
  // OwnsItem in the same transaction first.
  void InsertInventory(std::string_view accountId, const protocol::InventoryItem& item) override {
    Q("INSERT INTO inventory (instance_id, account_id, item_id, item_class, catalog_version, display_name, "
      "unit_price, unit_currency, purchase_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .Bind(item.ItemInstanceId)
        .Bind(accountId)
        .Bind(item.ItemId)
        .Bind(item.ItemClass)
        .Bind(item.CatalogVersion)
        .Bind(item.DisplayName)
        .Bind(item.UnitPrice)
        .Bind(item.UnitCurrency)
        .Bind(item.PurchaseDate)
        .Exec();
  }

  // Items are rebuilt from the JSON in body alone; the other columns only select and sort. One
  // body that does not parse makes DecodeItem throw, and the whole call fails instead of returning
  // a shortened catalogue.
  std::vector<protocol::CatalogItem> Catalog(std::string_view version) override {
    auto q = Q("SELECT body FROM catalog_items WHERE version = ? ORDER BY position");
    q.Bind(version);
    std::vector<protocol::CatalogItem> out;
    while (q.Step()) out.push_back(DecodeItem(q.Text(0)));
    return out;
  }
  std::optional<protocol::CatalogItem> FindCatalogItem(std::string_view version,
                                                       std::string_view itemId) override {
    auto q = Q("SELECT body FROM catalog_items WHERE version = ? AND item_id = ?");
    q.Bind(version).Bind(itemId);
    if (!q.Step()) return std::nullopt;
    return DecodeItem(q.Text(0));
  }
  // The old rows go first, since the new ones would collide with them on (version, item_id). For
  // the same reason an item id listed twice in items breaks the primary key. An empty list leaves
  // the version without items. Other versions are not touched.
  void ReplaceCatalog(std::string_view version, const std::vector<protocol::CatalogItem>& items) override {
    Q("DELETE FROM catalog_items WHERE version = ?").Bind(version).Exec();
    // Numbers the items 0, 1, 2 and so on in the order given, and Catalog sorts by this number to
    // return them in that order.
    int64_t position = 0;
    for (const auto& item : items) {
      auto copy = item;
      // Catalog and FindCatalogItem read only the JSON body, so the version is stamped into the
      // copy before it is serialised. Otherwise an item prepared under another version would go on
      // naming that one after being stored under this one.
      copy.CatalogVersion = std::string(version);
      Q("INSERT INTO catalog_items (version, item_id, position, body) VALUES (?, ?, ?, ?)")
          .Bind(version)
          .Bind(copy.ItemId)
          .Bind(position++)
          .Bind(protocol::ToJson(copy))
          .Exec();
    }
  }

  std::map<std::string, std::string> TitleData() override {
    auto q = Q("SELECT key, value FROM title_data");
    std::map<std::string, std::string> out;
    while (q.Step()) out[q.Text(0)] = q.Text(1);
    return out;
  }
  std::optional<std::string> FindTitleData(std::string_view key) override {
    auto q = Q("SELECT value FROM title_data WHERE key = ?");
    q.Bind(key);
    if (!q.Step()) return std::nullopt;
    return q.Text(0);
  }
  void SetTitleData(std::string_view key, std::string_view value) override {
    Q("INSERT INTO title_data (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        .Bind(key)
        .Bind(value)
        .Exec();
  }
  std::map<std::string, protocol::UserDataRecord> PlayerData(std::string_view accountId) override {
    auto q = Q("SELECT key, value, updated_ms FROM player_data WHERE account_id = ?");
    q.Bind(accountId);
    std::map<std::string, protocol::UserDataRecord> out;
    while (q.Step()) out[q.Text(0)] = protocol::UserDataRecord{q.Text(1), FromMs(q.Int(2))};
    return out;
  }
  std::optional<protocol::UserDataRecord> FindPlayerData(std::string_view accountId,
                                                         std::string_view key) override {
    auto q = Q("SELECT value, updated_ms FROM player_data WHERE account_id = ? AND key = ?");
    q.Bind(accountId).Bind(key);
    if (!q.Step()) return std::nullopt;
    return protocol::UserDataRecord{q.Text(0), FromMs(q.Int(1))};
  }
  void SetPlayerData(std::string_view accountId, std::string_view key, std::string_view value,
                     DateTime time) override {
    Q("INSERT INTO player_data (account_id, key, value, updated_ms) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value, updated_ms = excluded.updated_ms")
        .Bind(accountId)
        .Bind(key)
        .Bind(value)
        .Bind(time)
        .Exec();
  }

  std::optional<DateTime> FindTimer(std::string_view accountId, std::string_view name) override {
    auto q = Q("SELECT at_ms FROM timers WHERE account_id = ? AND name = ?");
    q.Bind(accountId).Bind(name);
    if (!q.Step()) return std::nullopt;
    return FromMs(q.Int(0));
  }
  void SetTimer(std::string_view accountId, std::string_view name, DateTime time) override {
    Q("INSERT INTO timers (account_id, name, at_ms) VALUES (?, ?, ?) "
      "ON CONFLICT (account_id, name) DO UPDATE SET at_ms = excluded.at_ms")
        .Bind(accountId)
        .Bind(name)
        .Bind(time)
        .Exec();
  }

  // The id in row is not used, because the database assigns it on insert, and RankChanges relies
  // on those ids for its order. To keep the outbox in step with the score, this has to run in the
  // same transaction as the statistic write or erasure it describes.
  void AppendRankChange(const RankChangeRow& row) override {
    Q("INSERT INTO rank_outbox (account_id, value, seq, removed, created_ms) VALUES (?, ?, ?, ?, ?)")
        .Bind(row.accountId)
        .Bind(row.value)
        .Bind(row.seq)
        .Bind(int64_t{row.removed ? 1 : 0})
        .Bind(row.created)
        .Exec();
  }
  // Reading does not consume: a row stays until DeleteRankChange removes it by id. A consumer that
  // applied a change but stopped before deleting it will get the same row again, so applying a
  // change twice must do no harm. Ordering by id returns the changes of one account in the order
  // their ids were given.
  std::vector<RankChangeRow> RankChanges(int32_t limit) override {
    auto q = Q("SELECT id, account_id, value, seq, removed, created_ms FROM rank_outbox ORDER BY id LIMIT ?");
    q.Bind(limit);
    std::vector<RankChangeRow> out;
    while (q.Step())
      out.push_back(RankChangeRow{q.Int(0), q.Text(1), static_cast<int32_t>(q.Int(2)), q.Int(3), q.Int(4) != 0,
                                  FromMs(q.Int(5))});
    return out;
  }
  int64_t RankChangeCount() override {
    auto q = Q("SELECT COUNT(*) FROM rank_outbox");
    return q.Step() ? q.Int(0) : 0;
  }
  void DeleteRankChange(int64_t id) override { Q("DELETE FROM rank_outbox WHERE id = ?").Bind(id).Exec(); }
  // Drops every pending change of the account, both new values and removals, so a removal that
  // still has to reach the index must be appended after this call.
  void DeleteRankChangesOf(std::string_view accountId) override {
    Q("DELETE FROM rank_outbox WHERE account_id = ?").Bind(accountId).Exec();
  }
  void WriteHealthProbe(std::string_view processId, DateTime time) override {
    Q("INSERT INTO health_probes (process_id, probed_ms) VALUES (?, ?) "
      "ON CONFLICT (process_id) DO UPDATE SET probed_ms = excluded.probed_ms")
        .Bind(processId)
        .Bind(time)
        .Exec();
  }

  std::optional<std::string> FindLiveSetting(std::string_view name) override {
    auto q = Q("SELECT value FROM live_settings WHERE name = ?");
    q.Bind(name);
    if (!q.Step()) return std::nullopt;
    return q.Text(0);
  }
  void SetLiveSetting(std::string_view name, std::string_view value, DateTime time) override {
    Q("INSERT INTO live_settings (name, value, updated_ms) VALUES (?, ?, ?) "
      "ON CONFLICT (name) DO UPDATE SET value = excluded.value, updated_ms = excluded.updated_ms")
        .Bind(name)
        .Bind(value)
        .Bind(time)
        .Exec();
  }
  void AddRequestCounts(const RequestCountRow& row) override {
    // The row carries an increment, not a running total: with 40 requests stored for the minute, a
    // row with 5 leaves 45. Passing totals would count earlier requests again. The stored columns
    // are written as request_counts.x because PostgreSQL finds a bare name ambiguous beside
    // excluded.x.
    Q("INSERT INTO request_counts (process_id, minute, requests, errors, refusals, sign_ins) VALUES (?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (process_id, minute) DO UPDATE SET requests = request_counts.requests + excluded.requests, "
      "errors = request_counts.errors + excluded.errors, refusals = request_counts.refusals + excluded.refusals, "
      "sign_ins = request_counts.sign_ins + excluded.sign_ins")
        .Bind(row.processId)
        .Bind(row.minute)
        .Bind(row.requests)
        .Bind(row.errors)
        .Bind(row.refusals)
        .Bind(row.signIns)
        .Exec();
  }
  // Adds the processes together, giving one row per minute with an empty process id. A minute in
  // which no process wrote counts has no row at all, so anything drawing a continuous series must
  // fill the gaps.
  std::vector<RequestCountRow> RequestCountsSince(int64_t minute) override {
    auto q = Q("SELECT minute, SUM(requests), SUM(errors), SUM(refusals), SUM(sign_ins) FROM request_counts "
               "WHERE minute >= ? GROUP BY minute ORDER BY minute");
    q.Bind(minute);
    std::vector<RequestCountRow> out;
    while (q.Step()) out.push_back(RequestCountRow{"", q.Int(0), q.Int(1), q.Int(2), q.Int(3), q.Int(4)});
    return out;
  }
  void DeleteRequestCountsBefore(int64_t minute) override {
    Q("DELETE FROM request_counts WHERE minute < ?").Bind(minute).Exec();
  }

  std::optional<StatisticRow> FindStatistic(std::string_view accountId, std::string_view name) override {
    auto q = Q("SELECT value, updated_ms, run_id FROM statistics WHERE account_id = ? AND name = ?");
    q.Bind(accountId).Bind(name);
    if (!q.Step()) return std::nullopt;
    return StatisticRow{std::string(accountId), std::string(name), static_cast<int32_t>(q.Int(0)),
                        FromMs(q.Int(1)), q.OptText(2)};
  }
  // seq orders equal values by who reached them first. With one writer at a
  // time the next number is MAX(seq) + 1, a single step down the index on
  // seq; an engine whose writers run in parallel names its own statement
  // (a sequence) under this name in Derived.
  static constexpr const char* kSetStatisticSql =
      "INSERT INTO statistics (account_id, name, value, updated_ms, run_id, seq) "
      "VALUES (?, ?, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM statistics)) "
      "ON CONFLICT (account_id, name) DO UPDATE SET value = excluded.value, "
      "updated_ms = excluded.updated_ms, run_id = excluded.run_id, seq = excluded.seq RETURNING seq";
  // Overwrites the stored value even when the new one is lower, so keeping only a best score is
  // the caller's decision. Each write also takes a new seq: if A reached 500 at seq 7 and B at seq
  // 8, A ranks first, but if A writes 500 again it gets seq 9 and falls behind B. Avoid rewriting
  // an unchanged value. The returned seq is the one to pass on with a rank change.
  int64_t SetStatistic(const StatisticRow& row) override {
    auto q = Q(Derived::kSetStatisticSql);
    q.Bind(row.accountId).Bind(row.name).Bind(row.value).Bind(row.updated).Bind(row.runId);
    // RETURNING yields a row for the insert and for the update alike, so having none means the
    // write did not happen as expected.
    if (!q.Step()) throw StoreError("statistic write returned no arrival number");
    int64_t seq = q.Int(0);
    // Steps on to the end so that the statement finishes. SQLite regards one that was stepped only
    // part of the way as still running.
    while (q.Step()) {
    }
    return seq;
  }
  void DeleteStatistic(std::string_view accountId, std::string_view name) override {
    Q("DELETE FROM statistics WHERE account_id = ? AND name = ?").Bind(accountId).Bind(name).Exec();
  }
  // Does not filter bans, unlike the ranking queries below, so a banned account's value and seq
  // can still be read here.
  std::optional<RankedStatisticRow> FindRankedStatistic(std::string_view accountId, std::string_view name) override {
    auto q = Q("SELECT account_id, value, seq FROM statistics WHERE account_id = ? AND name = ?");
    q.Bind(accountId).Bind(name);
    if (!q.Step()) return std::nullopt;
    return RankedStatisticRow{q.Text(0), static_cast<int32_t>(q.Int(1)), q.Int(2)};
  }
  // Collects the rows of EachRankedStatistic into memory, in no defined order because its
  // statement does not sort. For a large statistic the callback form avoids holding everything at
  // once.
  std::vector<RankedStatisticRow> RankedStatistics(std::string_view name) override {
    std::vector<RankedStatisticRow> out;
    EachRankedStatistic(name, [&](const RankedStatisticRow& row) { out.push_back(row); });
    return out;
  }
  // Every row of the statistic: a scan of the table. An engine whose planner
  // would walk the rank index instead (and look every row up from it)
  // names its own statement under this name in Derived.
  static constexpr const char* kRankedStatisticsSql =
      "SELECT account_id, value, seq FROM statistics WHERE name = ? "
      "AND account_id NOT IN (SELECT account_id FROM account_bans)";
  void EachRankedStatistic(std::string_view name,
                           const std::function<void(const RankedStatisticRow&)>& each) override {
    auto q = Q(Derived::kRankedStatisticsSql);
    q.Bind(name);
    // One row object is reused for the whole scan, so the reference passed to the callback is good
    // only during that call; keep a copy, as RankedStatistics does. The statement is still open
    // while the callback runs.
    RankedStatisticRow row;
    while (q.Step()) {
      row.accountId = q.Text(0);
      row.value = static_cast<int32_t>(q.Int(1));
      row.seq = q.Int(2);
      each(row);
    }
  }
  // Ranks by value, highest first, then by seq, so the earlier of two equal scores comes first.
  // Banned accounts are filtered out before positions are given, so they leave no gaps. Position
  // and RankedCount apply the same ban filter, and Position the same order; all three have to
  // change together or a player's own rank would disagree with the list.
  std::vector<protocol::LeaderboardEntry> Leaderboard(std::string_view name, int32_t start,
                                                      int32_t count) override {
    auto q = Q("SELECT s.account_id, s.value, COALESCE(a.display_name, ''), a.country_code "
               "FROM statistics s JOIN accounts a ON a.id = s.account_id "
               "WHERE s.name = ? AND s.account_id NOT IN (SELECT account_id FROM account_bans) "
               "ORDER BY s.value DESC, s.seq LIMIT ? OFFSET ?");
    // count is bound before start because LIMIT comes before OFFSET in the statement, the reverse
    // of the parameter order.
    q.Bind(name).Bind(count).Bind(start);
    std::vector<protocol::LeaderboardEntry> out;
    // Positions are zero-based and refer to the whole board, not the page: with start 10 the first
    // entry returned has position 10.
    int32_t position = start;
    while (q.Step()) {
      protocol::LeaderboardEntry e;
      e.AccountId = q.Text(0);
      e.StatValue = static_cast<int32_t>(q.Int(1));
      e.DisplayName = q.Text(2);
      e.Position = position++;
      e.Profile.AccountId = e.AccountId;
      e.Profile.DisplayName = e.DisplayName;
      std::string country = q.Text(3);
      // An account without a country gets an empty Locations list rather than one entry holding an
      // empty code.
      if (!country.empty()) e.Profile.Locations.push_back({country});
      out.push_back(std::move(e));
    }
    return out;
  }
  int32_t RankedCount(std::string_view name) override {
    auto q = Q("SELECT COUNT(*) FROM statistics WHERE name = ? "
               "AND account_id NOT IN (SELECT account_id FROM account_bans)");
    q.Bind(name);
    return q.Step() ? static_cast<int32_t>(q.Int(0)) : 0;
  }
  // Counts the unbanned rows that rank ahead: a higher value, or the same value with a lower seq.
  // With 900 (seq 4), 500 (seq 2) and 500 (seq 6), the last has position 2, and the leader has 0.
  // The result is nullopt when the account has no such statistic or is banned. The work grows with
  // the number of rows ahead.
  std::optional<int32_t> Position(std::string_view accountId, std::string_view name) override {
    auto q = Q("SELECT (SELECT COUNT(*) FROM statistics o WHERE o.name = s.name AND "
               "(o.value > s.value OR (o.value = s.value AND o.seq < s.seq)) "
               "AND o.account_id NOT IN (SELECT account_id FROM account_bans)) "
               "FROM statistics s WHERE s.account_id = ? AND s.name = ? "
               "AND s.account_id NOT IN (SELECT account_id FROM account_bans)");
    q.Bind(accountId).Bind(name);
    if (!q.Step()) return std::nullopt;
    return static_cast<int32_t>(q.Int(0));
  }

  // Stores the ticket half of the row only. Result fields set in r are ignored, and their columns
  // start from the schema's defaults, with submitted_ms NULL marking the ticket as open. UpdateRun
  // writes them later.
  void InsertRun(const RunRow& r) override {
    Q("INSERT INTO runs (id, account_id, seed, signature, issued_ms, expires_ms) VALUES (?, ?, ?, ?, ?, ?)")
        .Bind(r.id)
        .Bind(r.accountId)
        .Bind(r.seed)
        .Bind(r.signature)
        .Bind(r.issued)
        .Bind(r.expires)
        .Exec();
  }
  std::optional<RunRow> FindRun(std::string_view runId) override {
    auto q = Q("SELECT id, account_id, seed, signature, issued_ms, expires_ms, submitted_ms, result, detail, score, "
               "coins, fevers, plays, ticks, ad_free, record, score_claimed, coins_paid, removed_ms, removed_reason, "
               "removed_by FROM runs WHERE id = ?");
    q.Bind(runId);
    if (!q.Step()) return std::nullopt;
    return RunOf(q);
  }
  // Writes every column except id, account, seed, signature and issue time, which stay as
  // InsertRun stored them. Start from a row read with FindRun and change only what is needed: a
  // freshly built RunRow would reset claims, the record and any removal to its defaults.
  void UpdateRun(const RunRow& r) override {
    auto q = Q("UPDATE runs SET expires_ms = ?, submitted_ms = ?, result = ?, detail = ?, score = ?, coins = ?, "
               "fevers = ?, plays = ?, ticks = ?, ad_free = ?, record = ?, score_claimed = ?, coins_paid = ?, "
               "removed_ms = ?, removed_reason = ?, removed_by = ? WHERE id = ?");
    q.Bind(r.expires);
    if (r.submitted) {
      q.Bind(*r.submitted);
    } else {
      q.BindNull();
    }
    q.Bind(r.result).Bind(r.detail).Bind(r.score).Bind(r.coins).Bind(r.fevers).Bind(r.plays).Bind(r.ticks);
    q.Bind(int64_t{r.adFree ? 1 : 0}).Bind(r.record);
    q.Bind(int64_t{r.scoreClaimed ? 1 : 0}).Bind(int64_t{r.coinsPaid ? 1 : 0});
    if (r.removed) {
      q.Bind(*r.removed);
    } else {
      q.BindNull();
    }
    q.Bind(r.removedReason).Bind(r.removedBy).Bind(r.id).Exec();
  }
  // Means every run with a submission time, whatever its result and even if it was removed later;
  // open tickets are left out. Newest first, with id deciding between equal times.
  std::vector<RunRow> CheckedRunsOf(std::string_view accountId, int32_t count) override {
    auto q = Q("SELECT id, account_id, seed, signature, issued_ms, expires_ms, submitted_ms, result, detail, score, "
               "coins, fevers, plays, ticks, ad_free, record, score_claimed, coins_paid, removed_ms, removed_reason, "
               "removed_by FROM runs WHERE account_id = ? AND submitted_ms IS NOT NULL "
               "ORDER BY submitted_ms DESC, id DESC LIMIT ?");
    q.Bind(accountId).Bind(count);
    std::vector<RunRow> out;
    while (q.Step()) out.push_back(RunOf(q));
    return out;
  }
  // Looks for the highest score among runs that were accepted, have at least one play and were not
  // removed; a tie goes to the run submitted first. It works from the runs table alone, so it can
  // supply the next best score after a removal without consulting the statistic.
  std::optional<RunRow> BestRun(std::string_view accountId) override {
    auto q = Q("SELECT id, account_id, seed, signature, issued_ms, expires_ms, submitted_ms, result, detail, score, "
               "coins, fevers, plays, ticks, ad_free, record, score_claimed, coins_paid, removed_ms, removed_reason, "
               "removed_by FROM runs WHERE account_id = ? AND result = 'accepted' AND plays > 0 AND removed_ms IS NULL "
               "ORDER BY score DESC, submitted_ms, id LIMIT 1");
    q.Bind(accountId);
    if (!q.Step()) return std::nullopt;
    return RunOf(q);
  }
  // Keeps the newest open tickets and deletes the others; submitted runs are never touched. An
  // expired ticket that was not submitted still counts as open here and takes up a place. A keep
  // of 0 removes every open ticket.
  void TrimOpenTickets(std::string_view accountId, int32_t keep) override {
    Q("DELETE FROM runs WHERE account_id = ? AND submitted_ms IS NULL AND id NOT IN "
      "(SELECT id FROM runs WHERE account_id = ? AND submitted_ms IS NULL ORDER BY issued_ms DESC, id DESC LIMIT ?)")
        .Bind(accountId)
        .Bind(accountId)
        .Bind(keep)
        .Exec();
  }
  void DeleteUnusedTicketsExpiredBefore(DateTime time) override {
    Q("DELETE FROM runs WHERE submitted_ms IS NULL AND expires_ms < ?").Bind(time).Exec();
  }
  // Only rows that still hold a record are looked at (the partial index
  // runs_kept_records): a few per account, however many runs it played.
  void DropOldRunRecords(std::string_view accountId, int32_t keep, std::string_view except) override {
    // Only the record text is cleared; the run keeps its row, score and result. The cutoff is the
    // submission time of a newer run that still holds its record, and when the account has too few
    // of those the subquery is empty and nothing is cleared. The run named by except keeps its
    // record however old it is.
    Q("UPDATE runs SET record = NULL WHERE account_id = ? AND record IS NOT NULL AND id <> ? AND submitted_ms < "
      "(SELECT submitted_ms FROM runs WHERE account_id = ? AND record IS NOT NULL AND submitted_ms IS NOT NULL "
      "ORDER BY submitted_ms DESC LIMIT 1 OFFSET ?)")
        .Bind(accountId)
        .Bind(except)
        .Bind(accountId)
        .Bind(keep)
        .Exec();
  }
  // Follows the run_id stored with the "Score" statistic instead of searching by score as BestRun
  // does. The answer is nullopt when the statistic names no run, when that run was removed, or
  // when its record has been dropped.
  std::optional<std::string> KeptBestRun(std::string_view accountId) override {
    auto q = Q("SELECT r.id FROM statistics s JOIN runs r ON r.id = s.run_id WHERE s.account_id = ? AND s.name = ? "
               "AND r.record IS NOT NULL AND r.removed_ms IS NULL");
    q.Bind(accountId).Bind(std::string_view("Score"));
    if (!q.Step()) return std::nullopt;
    return q.Text(0);
  }
  // An account has one row, which SetRunDay overwrites, so what comes back may belong to an
  // earlier day. Compare its day before adding to the totals.
  std::optional<RunDayRow> FindRunDay(std::string_view accountId) override {
    auto q = Q("SELECT day_ms, plays, score, fevers FROM run_days WHERE account_id = ?");
    q.Bind(accountId);
    if (!q.Step()) return std::nullopt;
    return RunDayRow{std::string(accountId), FromMs(q.Int(0)), static_cast<int32_t>(q.Int(1)),
                     static_cast<int32_t>(q.Int(2)), static_cast<int32_t>(q.Int(3))};
  }
  void SetRunDay(const RunDayRow& r) override {
    Q("INSERT INTO run_days (account_id, day_ms, plays, score, fevers) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (account_id) DO UPDATE SET day_ms = excluded.day_ms, plays = excluded.plays, "
      "score = excluded.score, fevers = excluded.fevers")
        .Bind(r.accountId)
        .Bind(r.day)
        .Bind(r.plays)
        .Bind(r.score)
        .Bind(r.fevers)
        .Exec();
  }
  void InsertAdView(const AdViewRow& r) override {
    Q("INSERT INTO ad_views (id, account_id, placement, issued_ms, seconds) VALUES (?, ?, ?, ?, ?)")
        .Bind(r.id)
        .Bind(r.accountId)
        .Bind(r.placement)
        .Bind(r.issued)
        .Bind(r.seconds)
        .Exec();
  }
  std::optional<AdViewRow> FindAdView(std::string_view id) override {
    auto q = Q("SELECT id, account_id, placement, issued_ms, seconds, completed_ms, used_ms, used_by FROM ad_views "
               "WHERE id = ?");
    q.Bind(id);
    if (!q.Step()) return std::nullopt;
    return AdViewOf(q);
  }
  std::vector<AdViewRow> AdViewsOf(std::string_view accountId) override {
    auto q = Q("SELECT id, account_id, placement, issued_ms, seconds, completed_ms, used_ms, used_by FROM ad_views "
               "WHERE account_id = ? ORDER BY issued_ms DESC, id DESC");
    q.Bind(accountId);
    std::vector<AdViewRow> out;
    while (q.Step()) out.push_back(AdViewOf(q));
    return out;
  }
  static AdViewRow AdViewOf(const QueryT& q) {
    AdViewRow r;
    r.id = q.Text(0);
    r.accountId = q.Text(1);
    r.placement = q.Text(2);
    r.issued = FromMs(q.Int(3));
    r.seconds = static_cast<int32_t>(q.Int(4));
    if (!q.IsNull(5)) r.completed = FromMs(q.Int(5));
    if (!q.IsNull(6)) r.used = FromMs(q.Int(6));
    r.usedBy = q.Text(7);
    return r;
  }
  // The IS NULL condition keeps the first completion time, so a repeated report changes nothing.
  // An unknown id has no effect either, and the caller is not told which case occurred.
  void CompleteAdView(std::string_view id, DateTime time) override {
    Q("UPDATE ad_views SET completed_ms = ? WHERE id = ? AND completed_ms IS NULL").Bind(time).Bind(id).Exec();
  }
  // Records the first use only; a later call leaves used_ms and used_by as they are. It returns
  // nothing and does not look at completed_ms, so the caller has to check with FindAdView, in the
  // same transaction, that the view is complete and unused before it pays the reward.
  void UseAdView(std::string_view id, DateTime time, std::string_view usedBy) override {
    Q("UPDATE ad_views SET used_ms = ?, used_by = ? WHERE id = ? AND used_ms IS NULL")
        .Bind(time)
        .Bind(usedBy)
        .Bind(id)
        .Exec();
  }
  // Counts tickets issued, whether or not the ad was completed or used, across all placements. A
  // ticket issued exactly at since is included.
  int32_t CountAdViewsSince(std::string_view accountId, DateTime since) override {
    auto q = Q("SELECT COUNT(*) FROM ad_views WHERE account_id = ? AND issued_ms >= ?");
    q.Bind(accountId).Bind(since);
    return q.Step() ? static_cast<int32_t>(q.Int(0)) : 0;
  }
  void DeleteAdViewsIssuedBefore(DateTime time) override {
    Q("DELETE FROM ad_views WHERE issued_ms < ?").Bind(time).Exec();
  }
  std::optional<std::string> FindServerKey(std::string_view name) override {
    auto q = Q("SELECT value FROM server_keys WHERE name = ?");
    q.Bind(name);
    if (!q.Step()) return std::nullopt;
    return q.Text(0);
  }
  // An existing key is never replaced: if two processes each insert one under the same name, the
  // first stays and the other is silently dropped. Read the key back with FindServerKey afterwards
  // instead of going on with the value passed in.
  void InsertServerKey(std::string_view name, std::string_view value) override {
    Q("INSERT INTO server_keys (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING")
        .Bind(name)
        .Bind(value)
        .Exec();
  }

  std::optional<protocol::DailyMission> FindDailyMission(std::string_view accountId) override {
    auto q = Q("SELECT time_ms, mission_clear, mission_all FROM daily_missions WHERE account_id = ?");
    q.Bind(accountId);
    if (!q.Step()) return std::nullopt;
    return protocol::DailyMission{FromMs(q.Int(0)), SplitInts(q.Text(1)), q.Int(2) != 0};
  }
  void SetDailyMission(std::string_view accountId, const protocol::DailyMission& m) override {
    Q("INSERT INTO daily_missions (account_id, time_ms, mission_clear, mission_all) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (account_id) DO UPDATE SET time_ms = excluded.time_ms, "
      "mission_clear = excluded.mission_clear, mission_all = excluded.mission_all")
        .Bind(accountId)
        .Bind(m.Time)
        .Bind(JoinInts(m.MissionClear))
        .Bind(int64_t{m.MissionAll ? 1 : 0})
        .Exec();
  }

  // body holds the whole event as JSON. Name and time are repeated as columns so that the index on
  // them can be used, while received, the server's own time of arrival, is what retention goes by.
  void InsertAnalyticsEvent(std::string_view accountId, const protocol::AnalyticsEvent& event,
                            DateTime received) override {
    Q("INSERT INTO analytics_events (account_id, name, time_ms, received_ms, body) VALUES (?, ?, ?, ?, ?)")
        .Bind(accountId)
        .Bind(event.Name)
        .Bind(event.Time)
        .Bind(received)
        .Bind(protocol::ToJson(event))
        .Exec();
  }
  int64_t AnalyticsEventCount(std::string_view accountId) override {
    auto q = Q("SELECT COUNT(*) FROM analytics_events WHERE account_id = ?");
    q.Bind(accountId);
    return q.Step() ? q.Int(0) : 0;
  }
  // OFFSET keep lands on the newest event that is beyond the bound, and that one and all older go.
  // With ids 1 to 5 and keep 3 the subquery gives id 2, so 1 and 2 are deleted and 3 to 5 stay. At
  // or under the bound it finds no row and nothing is deleted.
  void TrimAnalyticsEvents(std::string_view accountId, int32_t keep) override {
    Q("DELETE FROM analytics_events WHERE account_id = ? AND id <= "
      "(SELECT id FROM analytics_events WHERE account_id = ? ORDER BY id DESC LIMIT 1 OFFSET ?)")
        .Bind(accountId)
        .Bind(accountId)
        .Bind(keep)
        .Exec();
  }
  // Deletes at most limit rows, then reports whether more are waiting, so the caller can repeat in
  // short transactions: 250 old events with a limit of 100 give true, true, false. limit has to be
  // positive, or a loop on the result would make no progress. The ids come from a subquery because
  // PostgreSQL's DELETE has no LIMIT.
  bool DeleteAnalyticsReceivedBefore(DateTime time, int32_t limit) override {
    Q("DELETE FROM analytics_events WHERE id IN (SELECT id FROM analytics_events WHERE received_ms < ? LIMIT ?)")
        .Bind(time)
        .Bind(limit)
        .Exec();
    auto q = Q("SELECT 1 FROM analytics_events WHERE received_ms < ? LIMIT 1");
    q.Bind(time);
    return q.Step();
  }
 private:
  // Reaches the engine's Statement at compile time, without a virtual call. The cast holds only if
  // Derived is the very class that inherits from this instantiation.
  QueryT Q(const char* sql) { return static_cast<Derived*>(this)->Statement(sql); }

  // Shared by the three account lookups, which differ only in their WHERE column. Each of those is
  // a primary key or UNIQUE, so the first row is the only one.
  static std::optional<AccountRow> OneAccount(QueryT q, std::string_view key) {
    q.Bind(key);
    if (!q.Step()) return std::nullopt;
    return AccountOf(q);
  }
  // Depends on the column order id, custom_id, google_subject, display_name, country_code,
  // created_ms, which the account queries above repeat word for word. It reads the row the
  // statement currently stands on and does not advance it.
  static AccountRow AccountOf(const QueryT& q) {
    AccountRow row;
    row.id = q.Text(0);
    row.customId = q.OptText(1);
    row.googleSubject = q.OptText(2);
    row.displayName = q.Text(3);
    row.countryCode = q.Text(4);
    row.created = FromMs(q.Int(5));
    return row;
  }

  // Reads 21 columns, 0 to 20, in the order that FindRun, CheckedRunsOf and BestRun each spell
  // out. A new column is best added at the end of all three lists; inserted in the middle it would
  // shift every index after it.
  static RunRow RunOf(const QueryT& q) {
    RunRow r;
    r.id = q.Text(0);
    r.accountId = q.Text(1);
    r.seed = q.Text(2);
    r.signature = q.Text(3);
    r.issued = FromMs(q.Int(4));
    r.expires = FromMs(q.Int(5));
    // Testing for NULL leaves submitted unset for an open ticket instead of turning the missing
    // value into a time. removed_ms is treated the same way further down.
    if (!q.IsNull(6)) r.submitted = FromMs(q.Int(6));
    r.result = q.Text(7);
    r.detail = q.Text(8);
    r.score = static_cast<int32_t>(q.Int(9));
    r.coins = static_cast<int32_t>(q.Int(10));
    r.fevers = static_cast<int32_t>(q.Int(11));
    r.plays = static_cast<int32_t>(q.Int(12));
    r.ticks = q.Int(13);
    r.adFree = q.Int(14) != 0;
    r.record = q.OptText(15);
    r.scoreClaimed = q.Int(16) != 0;
    r.coinsPaid = q.Int(17) != 0;
    if (!q.IsNull(18)) r.removed = FromMs(q.Int(18));
    r.removedReason = q.Text(19);
    r.removedBy = q.Text(20);
    return r;
  }

  // A body that does not parse is reported as a StoreError carrying the parser's message, so
  // damaged data is not mistaken for a missing item, which FindCatalogItem reports as nullopt.
  static protocol::CatalogItem DecodeItem(const std::string& body) {
    auto item = protocol::Parse<protocol::CatalogItem>(body);
    if (!item) throw StoreError("corrupt catalogue row: " + item.error());
    return std::move(item).value();
  }

};

}  // namespace chroma::server::store::sql

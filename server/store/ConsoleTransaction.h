// The data operations of the operator console and of the players' data
// rights, as a base of Transaction: operators and their sessions, the audit
// log, bans, player search and paging, and the erasure of an account's
// personal data. Implemented once in SQL by ConsoleSqlOps.
//
// The audit log has no update or delete here except RedactAudit, which only
// the erasure of an account calls: no operator route reaches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Records.h"

namespace chroma::server::store {

struct AccountRow;
struct SessionRow;
struct LedgerRow;
struct StatisticRow;

struct OperatorRow {
  int64_t id = 0;
  std::string name;
  std::string role;          // "viewer", "support", "admin"
  std::string passwordHash;  // Argon2id, libsodium's string form
  bool disabled = false;
  protocol::DateTime created{};
};

// A browser that signed in as an operator (the hash of its device
// cookie's token), and when it last did.
struct OperatorDeviceRow {
  std::string tokenHash;
  int64_t operatorId = 0;
  protocol::DateTime created{};
  protocol::DateTime used{};
};

struct OperatorSessionRow {
  std::string tokenHash;
  int64_t operatorId = 0;
  protocol::DateTime created{};
  protocol::DateTime expires{};
};

// One operator action: who, when, what, on which target, why, and the state
// before and after as JSON texts.
struct AuditRow {
  int64_t id = 0;
  protocol::DateTime time{};
  std::string actor;
  std::string action;
  std::string target;
  std::string reason;
  std::string before = "null";
  std::string after = "null";
};

struct BanRow {
  std::string accountId;
  std::string reason;
  std::string actor;
  protocol::DateTime since{};
};

// A ledger row with its id, for paging and for the erasure of its reason.
struct LedgerEntryRow {
  int64_t id = 0;
  std::string accountId;
  std::string currency;
  int64_t delta = 0;
  int64_t balanceAfter = 0;
  std::string reason;
  protocol::DateTime time{};
  std::optional<std::string> runId = std::nullopt;
};

// An analytics event with its id, for paging.
struct AnalyticsEventRow {
  int64_t id = 0;
  protocol::AnalyticsEvent event;
};

class ConsoleTransaction {
 public:
  virtual ~ConsoleTransaction() = default;

  // Operators. InsertOperator is false when the name is taken.
  virtual std::optional<OperatorRow> FindOperator(std::string_view name) = 0;
  virtual std::optional<OperatorRow> FindOperatorById(int64_t id) = 0;
  virtual std::vector<OperatorRow> Operators() = 0;
  virtual bool InsertOperator(const OperatorRow& row) = 0;
  virtual void UpdateOperator(int64_t id, std::string_view role, bool disabled) = 0;

  // Operator sessions, keyed by the hash of the cookie's token.
  virtual void InsertOperatorSession(const OperatorSessionRow& row) = 0;
  virtual std::optional<OperatorSessionRow> FindOperatorSession(std::string_view tokenHash) = 0;
  virtual void DeleteOperatorSession(std::string_view tokenHash) = 0;
  virtual void DeleteOperatorSessionsOf(int64_t operatorId) = 0;
  virtual void DeleteOperatorSessionsExpiredBefore(protocol::DateTime time) = 0;

  // Operators' known devices. TrimOperatorDevices keeps the operator's
  // `keep` most recently used ones, and none used before `before`.
  virtual std::optional<OperatorDeviceRow> FindOperatorDevice(std::string_view tokenHash) = 0;
  virtual void InsertOperatorDevice(const OperatorDeviceRow& row) = 0;
  virtual void TouchOperatorDevice(std::string_view tokenHash, protocol::DateTime used) = 0;
  virtual void TrimOperatorDevices(int64_t operatorId, int32_t keep, protocol::DateTime before) = 0;

  // The audit log, newest first: rows with an id below beforeId (0: from the
  // newest), of one target when target is not empty.
  virtual void AppendAudit(const AuditRow& row) = 0;
  virtual std::vector<AuditRow> Audit(std::string_view target, int64_t beforeId, int32_t count) = 0;
  virtual void RedactAudit(int64_t id, std::string_view reason, std::string_view before,
                           std::string_view after) = 0;

  // Bans.
  virtual std::optional<BanRow> FindBan(std::string_view accountId) = 0;
  virtual void SetBan(const BanRow& row) = 0;
  virtual void DeleteBan(std::string_view accountId) = 0;

  // Players: the account with this id or custom id, and the accounts whose
  // display name contains the text (any case); at most count rows.
  virtual std::vector<AccountRow> SearchAccounts(std::string_view text, int32_t count) = 0;
  virtual std::vector<SessionRow> SessionsOf(std::string_view accountId) = 0;
  virtual void DeleteSessionsOf(std::string_view accountId) = 0;
  virtual std::vector<StatisticRow> StatisticsOf(std::string_view accountId) = 0;
  virtual std::vector<protocol::NamedTime> TimersOf(std::string_view accountId) = 0;
  virtual std::vector<protocol::AnalyticsEvent> AnalyticsEventsOf(std::string_view accountId) = 0;
  // Newest first, ids below beforeId (0: from the newest).
  virtual std::vector<LedgerEntryRow> LedgerPage(std::string_view accountId, int64_t beforeId,
                                                 int32_t count) = 0;
  virtual int64_t LedgerCount(std::string_view accountId) = 0;
  // Oldest first, ids above afterId (0: from the oldest), at most count: an
  // account's long lists a page at a time, for its export.
  virtual std::vector<LedgerEntryRow> LedgerAfter(std::string_view accountId, int64_t afterId, int32_t count) = 0;
  virtual std::vector<AnalyticsEventRow> AnalyticsEventsAfter(std::string_view accountId, int64_t afterId,
                                                              int32_t count) = 0;

  // Erasure of an account: its identities, name and country cleared, its
  // records, items, statistics, events and sessions removed. The account row,
  // its balances and its ledger stay, so the sums still hold.
  virtual void ErasePersonalData(std::string_view accountId) = 0;
  virtual void SetLedgerReason(int64_t ledgerId, std::string_view reason) = 0;
  virtual void MarkDeleted(std::string_view accountId, protocol::DateTime time) = 0;
  virtual std::optional<protocol::DateTime> FindDeletion(std::string_view accountId) = 0;

  // Catalogue versions, in the order of their names.
  virtual std::vector<std::string> CatalogVersions() = 0;

  // Figures.
  virtual int64_t AccountCount() = 0;
  virtual int64_t LiveSessionCount(protocol::DateTime now) = 0;
  // The sum of the positive changes of a currency at or after a time.
  virtual int64_t GrantedSince(std::string_view currency, protocol::DateTime since) = 0;
};

}  // namespace chroma::server::store

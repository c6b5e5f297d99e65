// The backend's storage interface.
//
// Everything the core reads or writes goes through a Transaction taken from a
// Store. A transaction that is destroyed without Commit() rolls back.
//
// Write transactions may run side by side (PostgreSQL runs them in parallel;
// SQLite runs one at a time). What every store promises:
// - a write transaction that calls LockAccount(id) before it reads what it
//   decides on runs alone among the write transactions that lock the same
//   account, until it commits or rolls back; so a check followed by a write
//   of one account's rows (balances, timers, records, request replies)
//   cannot race another request of that account;
// - what must be unique across accounts (custom ids, Google subjects,
//   display names and their keys, one item of each kind per account) is a
//   unique constraint: of two writers the second sees it (SetDisplayName
//   answers false) or gets a StoreConflict;
// - a StoreConflict (a deadlock, a serialization failure, a unique key a
//   concurrent writer took first) means the transaction has been undone and
//   may be run again from its start: RetryConflicts below does so, at most
//   WriteAttempts() times in all.
// A database that cannot serve the call now (no answer within its time-out,
// no connection, a full disk, a read-only database) surfaces as
// StoreUnavailable: the call may succeed later, and nothing of the
// transaction was kept. Other failures of the database surface as
// StoreError; after either, the transaction can only be rolled back
// (destroyed).
//
// The implementations live below this directory, one library each:
// sqlite/SqliteStore and postgres/PostgresStore. Both run the same store test
// suite.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Records.h"
#include "server/store/ConsoleTransaction.h"

namespace chroma::server::store {

using protocol::DateTime;

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The transaction lost a race with another writer and was undone; running it
// again from the start may succeed.
struct StoreConflict : StoreError {
  using StoreError::StoreError;
};

// The store has no room for the transaction now: no connection could be
// opened for want of file descriptors, or every connection of the pool
// stayed busy. Nothing was done; the same request may succeed shortly (it
// is answered ServerBusy, not as a failure of the storage).
struct StoreBusy : StoreError {
  using StoreError::StoreError;
};

// True for the errno of a process or a system out of file descriptors.
bool OutOfDescriptors(int error);
// The database cannot serve the call now; `why` tells the operator which.
struct StoreUnavailable : StoreError {
  enum class Why {
    Timeout,      // no answer within the time-out
    Unreachable,  // no connection, or the connection broke
    Full,         // the disk (or the database's quota) is full: writes fail
    ReadOnly,     // the database or its file takes no writes
  };
  StoreUnavailable(Why w, const std::string& what) : StoreError(what), why(w) {}
  Why why;
  // Reads may still be served (a full disk, a read-only database).
  bool readsServed() const { return why == Why::Full || why == Why::ReadOnly; }
};

std::string_view ToString(StoreUnavailable::Why why);

struct AccountRow {
  std::string id;
  std::optional<std::string> customId;
  std::optional<std::string> googleSubject;
  std::string displayName;  // empty: none
  std::string countryCode;  // empty: none
  DateTime created{};
};

// Where a read of accounts in order of creation and id stopped.
struct AccountCursor {
  DateTime created;
  std::string id;
};

struct SessionRow {
  std::string tokenHash;
  std::string accountId;
  DateTime created{};
  DateTime expires{};
};

struct LedgerRow {
  std::string accountId;
  std::string currency;
  int64_t delta = 0;
  int64_t balanceAfter = 0;
  std::string reason;
  DateTime time{};
  std::optional<std::string> runId = std::nullopt;  // the run whose coins the row pays
};

// The reply a request with a client's request id got, kept so a repeat of
// the id is answered with it. fingerprint identifies what was asked (route
// and body), so a different request under a used id can be told apart.
struct RequestReplyRow {
  std::string accountId;
  std::string requestId;
  std::string fingerprint;
  int32_t status = 200;
  std::string body;
  DateTime created{};
  DateTime expires{};
};

struct StatisticRow {
  std::string accountId;
  std::string name;
  int32_t value = 0;
  DateTime updated{};
  std::optional<std::string> runId = std::nullopt;  // the replayed run that set the value
};

// One run ticket the server issued, and once the run's record came, what
// the replay of the record gave (result "accepted", or the name of the
// error it was refused with). The record is kept for the account's best
// run and its latest few; older ones are dropped, the row stays.
struct RunRow {
  std::string id;
  std::string accountId;
  std::string seed;       // 16 hex digits
  std::string signature;  // hex MAC of the ticket
  DateTime issued{};
  DateTime expires{};
  std::optional<DateTime> submitted;
  std::string result;
  std::string detail;
  int32_t score = 0;
  int32_t coins = 0;
  int32_t fevers = 0;
  int32_t plays = 0;
  int64_t ticks = 0;
  bool adFree = false;
  std::optional<std::string> record;  // base64
  bool scoreClaimed = false;
  bool coinsPaid = false;
  std::optional<DateTime> removed;  // an operator took its score off the boards
  std::string removedReason;
  std::string removedBy;
};

// A rewarded ad's view ticket: issued for one placement, completed when its
// network reported the view played out, used by the one reward it pays.
struct AdViewRow {
  std::string id;
  std::string accountId;
  std::string placement;
  DateTime issued{};
  int32_t seconds = 0;  // the ad's length: no completion before issued + seconds
  std::optional<DateTime> completed;
  std::optional<DateTime> used;
  std::string usedBy;  // what it paid ("RewardCoin", a run's id, ...)
};

// The replayed runs of an account's current mission day, summed.
struct RunDayRow {
  std::string accountId;
  DateTime day{};
  int32_t plays = 0;
  int32_t score = 0;
  int32_t fevers = 0;
};

// A statistic with its arrival number: equal values rank by who reached
// the value first, the lower seq.
struct RankedStatisticRow {
  std::string accountId;
  int32_t value = 0;
  int64_t seq = 0;
};

// A change of the rank index waiting in the store's outbox: the account's
// new entry, or its removal.
struct RankChangeRow {
  int64_t id = 0;  // given by the store
  std::string accountId;
  int32_t value = 0;
  int64_t seq = 0;
  bool removed = false;
  DateTime created{};
};

// The game API's answers of one process in one minute (minute: since the
// epoch); summed over the processes when read back (processId empty).
struct RequestCountRow {
  std::string processId;
  int64_t minute = 0;
  int64_t requests = 0, errors = 0, refusals = 0, signIns = 0;
};

enum class TxMode { Read, Write };

// Sleeps a random while of up to 2^tries milliseconds (capped), for RetryConflicts.
void PauseAfterConflict(int tries);

class Transaction : public ConsoleTransaction {
 public:
  virtual ~Transaction() = default;
  // Ends the transaction, keeping its changes. While commits are held it
  // only notes the request, and CommitHeld() commits later: so a caller
  // around an operation can add its own rows to the operation's
  // transaction after the operation has finished.
  void Commit() {
    if (holding_) {
      commitRequested_ = true;
      return;
    }
    CommitNow();
    committed_ = true;
    RunAfterCommit();
    RunAfterRelease();
  }
  void HoldCommits() { holding_ = true; }
  // The transaction has committed.
  bool committed() const { return committed_; }
  bool commitRequested() const { return commitRequested_; }
  void CommitHeld() {
    holding_ = false;
    CommitNow();
    committed_ = true;
    RunAfterCommit();
    RunAfterRelease();
  }
  // Runs `then` once the transaction has committed (never on a rollback):
  // for what mirrors the store outside it. A store that commits several
  // transactions together runs these in commit order while it still holds
  // its writer, so they must be short (nothing that waits on a server).
  void AfterCommit(std::function<void()> then) { afterCommit_.push_back(std::move(then)); }
  // Runs `then` on the committing thread once Commit() has returned: the
  // transaction committed and the store's writer is free for others. For
  // what may wait (a call to the rank index's server); the order between
  // transactions is not kept, an AfterCommit hook can note it.
  void AfterRelease(std::function<void()> then) { afterRelease_.push_back(std::move(then)); }

  // Takes the account's write lock for the rest of the transaction (see the
  // top of this file); a second call for the same account does nothing. A
  // store whose write transactions are exclusive anyway needs no more.
  virtual void LockAccount(std::string_view accountId) { (void)accountId; }

  // Accounts.
  virtual std::optional<AccountRow> FindAccount(std::string_view accountId) = 0;
  virtual std::optional<AccountRow> FindAccountByCustomId(std::string_view customId) = 0;
  virtual std::optional<AccountRow> FindAccountByGoogleSubject(std::string_view subject) = 0;
  virtual void InsertAccount(const AccountRow& row) = 0;
  virtual void SetGoogleSubject(std::string_view accountId, const std::optional<std::string>& subject) = 0;
  // Sets the name and its normalised key; false when another account holds
  // the name or the key.
  virtual bool SetDisplayName(std::string_view accountId, std::string_view name, std::string_view key) = 0;
  // Up to `limit` accounts that have a display name but no normalised key
  // yet (names set before keys were kept, or whose key another account
  // held first), in order of creation and id, after the account `after`
  // names (none: from the first): a batch at a time.
  virtual std::vector<AccountRow> AccountsWithNameButNoKey(int32_t limit,
                                                           const std::optional<AccountCursor>& after) = 0;
  virtual int64_t CountNamesWithoutKey() = 0;
  // False when another account holds the key.
  virtual bool SetDisplayNameKey(std::string_view accountId, std::string_view key) = 0;

  // Sessions, keyed by the hash of the token.
  virtual void InsertSession(const SessionRow& row) = 0;
  virtual std::optional<SessionRow> FindSession(std::string_view tokenHash) = 0;
  virtual void DeleteSessionsExpiredBefore(DateTime time) = 0;
  // Bounds an account's sessions, newest first by creation: live ones past
  // the first keepLive expire at `now` (their tokens answer "expired"), and
  // rows past the first keepRows are deleted.
  virtual void RetireSessions(std::string_view accountId, int32_t keepLive, int32_t keepRows, DateTime now) = 0;

  // Replies kept per account and request id. Inserting over a row of the
  // same account and id replaces it.
  virtual void InsertRequestReply(const RequestReplyRow& row) = 0;
  virtual std::optional<RequestReplyRow> FindRequestReply(std::string_view accountId, std::string_view requestId) = 0;
  virtual void DeleteRequestRepliesExpiredBefore(DateTime time) = 0;

  // Wallet. WriteBalance sets the balance to row.balanceAfter and appends the
  // row to the ledger, together.
  virtual int64_t Balance(std::string_view accountId, std::string_view currency) = 0;
  virtual std::map<std::string, int64_t> Balances(std::string_view accountId) = 0;
  virtual void WriteBalance(const LedgerRow& row) = 0;
  virtual int64_t LedgerSum(std::string_view accountId, std::string_view currency) = 0;
  // The sum of the deltas of one reason written after `since`.
  virtual int64_t LedgerSumSince(std::string_view accountId, std::string_view currency, std::string_view reason,
                                 DateTime since) = 0;
  virtual std::vector<LedgerRow> Ledger(std::string_view accountId) = 0;

  // Inventory.
  virtual std::vector<protocol::InventoryItem> Inventory(std::string_view accountId) = 0;
  virtual bool OwnsItem(std::string_view accountId, std::string_view itemId) = 0;
  virtual void InsertInventory(std::string_view accountId, const protocol::InventoryItem& item) = 0;

  // Catalogue, in the order it was stored.
  virtual std::vector<protocol::CatalogItem> Catalog(std::string_view version) = 0;
  virtual std::optional<protocol::CatalogItem> FindCatalogItem(std::string_view version,
                                                               std::string_view itemId) = 0;
  virtual void ReplaceCatalog(std::string_view version, const std::vector<protocol::CatalogItem>& items) = 0;

  // Title data and player data records.
  virtual std::map<std::string, std::string> TitleData() = 0;
  virtual std::optional<std::string> FindTitleData(std::string_view key) = 0;
  virtual void SetTitleData(std::string_view key, std::string_view value) = 0;
  virtual std::map<std::string, protocol::UserDataRecord> PlayerData(std::string_view accountId) = 0;
  virtual std::optional<protocol::UserDataRecord> FindPlayerData(std::string_view accountId,
                                                                 std::string_view key) = 0;
  virtual void SetPlayerData(std::string_view accountId, std::string_view key, std::string_view value,
                             DateTime time) = 0;

  // Named instants per account (next timed reward, last coin reward).
  virtual std::optional<DateTime> FindTimer(std::string_view accountId, std::string_view name) = 0;
  virtual void SetTimer(std::string_view accountId, std::string_view name, DateTime time) = 0;

  // Statistics and their leaderboard. Entries are ordered by value, highest
  // first; equal values by who reached the value first. A banned account
  // is on no board (nor counted, nor placed) while the ban lasts.
  virtual std::optional<StatisticRow> FindStatistic(std::string_view accountId, std::string_view name) = 0;
  // Returns the arrival number the value got.
  virtual int64_t SetStatistic(const StatisticRow& row) = 0;
  virtual void DeleteStatistic(std::string_view accountId, std::string_view name) = 0;
  // The account's value with its arrival number, banned or not.
  virtual std::optional<RankedStatisticRow> FindRankedStatistic(std::string_view accountId,
                                                                std::string_view name) = 0;
  // Every value of the statistic, in no particular order (to load a rank
  // index); a banned account's value is left out while the ban lasts.
  virtual std::vector<RankedStatisticRow> RankedStatistics(std::string_view name) = 0;
  // The same rows one at a time, each in one row object that the next
  // overwrites: a reader of a million rows holds one.
  virtual void EachRankedStatistic(std::string_view name, const std::function<void(const RankedStatisticRow&)>& each) {
    for (const auto& row : RankedStatistics(name)) each(row);
  }
  virtual std::vector<protocol::LeaderboardEntry> Leaderboard(std::string_view name, int32_t start,
                                                              int32_t count) = 0;
  virtual int32_t RankedCount(std::string_view name) = 0;
  // 0-based position, or none when the account has no value.
  virtual std::optional<int32_t> Position(std::string_view accountId, std::string_view name) = 0;

  // Runs: tickets and their checked records.
  virtual void InsertRun(const RunRow& row) = 0;
  virtual std::optional<RunRow> FindRun(std::string_view runId) = 0;
  // Writes every field of the row but its id, account, seed, signature and issue time.
  virtual void UpdateRun(const RunRow& row) = 0;
  // Checked runs of the account, the latest first, at most count.
  virtual std::vector<RunRow> CheckedRunsOf(std::string_view accountId, int32_t count) = 0;
  // The accepted run with the highest score that no operator removed
  // (the earliest of equal scores).
  virtual std::optional<RunRow> BestRun(std::string_view accountId) = 0;
  // Deletes the account's unused tickets but its `keep` latest.
  virtual void TrimOpenTickets(std::string_view accountId, int32_t keep) = 0;
  virtual void DeleteUnusedTicketsExpiredBefore(DateTime time) = 0;
  // Drops the records of the account's checked runs but its `keep` latest
  // and the run `except`.
  virtual void DropOldRunRecords(std::string_view accountId, int32_t keep, std::string_view except) = 0;
  // The run behind the account's best score, when its record is kept and
  // no operator removed it.
  virtual std::optional<std::string> KeptBestRun(std::string_view accountId) = 0;
  virtual std::optional<RunDayRow> FindRunDay(std::string_view accountId) = 0;
  virtual void SetRunDay(const RunDayRow& row) = 0;

  // Rewarded-ad views.
  virtual void InsertAdView(const AdViewRow& row) = 0;
  virtual std::optional<AdViewRow> FindAdView(std::string_view id) = 0;
  virtual void CompleteAdView(std::string_view id, DateTime time) = 0;
  virtual void UseAdView(std::string_view id, DateTime time, std::string_view usedBy) = 0;
  // The account's tickets issued at or after `since`.
  virtual int32_t CountAdViewsSince(std::string_view accountId, DateTime since) = 0;
  virtual void DeleteAdViewsIssuedBefore(DateTime time) = 0;
  // The account's views, the latest first (its export).
  virtual std::vector<AdViewRow> AdViewsOf(std::string_view accountId) = 0;

  // Values the server keeps for itself (never sent to a client); the first
  // insert of a name wins, later ones change nothing.
  virtual std::optional<std::string> FindServerKey(std::string_view name) = 0;
  virtual void InsertServerKey(std::string_view name, std::string_view value) = 0;

  // The daily mission record.
  virtual std::optional<protocol::DailyMission> FindDailyMission(std::string_view accountId) = 0;
  virtual void SetDailyMission(std::string_view accountId, const protocol::DailyMission& mission) = 0;

  // The rank outbox, oldest first. A change is deleted once the index took
  // it (by id: another process may have added later ones meanwhile).
  virtual void AppendRankChange(const RankChangeRow& row) = 0;
  virtual std::vector<RankChangeRow> RankChanges(int32_t limit) = 0;
  virtual int64_t RankChangeCount() = 0;
  virtual void DeleteRankChange(int64_t id) = 0;
  // Drops the account's waiting changes (its erasure supersedes them).
  virtual void DeleteRankChangesOf(std::string_view accountId) = 0;

  // The readiness probe's write: the process's row, with the time.
  virtual void WriteHealthProbe(std::string_view processId, DateTime time) = 0;

  // Settings every process reads from the store (none: not set there).
  virtual std::optional<std::string> FindLiveSetting(std::string_view name) = 0;
  virtual void SetLiveSetting(std::string_view name, std::string_view value, DateTime time) = 0;

  // Request counts: AddRequestCounts adds to the row of the process and
  // minute; RequestCountsSince sums every process's rows per minute from
  // `minute` on, oldest first.
  virtual void AddRequestCounts(const RequestCountRow& row) = 0;
  virtual std::vector<RequestCountRow> RequestCountsSince(int64_t minute) = 0;
  virtual void DeleteRequestCountsBefore(int64_t minute) = 0;

  // Analytics.
  virtual void InsertAnalyticsEvent(std::string_view accountId, const protocol::AnalyticsEvent& event,
                                    DateTime received) = 0;
  virtual int64_t AnalyticsEventCount(std::string_view accountId) = 0;
  // Deletes the account's events past the newest `keep`.
  virtual void TrimAnalyticsEvents(std::string_view accountId, int32_t keep) = 0;
  // Deletes at most `limit` events received before `time`; true while
  // more such events remain.
  virtual bool DeleteAnalyticsReceivedBefore(DateTime time, int32_t limit) = 0;

 protected:
  virtual void CommitNow() = 0;
  // Runs the AfterCommit hooks (once: they are dropped as they run). A store
  // that commits several transactions together calls it from CommitNow(),
  // to run them in the order the transactions were made.
  void RunAfterCommit() {
    auto then = std::move(afterCommit_);
    afterCommit_.clear();
    for (auto& f : then) f();
  }

 private:

  void RunAfterRelease() {
    auto then = std::move(afterRelease_);
    afterRelease_.clear();
    for (auto& f : then) f();
  }

  std::vector<std::function<void()>> afterCommit_;
  std::vector<std::function<void()>> afterRelease_;
  bool holding_ = false;
  bool commitRequested_ = false;
  bool committed_ = false;
};

class Store {
 public:
  virtual ~Store() = default;
  // Applies the migrations that are missing; returns the schema version.
  virtual int Migrate() = 0;
  virtual std::unique_ptr<Transaction> Begin(TxMode mode) = 0;
  // How often a write transaction is tried before its StoreConflict is
  // given up on (1: the store never reports one).
  virtual int WriteAttempts() const { return 1; }
};

// Runs attempt() (which opens, fills and commits its own transaction) again
// after a StoreConflict, at most store.WriteAttempts() times in all, with a
// short random pause that grows between tries so two writers that met do not
// meet again; the last conflict is rethrown.
template <class F>
auto RetryConflicts(const Store& store, F&& attempt) -> decltype(attempt()) {
  for (int tried = 1;; ++tried) {
    try {
      return attempt();
    } catch (const StoreConflict&) {
      if (tried >= store.WriteAttempts()) throw;
      PauseAfterConflict(tried);
    }
  }
}

}  // namespace chroma::server::store

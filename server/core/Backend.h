// The game backend's core: accounts and sessions, wallet and ledger,
// inventory and catalogue purchase, the eleven scripts, statistics and the
// leaderboard, display names, title and player data, analytics.
//
// Every public operation owns one store transaction; helpers take it as a
// parameter. An operation that checks and then writes an account's rows
// locks the account first (RunForAccount), so two of them for one account
// run one after the other while other accounts' run alongside; a race lost
// to another writer (a StoreConflict) runs the operation again. Every balance change goes through Wallet (check, write the
// balance, append a ledger row) inside the operation's transaction, so an
// operation either happens fully or not at all. Operations take the caller's
// Session, never an account id from the request.
//
// Scripts answer a ScriptReply: a refusal carries log lines, changes nothing,
// and may still carry a value (the current balance) where the game reads one.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Contract.h"
#include "protocol/Records.h"
#include "server/core/Clock.h"
#include "server/core/Error.h"
#include "server/core/Health.h"
#include "server/core/IdentityProvider.h"
#include "server/core/Metrics.h"
#include "server/core/RateLimits.h"
#include "server/core/RunReplay.h"
#include "server/core/Settings.h"
#include "server/rank/RankIndex.h"
#include "server/store/Store.h"

namespace chroma::text {
class WordFilter;
}

namespace chroma::server {

class ExportSink;

// The contract's currency and statistic codes, as C strings for the store's
// and the wallet's string parameters (each views a whole literal, so it ends
// in a NUL).
inline constexpr const char* kCoins = protocol::kCoinCurrency.data();
inline constexpr const char* kFeverTickets = protocol::kFeverTicketCurrency.data();
inline constexpr const char* kScoreStatistic = protocol::kScoreStatistic.data();
static_assert(kCoins[protocol::kCoinCurrency.size()] == '\0' &&
              kFeverTickets[protocol::kFeverTicketCurrency.size()] == '\0' &&
              kScoreStatistic[protocol::kScoreStatistic.size()] == '\0');

struct Session {
  std::string accountId;
};

// The run a script call names: its ticket's run id and signature, and the
// run's record (base64) unless an earlier call sent it.
struct RunClaim {
  std::string runId;
  std::string signature;
  std::optional<std::string> record;
  // The view tickets of the record's ad continue and ad fever, in the
  // order of its inputs (with the record).
  std::vector<std::string> ads = {};
};

// What an operator's removal of a best score changed (for its audit row).
struct ScoreRemoval {
  std::optional<int32_t> before;
  std::optional<std::string> removedRun;
  std::optional<int32_t> after;
  std::optional<std::string> afterRun;
};

template <class T>
struct ScriptReply {
  std::optional<T> value;
  std::vector<std::string> logs;  // not empty: refused, nothing changed

  static ScriptReply Ok(T v) { return ScriptReply{std::move(v), {}}; }
  static ScriptReply Refuse(std::string why, std::optional<T> v = std::nullopt) {
    return ScriptReply{std::move(v), {std::move(why)}};
  }
};

class Backend {
 public:
  // filter: the display-name word filter (must outlive the backend).
  // google: may be null, then Google sign-in and link answer GoogleNotConfigured.
  Backend(store::Store& store, const Clock& clock, BackendSettings settings, const text::WordFilter& filter,
          IdentityProvider* google);

  // The settings in force. UpdateSettings puts new ones in their place (a
  // reload); a caller that holds the old ones may keep reading them: every
  // version lives as long as the backend.
  const BackendSettings& settings() const { return *settings_.load(std::memory_order_acquire); }
  void UpdateSettings(BackendSettings settings);

  // Ranks come from an order-statistic index beside the store: by default
  // one in this process's memory; UseRankIndex puts another in its place
  // (before serving; it must outlive the backend). LoadRanks fills the index
  // from the store; it runs on the first rank read when nobody called it,
  // unless `loaded` says the index holds the store's ranks already (one
  // shared by several processes, built by another or by `reindex`).
  void UseRankIndex(rank::RankIndex& index, bool loaded = false);
  Result<int32_t> LoadRanks();
  const rank::RankIndex& rankIndex() const { return *ranks_; }
  // An account erased in tx leaves the leaderboard once tx commits.
  void DropFromRanksOnCommit(store::Transaction& tx, const std::string& accountId);

  // A shared rank index (Redis) kept in step with the store, by a timer of
  // the service (see the note above ApplyRankOutbox in Backend.cpp):
  // rebuilt from the store when it holds nothing (one process at a time,
  // under the index's own lock), then the outbox applied; with `check`,
  // the index compared with the store and repaired.
  void KeepRanks(bool check);
  // Applies up to `batch` of the outbox's oldest changes; how many.
  Result<size_t> ApplyRankOutbox(int32_t batch);
  Result<int32_t> RebuildRanks();
  // Entries that differed from the store and were repaired.
  Result<size_t> CheckRanks();

  Metrics& metrics() { return metrics_; }
  RateLimiter& limits() { return limits_; }
  // Takes a token of the key's bucket of the class (RateLimits.h): nothing
  // when the request may go on, else its RateLimited error, counted in the
  // metrics.
  std::optional<Error> OverLimit(LimitClass c, std::string_view key, int64_t cost = 1);
  // What this process knows of the store and the rank index.
  Health& health() { return health_; }
  const Health& health() const { return health_; }
  // Catalogue versions held in the cache "Login" reads.
  size_t CachedCatalogVersions() {
    std::lock_guard lock(catalogMutex_);
    return catalogs_.size();
  }
  // The store answers a read: for the health check.
  Result<Done> CheckStore();
  // Probes the store (a write of this process's probe row, which also
  // counts the rank outbox) and the rank index, and notes what it found in
  // the health record. Run by the service on a timer, never on a request's
  // path.
  void ProbeHealth(const std::string& processId);
  // Why the rank index cannot answer, or nothing: for the health check.
  std::optional<std::string> RankProblem() { return ranks_->Problem(); }

  // Sign-in and sessions. address: the client's (AddressKey), whose new
  // accounts are limited; empty for none.
  Result<protocol::SignInResult> SignInWithCustomId(const protocol::CustomIdSignInRequest& request,
                                                    std::string_view address = {});
  Result<protocol::SignInResult> SignInWithGoogle(const protocol::GoogleSignInRequest& request,
                                                  std::string_view address = {});
  Result<Done> LinkGoogle(const Session& session, const protocol::LinkGoogleRequest& request);
  // "Bearer" token -> session; NotAuthenticated or SessionExpired.
  Result<Session> Authenticate(std::string_view token);

  // Deletes what is kept only for a while: sessions expired longer ago than
  // the retention, replies of request ids past their lifetime, and
  // analytics events past theirs. Run on a timer by the service, never on a
  // request's path.
  Result<Done> Housekeeping();

  // Requests that change state may carry a request id chosen by the client.
  // handle runs the request at most once per account and id: the first time
  // its operation commits, the reply is stored in the same transaction, and
  // a repeat within the reply lifetime gets the stored reply without handle
  // running again. A reply that changed nothing (a refusal, an error) is not
  // kept: a repeat runs again, as a first try would. `what` identifies the
  // request (route and body); a repeat of the id for another request is
  // RequestIdReused. The account is locked before the id is looked up, so
  // concurrent repeats of an id run it once, in one process or several.
  struct KeptReply {
    int status = 200;
    std::string body;
    bool repeated = false;  // answered from the store
  };
  // While one lives on this thread, the backend's operations run in tx
  // (the caller's, its commits held: tx.HoldCommits()) instead of in a
  // transaction of their own, so the caller adds its own rows to the
  // change and commits both with tx.CommitHeld(): the console's audit row
  // beside the change it records. A StoreConflict inside goes to the
  // caller, who runs the whole again.
  class Joined {
   public:
    Joined(const Backend& backend, store::Transaction& tx);
    ~Joined();
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;

   private:
    const Backend* savedOwner_;
    store::Transaction* savedTx_;
  };

  Result<KeptReply> OncePerRequestId(const Session& s, std::string_view requestId, std::string_view what,
                                     const std::function<KeptReply()>& handle);

  // The run core's replay by default; tests may put another in its place
  // (before serving).
  void UseRunReplayer(RunReplayer replayer) { replayer_ = std::move(replayer); }
  // Reads the tickets' MAC key (from the settings, or from the store,
  // generating and keeping one when the store has none). Done on first
  // use too; the service does it once at start.
  Result<Done> LoadRunKey();

  // Plain "RewardCoin" calls refused over the hourly cap since start.
  uint64_t coinsOverCap() const { return coinsOverCap_.load(); }

  // Scripts.
  Result<ScriptReply<protocol::LoginData>> Login(const Session& s, const std::optional<std::string>& version);
  // "Login" with the catalogue and the top list as the lists the backend
  // keeps (shared, not copied; a list is replaced, never changed, so one
  // held stays as it was): `player` has every other field, its Catalog and
  // Leaderboard stay empty.
  using CatalogList = std::shared_ptr<const std::vector<protocol::CatalogItem>>;
  using TopList = std::shared_ptr<const std::vector<protocol::LeaderboardEntry>>;
  struct LoginParts {
    protocol::LoginData player;
    CatalogList catalog;
    TopList top;
    std::string catalogVersion;  // of `catalog`
  };
  Result<ScriptReply<LoginParts>> LoginShared(const Session& s, const std::optional<std::string>& version);
  // With a run, the score must be the one its replay gives; without one,
  // only when settings say runs are not verified.
  Result<ScriptReply<protocol::RankData>> NewBestScore(const Session& s, int32_t score,
                                                       const std::optional<RunClaim>& run = std::nullopt);
  // "NewBestScore" with the top list as the backend keeps it when the call
  // did not move the player into it (`sharedTop`: the same list "Login"
  // shares), else a list of its own with the player moved in: `reply` has
  // every other field, its leaderboard stays empty.
  struct BestScoreParts {
    protocol::RankData reply;
    TopList top;
    bool sharedTop = true;
  };
  Result<ScriptReply<BestScoreParts>> NewBestScoreShared(const Session& s, int32_t score,
                                                         const std::optional<RunClaim>& run = std::nullopt);
  // With a run, coin must be the run's coins as its replay gives them;
  // without one, only when runs are not verified (or for the ad bonus alone).
  // The ad variant takes a completed view of placement ResultBonus (adView).
  Result<ScriptReply<int32_t>> RewardCoin(const Session& s, int32_t coin, bool ad,
                                          const std::optional<RunClaim>& run = std::nullopt,
                                          const std::optional<std::string>& adView = std::nullopt);
  Result<ScriptReply<protocol::RunTicket>> StartRun(const Session& s);
  // A rewarded ad's view ticket for the placement (a name of
  // protocol::kAdPlacements); AdTicketsExhausted over the hourly cap.
  Result<ScriptReply<protocol::AdTicket>> StartAd(const Session& s, const std::string& placement);
  // The ad network's word that the view played out, its signature checked
  // by the network's side (server/adnet): the view is complete unless it
  // came before the ad's length had passed. A view already complete
  // answers as it stands.
  Result<protocol::AdCompletion> CompleteAdView(const std::string& adId, const std::string& accountId,
                                                const std::string& placement);
  // The key the ad network's completions are signed with (from the
  // settings, or from the store, generating and keeping one when the store
  // has none).
  Result<std::array<unsigned char, 32>> AdCallbackKey();
  Result<ScriptReply<protocol::RunResult>> EndRun(const Session& s, const RunClaim& run);
  Result<ScriptReply<int32_t>> StartFever(const Session& s);
  Result<ScriptReply<int32_t>> CoinRevive(const Session& s);
  Result<ScriptReply<protocol::ResponsePurchaseFeverTicket>> PurchaseFeverTicket(const Session& s);
  // Each reward that follows an ad takes one completed view of its placement.
  Result<ScriptReply<protocol::ResponseCoinReward>> TimeRewardCoin(const Session& s,
                                                                   const std::optional<std::string>& adView);
  Result<ScriptReply<protocol::ResponseFeverReward>> TimeRewardFever(const Session& s,
                                                                     const std::optional<std::string>& adView);
  Result<ScriptReply<protocol::ResponeDailyReward>> DailyReward(const Session& s, bool ad,
                                                                const std::optional<std::string>& adView = {});
  Result<ScriptReply<protocol::ResponseDailyMissionClear>> DailyMissionClear(
      const Session& s, int32_t index, const std::optional<std::string>& adView = {});
  Result<ScriptReply<protocol::DailyMission>> DailyMissionReset(const Session& s);

  // Catalogue purchase for a virtual currency.
  Result<protocol::PurchaseItemResult> PurchaseItem(const Session& s, const protocol::PurchaseItemRequest& r);

  // Leaderboard and display name.
  Result<protocol::LeaderboardResult> GetLeaderboard(const Session& s, const protocol::LeaderboardRequest& r);
  Result<protocol::LeaderboardResult> GetLeaderboardAroundPlayer(const Session& s,
                                                                 const protocol::LeaderboardAroundRequest& r);
  Result<protocol::UpdateDisplayNameResult> UpdateDisplayName(const Session& s,
                                                              const protocol::UpdateDisplayNameRequest& r);

  // Gives every stored display name without a normalised key its key (names
  // set before keys were kept), `batch` names a transaction with the
  // progress in the log; run once the store is migrated (`migrate` does,
  // and every start, which then finds nothing left). The number of names
  // keyed.
  Result<int> KeyStoredNames(int32_t batch = 5000);

  // A kept run to watch: by run id, or an account's best.
  Result<protocol::ReplayResult> GetReplay(const Session& s, const protocol::ReplayRequest& r);
  // An operator takes an account's best score off the boards: the run that
  // holds it is marked removed, and the best becomes that of the account's
  // remaining accepted runs, or none. In the caller's transaction, which
  // holds the account's lock; the rank index follows on commit.
  ScoreRemoval RemoveBestScore(store::Transaction& tx, const std::string& accountId, const std::string& reason,
                               const std::string& actor);
  // A banned account's score leaves the rank index, an unbanned one's comes
  // back, once tx commits.
  void RestoreToRanksOnCommit(store::Transaction& tx, const std::string& accountId);

  Result<protocol::AnalyticsAccepted> RecordAnalytics(const Session& s, const protocol::AnalyticsBatch& batch);

  // The player's own data (DataRights.h): the account as one document,
  // written into sink from one read transaction, and its deletion. The
  // export answers AccountNotFound before anything is written for a missing
  // or deleted account, and ServerBusy while the most exports at once
  // (settings().maxConcurrentExports) are being written.
  Result<Done> ExportAccount(const Session& s, ExportSink& sink);
  Result<protocol::DeleteAccountResult> DeleteAccount(const Session& s, const protocol::DeleteAccountRequest& r);

  // The catalogue version "Login" without a version and purchases use: the
  // one the console put on sale (in the store, for every process), else
  // scripts.catalog_version. PutCatalogOnSaleOnCommit chooses it in tx.
  static constexpr const char* kCatalogOnSaleSetting = "catalog_version_on_sale";
  Result<std::string> CatalogVersionOnSale();
  std::string CatalogVersionOnSale(store::Transaction& tx);
  void PutCatalogOnSaleOnCommit(store::Transaction& tx, const std::string& version);

  // Content (seed): replaces the catalogue of a version and sets title data.
  Result<Done> ReplaceCatalog(const std::string& version, const std::vector<protocol::CatalogItem>& items);
  Result<Done> SetTitleData(const std::string& key, const std::string& value);
  // True when no catalogue of the version is stored yet.
  Result<bool> CatalogEmpty(const std::string& version);

  // The start of the server day that holds t.
  DateTime DayStart(DateTime t) const;

 private:
  struct Account;
  Result<protocol::SignInResult> SignIn(store::Transaction& tx, store::AccountRow account, bool created);
  protocol::SignInPayload Payload(store::Transaction& tx, const store::AccountRow& account);
  store::AccountRow NewAccount(store::Transaction& tx, const std::optional<std::string>& countryHint);
  // The top list as of the index's TopChanges (`known`: already read).
  TopList Top(store::Transaction& tx, std::optional<uint64_t> known = std::nullopt);
  int32_t Rank(store::Transaction& tx, const std::string& accountId);
  TopList TopOrStore(store::Transaction& tx, std::optional<uint64_t> known = std::nullopt);
  int32_t RankOrStore(store::Transaction& tx, const std::string& accountId);
  void NoteRankFailure(const rank::RankError& e);
  rank::RankIndex& Ranks(store::Transaction& tx);
  // Leaderboard entries for index entries, the first at position `start`.
  std::vector<protocol::LeaderboardEntry> Entries(store::Transaction& tx, const std::vector<rank::RankEntry>& ranked,
                                                  int32_t start);
  CatalogList Catalog(store::Transaction& tx, const std::string& version);
  protocol::UserDailyRewardData DailyProgress(store::Transaction& tx, const std::string& accountId,
                                              size_t days);
  std::vector<protocol::DailyRewardData> DailyTable(store::Transaction& tx);
  protocol::DailyMission TodaysMission(store::Transaction& tx, const std::string& accountId, DateTime now);

  // Adds the events to the account's and drops its oldest beyond the bound.
  void StoreAnalytics(store::Transaction& tx, const std::string& accountId,
                      const std::vector<protocol::AnalyticsEvent>& events, DateTime received);
  // The run a claim names, its record checked now if it came with the
  // claim: the stored run when it stands, or the refusal (a refusal of the
  // record itself is written to the run and committed before it returns).
  Result<store::RunRow> CheckRun(store::Transaction& tx, const Session& s, const RunClaim& claim, DateTime now);
  // Marks the run refused for a claim its replay does not back, commits,
  // and answers the refusal.
  Error RefuseClaim(store::Transaction& tx, store::RunRow run, Error why);
  Error CountRefusal(const std::string& accountId, const std::string& runId, Error why);
  // A new ticket's seed: random, or the next of settings().runs.seedSequence.
  std::string NextTicketSeed();
  std::array<unsigned char, 32> RunKey(store::Transaction& tx);
  std::string SignTicket(const std::array<unsigned char, 32>& key, const std::string& accountId,
                         const store::RunRow& run) const;
  void CountForMissions(store::Transaction& tx, const std::string& accountId, const store::RunRow& run, DateTime now);
  void SetBest(store::Transaction& tx, const std::string& accountId, int32_t score,
               const std::optional<std::string>& runId, DateTime now);
  // The reply of "NewBestScore" read after its write (or without one):
  // the stored best, the position of `entry` (the new best; none: the
  // stored one's) and the top list with it.
  BestScoreParts BestScoreReply(store::Transaction& tx, const std::string& accountId,
                                const std::optional<rank::RankEntry>& entry);
  // A change of the rank index made by tx: queued in commit order once tx
  // commits, applied once the store's writer is free (an index's call may
  // wait on its server), by one thread at a time so in that order.
  void ChangeRanksOnCommit(store::Transaction& tx, rank::RankIndex::Change change);
  void ApplyQueuedRankChanges();
  std::mutex rankQueueMutex_;
  std::vector<rank::RankIndex::Change> rankQueue_;
  std::mutex rankApplyMutex_;
  bool RunsVerified() const { return settings().scripts.verifyRuns; }

  // Takes the account's completed, unused view of the placement for a
  // reward, in tx (used once tx commits with the payout); the refusal when
  // there is none. With use false it only checks.
  std::optional<Error> TakeAdView(store::Transaction& tx, const Session& s, const std::optional<std::string>& adId,
                                  protocol::AdPlacement placement, const std::string& paidBy, DateTime now,
                                  bool use = true);
  // Whether the account has a rewarded ad its network reported watched to
  // the end at or after since, of any placement.
  bool WatchedAnAdSince(store::Transaction& tx, const std::string& accountId, DateTime since);
  std::array<unsigned char, 32> AdKey(store::Transaction& tx);

  void CountCoinsOverCap(store::Transaction& tx, const std::string& accountId, int32_t coin, int64_t paid,
                         DateTime now);

  // Opens the operation's transaction, or takes the one OncePerRequestId
  // holds open on this thread around the operation.
  template <class F>
  auto Run(store::TxMode mode, F&& body) -> decltype(body(std::declval<store::Transaction&>()));
  // A write transaction that locks the account before body reads anything.
  template <class F>
  auto RunForAccount(const std::string& accountId, F&& body) -> decltype(body(std::declval<store::Transaction&>()));
  store::Transaction* HeldTransaction() const;
  // The error a request gets from a store that cannot serve it now; notes
  // the store's state in the health record.
  Error StoreUnavailableError(const store::StoreUnavailable& e);
  Result<protocol::SignInResult> SignInWhileWritesRefused(
      const std::function<std::optional<store::AccountRow>(store::Transaction&)>& find, const Error& refused);
  std::optional<store::SessionRow> HeldSession(const std::string& tokenHash);
  void WriteHeldSessions();
  // Sessions of sign-ins the store could not write, by token hash.
  static constexpr size_t kMaxHeldSessions = 100000;
  std::mutex heldSessionsMutex_;
  std::map<std::string, store::SessionRow, std::less<>> heldSessions_;

  store::Store& store_;
  const Clock& clock_;
  std::mutex settingsMutex_;
  std::vector<std::unique_ptr<const BackendSettings>> settingsVersions_;
  std::atomic<const BackendSettings*> settings_;
  std::atomic<uint64_t> ticketsIssued_{0};
  const text::WordFilter& filter_;
  IdentityProvider* google_;
  std::atomic<uint64_t> coinsOverCap_{0};
  std::atomic<int> exportsRunning_{0};
  Metrics metrics_;
  RateLimiter limits_;
  RunReplayer replayer_ = &ReplayWithRunCore;
  std::mutex runKeyMutex_;
  std::optional<std::array<unsigned char, 32>> runKey_;
  std::mutex adKeyMutex_;
  std::optional<std::array<unsigned char, 32>> adKey_;
  Health health_;

  std::unique_ptr<rank::RankIndex> ownRanks_;
  rank::RankIndex* ranks_;
  std::atomic<bool> ranksLoaded_{false};
  std::mutex loadMutex_;

  // The top list as of a count of the index's top changes and of renames;
  // rebuilt when either moved.
  std::mutex topMutex_;
  TopList top_;
  uint64_t topChanges_ = 0;
  uint64_t topRenames_ = 0;
  std::atomic<uint64_t> renames_{0};

  // The catalogue per version, read again after a second (another process
  // may replace it) or at once after a replace through this backend.
  struct CachedCatalog {
    CatalogList items;
    std::chrono::steady_clock::time_point read;
  };
  std::mutex onSaleMutex_;
  std::string onSale_;
  std::optional<std::chrono::steady_clock::time_point> onSaleRead_;
  std::mutex catalogMutex_;
  std::map<std::string, CachedCatalog, std::less<>> catalogs_;
};

}  // namespace chroma::server

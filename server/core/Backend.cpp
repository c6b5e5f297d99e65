/*
 * Carries out what players ask for: sign-in, display names, leaderboards, purchases and analytics,
 * along with the upkeep behind them. Store work runs in a lambda given to Run or RunForAccount;
 * the lambda commits itself, and a refusal returned before that changes nothing. OncePerRequestId
 * wraps such an operation so that its change and its reply are stored together. Caches and the
 * rank index are updated from AfterCommit and AfterRelease callbacks, so they do not run ahead of
 * the store. The store is the truth for ranks; the index is loaded, fed and repaired from it.
 */
#include "server/core/Backend.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "protocol/text/NameCheck.h"
#include "server/core/BackendRun.h"
#include "server/core/NameKey.h"
#include "server/core/Wallet.h"
#include "server/rank/MemoryRankIndex.h"

namespace chroma::server {

namespace {

using namespace std::chrono;

// Each byte gives two digits: 8 bytes make a 16-digit account id, 32 make a 64-digit session
// token. The buffer has one more character for the NUL that libsodium writes.
std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), buf.data(), buf.size());
  hex.pop_back();
  return hex;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An unkeyed hash, so the same token gives the same text in every process and after a restart.
// Stored sessions are looked up by it, and OncePerRequestId uses it as a request's fingerprint;
// changing it would orphan the rows already stored.
std::string HashToken(std::string_view token) {
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     nullptr, 0);
  char hex[crypto_generichash_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

bool IsCountryCode(const std::string& s) {
  return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
}

constexpr size_t kMaxIdLength = 128;

// Shown to the player as it stands: the operator's reason stays internal.
constexpr const char* kBannedMessage = "This account is suspended. Please contact support.";

}  // namespace

// Members are initialised in the order the class declares them, so ownRanks_ must be declared
// before ranks_, which takes its pointer. The initialisers read settings, so it is moved from in
// the body and not sooner.
Backend::Backend(store::Store& store, const Clock& clock, BackendSettings settings,
                 const text::WordFilter& filter, IdentityProvider* google)
    : store_(store),
      clock_(clock),
      settings_(nullptr),
      filter_(filter),
      google_(google),
      limits_(settings.limits),
      ownRanks_(std::make_unique<rank::MemoryRankIndex>(settings.scripts.leaderboardSize)),
      ranks_(ownRanks_.get()) {
  UpdateSettings(std::move(settings));
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

// Returns nothing when the call is within its limit, and Take has then counted the cost; otherwise
// the error carries the time to wait. The key is an address or an account id, depending on the
// class.
std::optional<Error> Backend::OverLimit(LimitClass c, std::string_view key, int64_t cost) {
  auto wait = limits_.Take(c, key, cost);
  if (wait.count() == 0) return std::nullopt;
  metrics_.CountRateLimited(LimitClassName(c));
  switch (c) {
    case LimitClass::SignIn: return RateLimitedError(wait, "sign-ins from this address");
    case LimitClass::NewAccount: return RateLimitedError(wait, "new accounts from this address");
    case LimitClass::Scripts: return RateLimitedError(wait, "script calls");
    case LimitClass::Analytics: return RateLimitedError(wait, "analytics events");
    case LimitClass::Export: return RateLimitedError(wait, "exports");
    case LimitClass::Account: break;
  }
  return RateLimitedError(wait, "requests");
}

void Backend::UpdateSettings(BackendSettings settings) {
  std::lock_guard lock(settingsMutex_);
  // Older versions are kept and not freed, because a request still running may hold a reference
  // into one. The release store makes the new settings complete before another thread can see the
  // pointer to them.
  settingsVersions_.push_back(std::make_unique<const BackendSettings>(std::move(settings)));
  settings_.store(settingsVersions_.back().get(), std::memory_order_release);
  {
    // Makes the next CatalogVersionOnSale read again at once instead of after its second, as the
    // version may come from these settings.
    std::lock_guard onSale(onSaleMutex_);
    onSaleRead_.reset();
  }
  // "Login" reads the catalogue of the version on sale from the cache.
  std::lock_guard catalogs(catalogMutex_);
  catalogs_.clear();
}

// Takes no lock and destroys the built-in index, so it must be called before other threads use the
// ranks. The index is not owned and must outlive its use by this Backend.
void Backend::UseRankIndex(rank::RankIndex& index, bool loaded) {
  ranks_ = &index;
  ownRanks_.reset();
  ranksLoaded_ = loaded;
}

// Shifts the time back, cuts it to the day and shifts it forward again. With a day starting at
// 04:00, 03:00 on the 10th becomes 23:00 on the 9th, is cut to the 9th, and gives 04:00 on the
// 9th.
DateTime Backend::DayStart(DateTime t) const {
  auto offset = duration_cast<milliseconds>(settings().scripts.dayStart);
  return time_point_cast<milliseconds>(floor<days>(t - offset)) + offset;
}

// ---- accounts and sessions --------------------------------------------------

store::AccountRow Backend::NewAccount(store::Transaction& tx, const std::optional<std::string>& countryHint) {
  // Builds the row without storing it: the caller adds its custom id or Google subject, and SignIn
  // inserts it.
  store::AccountRow row;
  // Collisions of 64 random bits are practically impossible; check anyway.
  do {
    row.id = Upper(RandomHex(8));
  } while (tx.FindAccount(row.id));
  row.created = clock_.Now();
  // A hint that is not two capital letters is dropped rather than refused, so a bad one does not
  // stop a sign-in.
  if (countryHint && IsCountryCode(*countryHint)) row.countryCode = *countryHint;
  return row;
}

Result<protocol::SignInResult> Backend::SignIn(store::Transaction& tx, store::AccountRow account, bool created) {
  auto now = clock_.Now();
  // A ban belongs to a stored account, so a new one is not looked up.
  if (!created && tx.FindBan(account.id)) return MakeError(ErrorCode::AccountBanned, kBannedMessage);
  if (created) {
    // The account goes in before the balances and the session that refer to it. If either starting
    // balance fails, the return skips the commit and no account is left without its coins.
    tx.InsertAccount(account);
    const auto& s = settings().scripts;
    if (s.startingCoins > 0) {
      auto r = ApplyDelta(tx, account.id, kCoins, s.startingCoins, "starting balance", now);
      if (!r) return r.error();
    }
    if (s.startingFeverTickets > 0) {
      auto r = ApplyDelta(tx, account.id, kFeverTickets, s.startingFeverTickets, "starting balance", now);
      if (!r) return r.error();
    }
  }
  std::string token = RandomHex(32);
  auto expires = now + duration_cast<milliseconds>(settings().sessionLifetime);
  tx.InsertSession(store::SessionRow{HashToken(token), account.id, now, expires});
  // At least 1, so that a setting of 0 or less does not retire the session just made. It runs
  // after the insert, so the new session is among those counted.
  const int32_t live = std::max(1, settings().maxLiveSessions);
  tx.RetireSessions(account.id, live, 2 * live, now);
  protocol::SignInResult result;
  result.SessionToken = token;
  result.AccountId = account.id;
  result.NewlyCreated = created;
  result.SessionExpires = expires;
  result.ServerTime = now;
  // Read in the same transaction, so a new player's payload already shows the starting balances.
  result.InfoPayload = Payload(tx, account);
  tx.Commit();
  return result;
}

protocol::SignInPayload Backend::Payload(store::Transaction& tx, const store::AccountRow& account) {
  protocol::SignInPayload p;
  protocol::PlayerProfile profile;
  profile.AccountId = account.id;
  profile.DisplayName = account.displayName;
  if (!account.countryCode.empty()) profile.Locations.push_back({account.countryCode});
  p.Profile = std::move(profile);
  // Both currencies are put in at zero first, so a client finds them even when the account has no
  // balance rows.
  p.VirtualCurrency[kCoins] = 0;
  p.VirtualCurrency[kFeverTickets] = 0;
  for (const auto& [currency, amount] : tx.Balances(account.id))
    p.VirtualCurrency[currency] = static_cast<int32_t>(amount);
  p.AccountInfo = protocol::AccountInfo{account.id, account.created, account.googleSubject.has_value()};
  p.PlayerData = tx.PlayerData(account.id);
  p.TitleData = tx.TitleData();
  return p;
}

Result<protocol::SignInResult> Backend::SignInWithCustomId(const protocol::CustomIdSignInRequest& request,
                                                           std::string_view address) {
  if (request.CustomId.empty() || request.CustomId.size() > kMaxIdLength)
    return MakeError(ErrorCode::InvalidArgument, "CustomId must hold 1 to 128 characters");
  // Looks for the account before anything else, so the limit on new accounts is drawn on just when
  // one is about to be created; a returning player does not use it up.
  auto signedIn = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<protocol::SignInResult> {
    if (auto existing = tx.FindAccountByCustomId(request.CustomId)) return SignIn(tx, *existing, false);
    if (!request.CreateAccount) return MakeError(ErrorCode::AccountNotFound, "no account with this custom id");
    if (auto over = OverLimit(LimitClass::NewAccount, address)) return *over;
    auto row = NewAccount(tx, request.CountryCode);
    row.customId = request.CustomId;
    return SignIn(tx, row, true);
  });
  // Only an unavailable store leads to the held sign-in. A ban, a limit or a missing account is a
  // final answer.
  if (signedIn || signedIn.error().code != ErrorCode::StoreUnavailable) return signedIn;
  return SignInWhileWritesRefused(
      [&](store::Transaction& tx) { return tx.FindAccountByCustomId(request.CustomId); }, signedIn.error());
}

// While the store refuses writes (a full disk, a read-only database) and
// still serves reads, an existing player signs in all the same: the session
// is held in this process (Authenticate finds it there) and written to the
// store once it takes writes again (WriteHeldSessions, from the prober).
// Until then only this process knows the token; another process answers it
// 1003 and the player signs in again there.
Result<protocol::SignInResult> Backend::SignInWhileWritesRefused(
    const std::function<std::optional<store::AccountRow>(store::Transaction&)>& find, const Error& refused) {
  // The failed write has just noted in health_ why it failed. A store that timed out or cannot be
  // reached would not serve the read either, so the first refusal stands.
  if (health_.store() != StoreState::Full && health_.store() != StoreState::ReadOnly) return refused;
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<protocol::SignInResult> {
    auto account = find(tx);
    // An account cannot be created without a write, so an unknown player gets the store's refusal
    // and not "account not found", which might not hold once writes work again.
    if (!account) return refused;
    if (tx.FindBan(account->id)) return MakeError(ErrorCode::AccountBanned, kBannedMessage);
    auto now = clock_.Now();
    std::string token = RandomHex(32);
    auto expires = now + duration_cast<milliseconds>(settings().sessionLifetime);
    {
      std::lock_guard lock(heldSessionsMutex_);
      // Bounds the memory that a long outage can take; past it a player gets the original refusal.
      if (heldSessions_.size() >= kMaxHeldSessions) return refused;
      std::string hash = HashToken(token);
      heldSessions_.emplace(hash, store::SessionRow{hash, account->id, now, expires});
    }
    protocol::SignInResult result;
    result.SessionToken = token;
    result.AccountId = account->id;
    result.NewlyCreated = false;
    result.SessionExpires = expires;
    result.ServerTime = now;
    result.InfoPayload = Payload(tx, *account);
    return result;
  });
}

void Backend::WriteHeldSessions() {
  std::map<std::string, store::SessionRow, std::less<>> held;
  {
    // Copies under the lock and writes without it, so sign-ins and HeldSession do not wait for the
    // store.
    std::lock_guard lock(heldSessionsMutex_);
    if (heldSessions_.empty()) return;
    held = heldSessions_;
  }
  auto wrote = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<Done> {
    for (const auto& [hash, row] : held) tx.InsertSession(row);
    tx.Commit();
    return Done{};
  });
  // On failure the sessions stay held for the next probe. On success they are erased after the
  // store has them, so a token can be found in one place or the other throughout. Just the copied
  // ones go: a session added meanwhile waits for the next round.
  if (!wrote) return;
  std::lock_guard lock(heldSessionsMutex_);
  for (const auto& [hash, row] : held) heldSessions_.erase(hash);
  spdlog::info("{} sessions made while the store refused writes are stored now", held.size());
}

Result<protocol::SignInResult> Backend::SignInWithGoogle(const protocol::GoogleSignInRequest& request,
                                                         std::string_view address) {
  if (!google_) return MakeError(ErrorCode::GoogleNotConfigured, "Google sign-in is not configured on this server");
  if (request.ServerAuthCode.empty()) return MakeError(ErrorCode::InvalidArgument, "ServerAuthCode is empty");
  // The code exchange talks to the network: do it before the transaction.
  auto subject = google_->SubjectForCode(request.ServerAuthCode);
  if (!subject) return subject.error();
  // The transaction may need to run again after a conflict; the subject is already known, so the
  // code is not exchanged a second time.
  auto signedIn = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<protocol::SignInResult> {
    if (auto existing = tx.FindAccountByGoogleSubject(subject.value())) return SignIn(tx, *existing, false);
    if (!request.CreateAccount) return MakeError(ErrorCode::AccountNotFound, "no account linked to this Google account");
    if (auto over = OverLimit(LimitClass::NewAccount, address)) return *over;
    auto row = NewAccount(tx, request.CountryCode);
    row.googleSubject = subject.value();
    return SignIn(tx, row, true);
  });
  // An authorisation code can be exchanged once, so the fallback searches by the subject already
  // obtained instead of starting over.
  if (signedIn || signedIn.error().code != ErrorCode::StoreUnavailable) return signedIn;
  return SignInWhileWritesRefused(
      [&](store::Transaction& tx) { return tx.FindAccountByGoogleSubject(subject.value()); }, signedIn.error());
}

Result<Done> Backend::LinkGoogle(const Session& session, const protocol::LinkGoogleRequest& request) {
  if (!google_) return MakeError(ErrorCode::GoogleNotConfigured, "Google sign-in is not configured on this server");
  if (request.ServerAuthCode.empty()) return MakeError(ErrorCode::InvalidArgument, "ServerAuthCode is empty");
  auto subject = google_->SubjectForCode(request.ServerAuthCode);
  if (!subject) return subject.error();
  return RunForAccount(session.accountId, [&](store::Transaction& tx) -> Result<Done> {
    // A subject linked to nobody is simply set, and one already linked to this account is set
    // again without harm. One on another account is refused unless ForceLink is given.
    auto other = tx.FindAccountByGoogleSubject(subject.value());
    if (other && other->id != session.accountId) {
      if (!request.ForceLink)
        return MakeError(ErrorCode::GoogleAlreadyLinked, "this Google account is linked to another account");
      // Taken from the other account first, so that no two accounts hold the same subject at any
      // point, and in one transaction, so the link is not lost if the second step fails.
      tx.SetGoogleSubject(other->id, std::nullopt);
    }
    tx.SetGoogleSubject(session.accountId, subject.value());
    tx.Commit();
    return Done{};
  });
}

Result<Session> Backend::Authenticate(std::string_view token) {
  // The length is checked before the token is hashed. Tokens made by this class are 64 characters
  // long.
  if (token.empty() || token.size() > 256) return MakeError(ErrorCode::NotAuthenticated, "missing session token");
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<Session> {
    auto row = tx.FindSession(HashToken(token));
    // A session made while writes were refused is known to this process alone until
    // WriteHeldSessions stores it.
    if (!row) row = HeldSession(HashToken(token));
    if (!row) return MakeError(ErrorCode::NotAuthenticated, "unknown session token");
    // A session ends at its expiry exactly. The two answers differ so that a client can tell an
    // old session from a wrong token; that works as long as Housekeeping keeps the expired row.
    if (clock_.Now() >= row->expires) return MakeError(ErrorCode::SessionExpired, "session expired; sign in again");
    // Asked on each authentication, so a ban takes hold of sessions that are already open.
    if (tx.FindBan(row->accountId)) return MakeError(ErrorCode::AccountBanned, kBannedMessage);
    return Session{row->accountId};
  });
}

std::optional<store::SessionRow> Backend::HeldSession(const std::string& tokenHash) {
  std::lock_guard lock(heldSessionsMutex_);
  auto it = heldSessions_.find(tokenHash);
  if (it == heldSessions_.end()) return std::nullopt;
  // Returns a copy, as the entry may be erased once the lock is released.
  return it->second;
}

Result<Done> Backend::Housekeeping() {
  auto now = clock_.Now();
  auto done = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<Done> {
    // Expired sessions are kept for a while after their end so that Authenticate can still answer
    // "session expired" for them.
    tx.DeleteSessionsExpiredBefore(now - duration_cast<milliseconds>(settings().expiredSessionRetention));
    tx.DeleteRequestRepliesExpiredBefore(now);
    tx.DeleteUnusedTicketsExpiredBefore(now);
    tx.DeleteAdViewsIssuedBefore(now - duration_cast<milliseconds>(settings().ads.retention));
    // The console's figures reach back an hour.
    tx.DeleteRequestCountsBefore(duration_cast<minutes>((now - hours(2)).time_since_epoch()).count());
    tx.Commit();
    return Done{};
  });
  if (!done) return done;
  // Old analytics go a slice per transaction, so the writers of requests
  // are never held up for long.
  constexpr int32_t kSlice = 5000;
  const auto before = now - duration_cast<milliseconds>(settings().analyticsRetention);
  // Goes on until the store reports nothing left: 12000 old events need at least three
  // transactions. A failure ends the run, but the slices already committed stay deleted and the
  // next run takes up the rest.
  for (bool more = true; more;) {
    auto sliced = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<bool> {
      bool left = tx.DeleteAnalyticsReceivedBefore(before, kSlice);
      tx.Commit();
      return left;
    });
    if (!sliced) return sliced.error();
    more = sliced.value();
  }
  return Done{};
}

void Backend::StoreAnalytics(store::Transaction& tx, const std::string& accountId,
                             const std::vector<protocol::AnalyticsEvent>& events, DateTime received) {
  for (const auto& e : events) tx.InsertAnalyticsEvent(accountId, e, received);
  // Trims after the inserts, so the new events count towards the account's cap. The commit is the
  // caller's. The max turns a negative setting into zero.
  tx.TrimAnalyticsEvents(accountId, std::max(0, settings().maxAnalyticsEvents));
}

// ---- request ids --------------------------------------------------------------

namespace {

// The transaction OncePerRequestId holds open around an operation, for
// Backend::Run on the same thread.
struct Held {
  const Backend* owner = nullptr;
  store::Transaction* tx = nullptr;
};
// One per thread, so an operation sees the held transaction only if it runs on the thread that
// opened it; work handed to another thread would open its own.
thread_local Held tHeld;

class HoldTransaction {
 public:
  // Saves what was held before and puts it back at the end of the scope, also when the operation
  // throws, so holds can nest. It is not copyable because a copy would restore the saved value a
  // second time.
  HoldTransaction(const Backend* owner, store::Transaction* tx) : saved_(tHeld) { tHeld = Held{owner, tx}; }
  ~HoldTransaction() { tHeld = saved_; }
  HoldTransaction(const HoldTransaction&) = delete;
  HoldTransaction& operator=(const HoldTransaction&) = delete;

 private:
  Held saved_;
};

}  // namespace

// Notes the cause in health_ as well as making the error. SignInWhileWritesRefused depends on
// that: Full and ReadOnly let it go on with reads, Unavailable does not.
Error Backend::StoreUnavailableError(const store::StoreUnavailable& e) {
  using Why = store::StoreUnavailable::Why;
  switch (e.why) {
    case Why::Full:
      health_.StoreFailed(StoreState::Full, e.what());
      return MakeError(ErrorCode::StoreUnavailable, "the database's disk is full: changes cannot be saved now");
    case Why::ReadOnly:
      health_.StoreFailed(StoreState::ReadOnly, e.what());
      return MakeError(ErrorCode::StoreUnavailable, "the database takes no changes now");
    case Why::Timeout:
    case Why::Unreachable: break;
  }
  health_.StoreFailed(StoreState::Unavailable, e.what());
  spdlog::warn("store unavailable ({}): {}", store::ToString(e.why), e.what());
  return MakeError(ErrorCode::StoreUnavailable, "the database did not answer in time; try again shortly");
}

// The owner is compared so that a second Backend used on the same thread does not join a
// transaction of the first one's store.
store::Transaction* Backend::HeldTransaction() const { return tHeld.owner == this ? tHeld.tx : nullptr; }

// The same swap for a transaction that was opened elsewhere: while this object lives,
// HeldTransaction on this thread gives tx. It does not commit or own it.
Backend::Joined::Joined(const Backend& backend, store::Transaction& tx)
    : savedOwner_(tHeld.owner), savedTx_(tHeld.tx) {
  tHeld = Held{&backend, &tx};
}

Backend::Joined::~Joined() { tHeld = Held{savedOwner_, savedTx_}; }

Result<Backend::KeptReply> Backend::OncePerRequestId(const Session& s, std::string_view requestId, std::string_view what,
                                                     const std::function<KeptReply()>& handle) {
  if (!protocol::IsValidRequestId(requestId))
    return MakeError(ErrorCode::InvalidArgument, "a request id holds 1 to 128 of A-Z a-z 0-9 - _ . :");
  std::string fingerprint = HashToken(what);
  try {
    // A conflict anywhere in the operation undoes it all: run the whole
    // request again, the lookup of the id with it.
    return store::RetryConflicts(store_, [&]() -> Result<KeptReply> {
      auto tx = store_.Begin(store::TxMode::Write);
      // Taken before the lookup, so two copies of one request arriving together run one after the
      // other, and the second finds the first one's reply instead of paying twice.
      tx->LockAccount(s.accountId);
      auto now = clock_.Now();
      // An expired reply counts as absent, even when Housekeeping has not deleted it yet.
      if (auto kept = tx->FindRequestReply(s.accountId, requestId); kept && now < kept->expires) {
        // The same id with other content is a client's mistake; giving it the old reply would make
        // it believe the new request was done.
        if (kept->fingerprint != fingerprint)
          return MakeError(ErrorCode::RequestIdReused, "this request id was used for another request");
        return KeptReply{kept->status, kept->body, true};
      }
      // From now on a Commit inside the operation is merely noted. The real one is CommitHeld
      // below, so the change and the kept reply reach the store together or not at all.
      tx->HoldCommits();
      KeptReply reply;
      {
        HoldTransaction hold(this, tx.get());
        reply = handle();
      }
      // Nothing was changed (a refusal, an error): roll back, keep nothing.
      if (!tx->commitRequested() || reply.status >= 500) return reply;
      // A repeat within requestReplyLifetime gets this status and body again, marked as a kept
      // reply. A refusal that committed nothing has returned above and is not kept, so a repeat of
      // it is tried afresh.
      tx->InsertRequestReply(store::RequestReplyRow{s.accountId, std::string(requestId), fingerprint, reply.status,
                                                    reply.body, now,
                                                    now + duration_cast<milliseconds>(settings().requestReplyLifetime)});
      tx->CommitHeld();
      health_.StoreAnswered(true);
      return reply;
    });
  } catch (const store::StoreBusy& e) {
    spdlog::warn("store busy: {}", e.what());
    return ServerBusyError();
  } catch (const store::StoreUnavailable& e) {
    return StoreUnavailableError(e);
  } catch (const store::StoreError& e) {
    spdlog::error("storage failure: {}", e.what());
    return MakeError(ErrorCode::Internal, "storage failure");
  }
}

// ---- catalogue purchase -----------------------------------------------------

Result<protocol::PurchaseItemResult> Backend::PurchaseItem(const Session& s, const protocol::PurchaseItemRequest& r) {
  if (r.VirtualCurrency != kCoins)
    return MakeError(ErrorCode::UnknownCurrency, "items are sold for \"CO\" only");
  if (r.ItemId.empty() || r.ItemId.size() > kMaxIdLength) return MakeError(ErrorCode::InvalidArgument, "bad ItemId");
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<protocol::PurchaseItemResult> {
    // The version on sale is the server's choice; the request has no say in it.
    const std::string version = CatalogVersionOnSale(tx);
    auto item = tx.FindCatalogItem(version, r.ItemId);
    if (!item) return MakeError(ErrorCode::ItemNotFound, "no item " + r.ItemId + " in the catalogue");
    // Just the first tag is looked at: an item with "Remove" further back is still sold.
    if (!item->Tags.empty() && item->Tags.front() == "Remove")
      return MakeError(ErrorCode::ItemNotFound, "item " + r.ItemId + " is no longer for sale");
    auto price = item->VirtualCurrencyPrices.find(kCoins);
    if (price == item->VirtualCurrencyPrices.end())
      return MakeError(ErrorCode::ItemNotFound, "item " + r.ItemId + " has no price in \"CO\"");
    // The price sent is compared and not charged. It refuses a purchase made from an outdated
    // catalogue: if the item now costs 500 and the player saw 400, nothing is taken.
    if (price->second != r.Price)
      return MakeError(ErrorCode::PriceMismatch, "item " + r.ItemId + " costs " + std::to_string(price->second) +
                                                     ", not " + std::to_string(r.Price));
    if (tx.OwnsItem(s.accountId, r.ItemId))
      return MakeError(ErrorCode::ItemAlreadyOwned, "item " + r.ItemId + " is already owned");
    auto now = clock_.Now();
    // Widened before the sign is changed, so a price of 500 becomes a delta of -500 without
    // overflow. If the payment is refused, the return skips the commit and no item is given.
    auto paid = ApplyDelta(tx, s.accountId, kCoins, -static_cast<int64_t>(price->second), "purchase " + r.ItemId, now);
    if (!paid) return paid.error();
    protocol::InventoryItem entry;
    entry.ItemId = item->ItemId;
    entry.ItemInstanceId = Upper(RandomHex(8));
    entry.ItemClass = item->ItemClass;
    entry.CatalogVersion = version;
    entry.DisplayName = item->DisplayName;
    entry.PurchaseDate = now;
    entry.UnitPrice = price->second;
    entry.UnitCurrency = kCoins;
    tx.InsertInventory(s.accountId, entry);
    tx.Commit();
    return protocol::PurchaseItemResult{{entry}};
  });
}

// ---- leaderboard and display name -------------------------------------------

namespace {
// One entry is reused for every row to spare allocations, so a callback that keeps an entry must
// copy it.
void EachRankEntry(store::Transaction& tx, const std::function<void(const rank::RankEntry&)>& each) {
  rank::RankEntry entry;
  tx.EachRankedStatistic(kScoreStatistic, [&](const store::RankedStatisticRow& row) {
    entry.accountId = row.accountId;
    entry.value = row.value;
    entry.seq = row.seq;
    each(entry);
  });
}
}  // namespace

rank::RankIndex& Backend::Ranks(store::Transaction& tx) {
  // Checked once without the lock, for the usual case, and again under it, so that of several
  // threads finding the index empty one loads it and the others wait. The flag is set after the
  // load; if that throws, the next call tries again.
  if (!ranksLoaded_.load(std::memory_order_acquire)) {
    std::lock_guard lock(loadMutex_);
    if (!ranksLoaded_.load()) {
      ranks_->RebuildEach([&](const auto& each) { EachRankEntry(tx, each); });
      ranksLoaded_.store(true, std::memory_order_release);
    }
  }
  return *ranks_;
}

void Backend::DropFromRanksOnCommit(store::Transaction& tx, const std::string& accountId) {
  // A shared index is fed from the outbox by several processes. The account's older changes are
  // deleted before its removal is added, so none of them can put it back into the ranking later.
  if (ranks_->Shared()) {
    tx.DeleteRankChangesOf(accountId);
    tx.AppendRankChange(store::RankChangeRow{0, accountId, 0, 0, true, clock_.Now()});
  }
  ChangeRanksOnCommit(tx, {rank::RankEntry{accountId, 0, 0}, true});
}

void Backend::ChangeRanksOnCommit(store::Transaction& tx, rank::RankIndex::Change change) {
  // Queued at the commit, so a rolled-back change does not reach the index, and applied after the
  // release, so a slow index does not hold up the store's transaction.
  tx.AfterCommit([this, change] {
    std::lock_guard lock(rankQueueMutex_);
    rankQueue_.push_back(change);
  });
  tx.AfterRelease([this] { ApplyQueuedRankChanges(); });
}

// Whoever holds rankApplyMutex_ applies every queued change, its own and
// those queued meanwhile, so a thread that finds the queue empty once it
// holds the mutex knows its change is in the index.
void Backend::ApplyQueuedRankChanges() {
  // rankApplyMutex_ is held throughout and rankQueueMutex_ just for the swap, so other threads can
  // queue changes while the index is being written. The loop takes those too and ends on an empty
  // queue.
  std::lock_guard apply(rankApplyMutex_);
  for (;;) {
    std::vector<rank::RankIndex::Change> changes;
    {
      std::lock_guard lock(rankQueueMutex_);
      changes.swap(rankQueue_);
    }
    if (changes.empty()) return;
    // In one call (one round trip for an index behind a server); when the
    // index cannot take them now, one by one: each is kept and applied
    // when it can again.
    try {
      ranks_->Apply(changes);
    } catch (const rank::RankError&) {
      for (const auto& c : changes) c.removed ? ranks_->Remove(c.entry.accountId) : ranks_->Set(c.entry);
    }
  }
}

// ---- the shared rank index kept in step with the store ----------------------
//
// Every change of a shared index is a row of the store's outbox, written in
// the transaction of the change. The committing process applies it at once
// (AfterCommit, so it reads its own write), and every process drains the
// outbox on a timer: it applies the oldest changes in one call to the index
// and deletes them once the index took them. A change whose index write
// failed, or whose process died before it, stays in the store until one
// does. Applying a change twice is harmless (the index keeps the entry of
// the newest arrival number; a removal of nothing does nothing).

Result<size_t> Backend::ApplyRankOutbox(int32_t batch) {
  // Reads, applies and deletes in that order, with the index written outside any transaction. A
  // stop after the apply leaves the rows to be applied again, which does no harm; deleting first
  // could lose them.
  auto changes = Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<std::vector<store::RankChangeRow>> {
    return tx.RankChanges(batch);
  });
  if (!changes) return changes.error();
  if (changes->empty()) return size_t{0};
  std::vector<rank::RankIndex::Change> apply;
  for (const auto& c : changes.value()) apply.push_back({rank::RankEntry{c.accountId, c.value, c.seq}, c.removed});
  try {
    ranks_->Apply(apply);
  } catch (const rank::RankError& e) {
    NoteRankFailure(e);
    return MakeError(ErrorCode::RanksUnavailable, e.what());
  }
  auto deleted = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<size_t> {
    // Deleted by id, so changes added since the read stay for the next round.
    for (const auto& c : changes.value()) tx.DeleteRankChange(c.id);
    tx.Commit();
    return changes->size();
  });
  if (deleted) ++renames_;  // the top list is built again from the index
  return deleted;
}

Result<int32_t> Backend::RebuildRanks() {
  // While this state lasts, ProbeHealth leaves the rank figures alone. It goes back to Ok below
  // after a rebuild, or in KeepRanks once the index needs none.
  health_.SetRanks(RanksState::Rebuilding, "the rank index is being rebuilt from the store");
  auto built = Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<int32_t> {
    ranks_->RebuildEach([&](const auto& each) { EachRankEntry(tx, each); });
    return ranks_->Size();
  });
  if (built) {
    ranksLoaded_ = true;
    health_.SetRanks(RanksState::Ok);
    spdlog::info("rank index rebuilt from the store: {} players", built.value());
  }
  return built;
}

Result<size_t> Backend::CheckRanks() {
  using Entries = std::map<std::string, rank::RankEntry, std::less<>>;
  auto fromStore = [&]() -> Result<Entries> {
    return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<Entries> {
      Entries out;
      for (auto& row : tx.RankedStatistics(kScoreStatistic))
        out.emplace(row.accountId, rank::RankEntry{row.accountId, row.value, row.seq});
      return out;
    });
  };
  // Reads the store, the index and the store again. An entry is set right only if the store had
  // the same value both times: 500 and 500 with 400 in the index is repaired, while 500 and then
  // 600 is left to the outbox.
  auto before = fromStore();
  if (!before) return before.error();
  std::vector<rank::RankIndex::Change> repairs;
  try {
    Entries held;
    for (auto& e : ranks_->Range(0, ranks_->Size())) held.emplace(e.accountId, e);
    // A difference counts only when the store shows it before and after
    // the index was read: a change committed meanwhile is the outbox's.
    auto after = fromStore();
    if (!after) return after.error();
    for (const auto& [id, e] : after.value()) {
      auto was = before->find(id);
      if (was == before->end() || was->second.value != e.value || was->second.seq != e.seq) continue;
      auto in = held.find(id);
      if (in == held.end() || in->second.value != e.value || in->second.seq != e.seq) repairs.push_back({e, false});
    }
    // An entry is removed when the account is in neither reading of the store. One that appeared
    // or went in between is left alone.
    for (const auto& [id, e] : held)
      if (!before->count(id) && !after->count(id)) repairs.push_back({e, true});
    ranks_->Apply(repairs);
  } catch (const rank::RankError& e) {
    NoteRankFailure(e);
    return MakeError(ErrorCode::RanksUnavailable, e.what());
  }
  if (!repairs.empty()) {
    health_.CountDriftRepaired(repairs.size());
    // renames_ is part of what Top compares, so raising it makes the cached top list be built
    // again, here as after a rename.
    ++renames_;
    spdlog::warn("the rank index differed from the store in {} entries: repaired", repairs.size());
  }
  return repairs.size();
}

void Backend::KeepRanks(bool check) {
  // An index inside this process gets its changes straight from the commits and has no outbox to
  // drain.
  if (!ranks_->Shared()) return;
  try {
    // A rebuild takes everything from the store, so this round ends there; the outbox is drained
    // in the next one.
    if (ranks_->NeedsRebuild()) {
      if (auto built = RebuildRanks(); !built) spdlog::warn("rank index not rebuilt yet: {}", built.error().message);
      return;
    }
    // It answers and holds the ranks (another process may have built them).
    if (auto state = health_.ranks(); state == RanksState::Rebuilding || state == RanksState::Unreachable)
      health_.SetRanks(RanksState::Ok);
  } catch (const rank::RankError& e) {
    NoteRankFailure(e);
    return;
  }
  auto applied = ApplyRankOutbox(500);
  if (!applied) return;
  // Changes still waiting would look like differences, so the check runs just when the last probe
  // counted none.
  if (check && health_.outboxLength() == 0) {
    if (auto checked = CheckRanks(); !checked) spdlog::warn("rank index not checked: {}", checked.error().message);
  }
}

Result<int32_t> Backend::LoadRanks() {
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<int32_t> {
    {
      // Clearing the flag forces a fresh load even if the ranks were loaded before. The lock is
      // let go first, because Ranks takes the same one.
      std::lock_guard lock(loadMutex_);
      ranksLoaded_ = false;
    }
    return Ranks(tx).Size();
  });
}

std::vector<protocol::LeaderboardEntry> Backend::Entries(store::Transaction& tx,
                                                         const std::vector<rank::RankEntry>& ranked, int32_t start) {
  std::vector<protocol::LeaderboardEntry> out;
  out.reserve(ranked.size());
  // Positions run on from start and count from zero: a page of three from start 10 gets 10, 11 and
  // 12. An entry whose account is not found keeps its place, with an empty name.
  int32_t position = start;
  for (const auto& r : ranked) {
    protocol::LeaderboardEntry e;
    e.AccountId = r.accountId;
    e.StatValue = r.value;
    e.Position = position++;
    e.Profile.AccountId = r.accountId;
    if (auto account = tx.FindAccount(r.accountId)) {
      e.DisplayName = account->displayName;
      if (!account->countryCode.empty()) e.Profile.Locations.push_back({account->countryCode});
    }
    e.Profile.DisplayName = e.DisplayName;
    e.RunId = tx.KeptBestRun(r.accountId);
    out.push_back(std::move(e));
  }
  return out;
}

Backend::TopList Backend::Top(store::Transaction& tx, std::optional<uint64_t> known) {
  rank::RankIndex& ranks = Ranks(tx);
  // Read the counts before the entries: a change in between only makes the
  // next call build again. Read outside the lock: a shared index answers
  // over the network, and every caller but a builder only compares.
  uint64_t changes = known ? *known : ranks.TopChanges();
  uint64_t renames = renames_.load();
  std::lock_guard lock(topMutex_);
  // The list is rebuilt under the lock, so one thread builds it while the others wait and then
  // find it current. It is shared and constant: a caller that still holds the old list can go on
  // reading it after top_ is replaced.
  if (top_ && changes == topChanges_ && renames == topRenames_) return top_;
  top_ = std::make_shared<const std::vector<protocol::LeaderboardEntry>>(
      Entries(tx, ranks.Range(0, settings().scripts.leaderboardSize), 0));
  topChanges_ = changes;
  topRenames_ = renames;
  return top_;
}

int32_t Backend::Rank(store::Transaction& tx, const std::string& accountId) {
  auto p = Ranks(tx).Position(accountId);
  // Positions count from zero, so -1 stands for a player without a score.
  return p ? *p : -1;
}

// Sign-in and a new best must not wait for the rank index: while it cannot
// answer, the store (the source of truth) answers their rank questions,
// one statement each, and the top list is the last one built or the
// store's.
Backend::TopList Backend::TopOrStore(store::Transaction& tx, std::optional<uint64_t> known) {
  try {
    return Top(tx, known);
  } catch (const rank::RankError& e) {
    NoteRankFailure(e);
  }
  {
    // Hands out the last list whatever its counts say: a slightly old one is better here than
    // none.
    std::lock_guard lock(topMutex_);
    if (top_) return top_;
  }
  // Not put in top_, so the next call tries the index again.
  return std::make_shared<const std::vector<protocol::LeaderboardEntry>>(
      tx.Leaderboard(kScoreStatistic, 0, settings().scripts.leaderboardSize));
}

int32_t Backend::RankOrStore(store::Transaction& tx, const std::string& accountId) {
  try {
    return Rank(tx, accountId);
  } catch (const rank::RankError& e) {
    NoteRankFailure(e);
  }
  auto p = tx.Position(accountId, kScoreStatistic);
  return p ? *p : -1;
}

void Backend::NoteRankFailure(const rank::RankError& e) {
  // Moves just from Ok to Unreachable. Further failures do not replace the first message, and a
  // rebuild in progress stays marked as one.
  if (health_.ranks() == RanksState::Ok) health_.SetRanks(RanksState::Unreachable, e.what());
}

Result<protocol::LeaderboardResult> Backend::GetLeaderboard(const Session&, const protocol::LeaderboardRequest& r) {
  if (r.StatisticName != kScoreStatistic)
    return MakeError(ErrorCode::UnknownStatistic, "unknown statistic \"" + r.StatisticName + "\"");
  if (r.StartPosition < 0) return MakeError(ErrorCode::InvalidArgument, "StartPosition must not be negative");
  if (r.MaxResultsCount < 1 || r.MaxResultsCount > 100)
    return MakeError(ErrorCode::InvalidArgument, "MaxResultsCount must be 1 to 100");
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<protocol::LeaderboardResult> {
    // The common page, the top list, comes from the cache.
    if (r.StartPosition == 0 && r.MaxResultsCount <= settings().scripts.leaderboardSize) {
      TopList top = Top(tx);
      // The list can be shorter than the page: 10 asked of a list of 7 gives 7.
      auto end = top->begin() + std::min<size_t>(top->size(), static_cast<size_t>(r.MaxResultsCount));
      return protocol::LeaderboardResult{{top->begin(), end}};
    }
    // Any other page is read from the index and its names from the store each time.
    return protocol::LeaderboardResult{
        Entries(tx, Ranks(tx).Range(r.StartPosition, r.MaxResultsCount), r.StartPosition)};
  });
}

Result<protocol::LeaderboardResult> Backend::GetLeaderboardAroundPlayer(
    const Session& s, const protocol::LeaderboardAroundRequest& r) {
  if (r.StatisticName != kScoreStatistic)
    return MakeError(ErrorCode::UnknownStatistic, "unknown statistic \"" + r.StatisticName + "\"");
  if (r.MaxResultsCount < 1 || r.MaxResultsCount > 100)
    return MakeError(ErrorCode::InvalidArgument, "MaxResultsCount must be 1 to 100");
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<protocol::LeaderboardResult> {
    rank::RankIndex& ranks = Ranks(tx);
    int32_t count = r.MaxResultsCount;
    // A ranked player gets a page placed by the index; the rest below is for one it does not hold.
    if (auto page = ranks.Around(s.accountId, count))
      return protocol::LeaderboardResult{Entries(tx, page->entries, page->start)};
    // Without a score the player stands after everyone, at value 0.
    auto account = tx.FindAccount(s.accountId);
    if (!account) return MakeError(ErrorCode::AccountNotFound, "account not found");
    int32_t ranked = ranks.Size();
    // Leaves one place for the player. With 100 ranked and 5 asked, positions 96 to 99 are read
    // and the player follows at 100. With nobody ranked, or 1 asked, the player stands alone and
    // no range is read.
    int32_t before = std::min(count - 1, ranked);
    auto entries = before > 0 ? Entries(tx, ranks.Range(ranked - before, before), ranked - before)
                              : std::vector<protocol::LeaderboardEntry>{};
    protocol::LeaderboardEntry self;
    self.AccountId = account->id;
    self.DisplayName = account->displayName;
    self.Position = ranked;
    self.StatValue = 0;
    self.Profile.AccountId = account->id;
    self.Profile.DisplayName = account->displayName;
    if (!account->countryCode.empty()) self.Profile.Locations.push_back({account->countryCode});
    entries.push_back(std::move(self));
    return protocol::LeaderboardResult{std::move(entries)};
  });
}

Result<protocol::UpdateDisplayNameResult> Backend::UpdateDisplayName(const Session& s,
                                                                     const protocol::UpdateDisplayNameRequest& r) {
  if (!text::CheckText(text::Utf8ToUtf16(r.DisplayName), 10, filter_))
    return MakeError(ErrorCode::InvalidDisplayName,
                     "a display name has 3 to 10 characters, no spaces at either end, no special, invisible "
                     "or direction-changing characters or emoji, and no forbidden word");
  // Names are compared by this key, not as typed, so two spellings with the same key cannot both
  // be taken; SetDisplayName refuses the second.
  std::string key = DisplayNameKey(r.DisplayName);
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<protocol::UpdateDisplayNameResult> {
    if (!tx.SetDisplayName(s.accountId, r.DisplayName, key))
      return MakeError(ErrorCode::NameNotAvailable, "the display name \"" + r.DisplayName + "\" is not available");
    // Every process's cached top list shows names: a rename counts as a
    // change of the shared index (the name is kept whatever the index says).
    tx.AfterRelease([this] {
      try {
        ranks_->TouchTop();
      } catch (const rank::RankError& e) {
        spdlog::warn("a new display name is not announced to other processes' top lists: {}", e.what());
      }
      // Raised even when the shared index could not be told, so at least this process's top list
      // shows the new name.
      ++renames_;
    });
    tx.Commit();
    return protocol::UpdateDisplayNameResult{r.DisplayName};
  });
}

// A batch a transaction, so the writer is never held long and an
// interrupted run goes on where it stopped (a keyed name leaves the rows
// read); the log tells the progress of a large database.
Result<int> Backend::KeyStoredNames(int32_t batch) {
  auto total = Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<int64_t> {
    return tx.CountNamesWithoutKey();
  });
  if (!total) return total.error();
  if (total.value() == 0) return 0;
  spdlog::info("display names to key: {}, {} a transaction", total.value(), batch);
  auto started = std::chrono::steady_clock::now();
  auto logged = started;
  int keyed = 0;
  int64_t read = 0;
  // Names that cannot be keyed stay among the rows the query finds. Without a cursor past them, a
  // batch full of such names would be read again and again.
  std::optional<store::AccountCursor> after;
  for (;;) {
    auto done = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<std::pair<int, int>> {
      auto accounts = tx.AccountsWithNameButNoKey(batch, after);
      int here = 0;
      for (const auto& account : accounts) {
        if (tx.SetDisplayNameKey(account.id, DisplayNameKey(account.displayName))) {
          ++here;
        } else {
          // An older name that meets another account's under the key keeps
          // its holder; it has no key until its holder renames.
          spdlog::warn("display name of account {} has the normalised key of another account's; kept without a key",
                       account.id);
        }
      }
      tx.Commit();
      // Moved on after the commit, so a batch that has to run again starts from the same place.
      if (!accounts.empty()) after = store::AccountCursor{accounts.back().created, accounts.back().id};
      return std::pair{here, static_cast<int>(accounts.size())};
    });
    if (!done) return done.error();
    keyed += done.value().first;
    read += done.value().second;
    auto now = std::chrono::steady_clock::now();
    // A short batch is the last: 1200 names at 500 each go as 500, 500 and 200. At exactly 1000,
    // one more empty batch ends it. The batch must be at least 1, as a size of 0 could not come up
    // short.
    if (done.value().second < batch) break;
    if (now - logged >= std::chrono::seconds(2)) {
      spdlog::info("display names keyed: {} of {} ({:.0f} s)", read, total.value(),
                   std::chrono::duration<double>(now - started).count());
      logged = now;
    }
  }
  spdlog::info("display names keyed: {} of {}, in {:.1f} s", keyed, total.value(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return keyed;
}

// ---- analytics --------------------------------------------------------------

Result<protocol::AnalyticsAccepted> Backend::RecordAnalytics(const Session& s, const protocol::AnalyticsBatch& batch) {
  if (static_cast<int64_t>(batch.Events.size()) > settings().maxAnalyticsBatch)
    return MakeError(ErrorCode::InvalidArgument,
                     "at most " + std::to_string(settings().maxAnalyticsBatch) + " events per call");
  auto now = clock_.Now();
  // A copy, because missing times are filled in. One bad event refuses the whole batch, before
  // anything is stored or counted against the limit.
  std::vector<protocol::AnalyticsEvent> events = batch.Events;
  for (auto& e : events) {
    if (e.Name.empty() || e.Name.size() > 100)
      return MakeError(ErrorCode::InvalidArgument, "event names hold 1 to 100 characters");
    // Done before the size is measured, so the limit applies to the event as it will be stored.
    if (e.Time == DateTime{}) e.Time = now;
    if (protocol::ToJson(e).size() > static_cast<size_t>(settings().maxAnalyticsEventBytes))
      return MakeError(ErrorCode::InvalidArgument, "an event holds at most " +
                                                       std::to_string(settings().maxAnalyticsEventBytes) +
                                                       " bytes as JSON");
  }
  // Counted by the event, once the batch is known to be good.
  if (auto over = OverLimit(LimitClass::Analytics, s.accountId, static_cast<int64_t>(events.size()))) return *over;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<protocol::AnalyticsAccepted> {
    StoreAnalytics(tx, s.accountId, events, now);
    tx.Commit();
    return protocol::AnalyticsAccepted{static_cast<int32_t>(batch.Events.size())};
  });
}

// ---- content ----------------------------------------------------------------

Result<Done> Backend::ReplaceCatalog(const std::string& version, const std::vector<protocol::CatalogItem>& items) {
  return Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<Done> {
    tx.ReplaceCatalog(version, items);
    // Dropped after the commit: any sooner, another request could read the old catalogue from the
    // store and cache it again.
    tx.AfterCommit([this, version] {
      std::lock_guard lock(catalogMutex_);
      catalogs_.erase(version);
    });
    tx.Commit();
    return Done{};
  });
}

Result<Done> Backend::SetTitleData(const std::string& key, const std::string& value) {
  return Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<Done> {
    tx.SetTitleData(key, value);
    tx.Commit();
    return Done{};
  });
}

Backend::CatalogList Backend::Catalog(store::Transaction& tx, const std::string& version) {
  auto now = std::chrono::steady_clock::now();
  // Held over the read, so when an entry runs out one thread reads the catalogue and the others
  // take its result. Entries last a second, so a change made by another process shows up after
  // about that long.
  std::lock_guard lock(catalogMutex_);
  auto it = catalogs_.find(version);
  if (it != catalogs_.end() && now - it->second.read < std::chrono::seconds(1)) return it->second.items;
  auto items = std::make_shared<const std::vector<protocol::CatalogItem>>(tx.Catalog(version));
  // The version comes from the client: only catalogues the store holds are
  // kept, so made-up versions cannot grow the cache.
  if (items->empty()) {
    catalogs_.erase(version);
  } else {
    catalogs_[version] = CachedCatalog{items, now};
  }
  return items;
}

Result<Done> Backend::CheckStore() {
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<Done> {
    // Whether a row is found does not matter; that the store answers a read at all is the result.
    tx.FindTitleData("");
    return Done{};
  });
}

// The version on sale: the console's choice, kept in the store for every
// process, else the scripts.catalog_version setting. Read again after a
// second, so a choice made in another process is in force within one.
std::string Backend::CatalogVersionOnSale(store::Transaction& tx) {
  {
    std::lock_guard lock(onSaleMutex_);
    if (onSaleRead_ && std::chrono::steady_clock::now() - *onSaleRead_ < std::chrono::seconds(1)) return onSale_;
  }
  auto chosen = tx.FindLiveSetting(kCatalogOnSaleSetting);
  std::string version = chosen ? *chosen : settings().scripts.catalogVersion;
  // The lock is not held over the read of the store. Two threads may both read at the same moment,
  // which costs one statement more and gives either of them a current version.
  std::lock_guard lock(onSaleMutex_);
  onSale_ = version;
  onSaleRead_ = std::chrono::steady_clock::now();
  return version;
}

Result<std::string> Backend::CatalogVersionOnSale() {
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<std::string> { return CatalogVersionOnSale(tx); });
}

void Backend::PutCatalogOnSaleOnCommit(store::Transaction& tx, const std::string& version) {
  tx.SetLiveSetting(kCatalogOnSaleSetting, version, clock_.Now());
  // This process switches at once, but after the commit, so a change rolled back does not put an
  // unsaved version on sale. The caller commits.
  tx.AfterCommit([this, version] {
    std::lock_guard lock(onSaleMutex_);
    onSale_ = version;
    onSaleRead_ = std::chrono::steady_clock::now();
  });
}

void Backend::ProbeHealth(const std::string& processId) {
  // A real write, because a full or read-only store can still answer reads. The outbox is counted
  // in the same transaction.
  auto wrote = Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<int64_t> {
    tx.WriteHealthProbe(processId, clock_.Now());
    int64_t waiting = tx.RankChangeCount();
    tx.Commit();
    return waiting;
  });
  if (wrote) {
    health_.SetOutboxLength(wrote.value());
    // The store has just taken a write, so sessions made while it refused them can now be stored.
    WriteHeldSessions();
  } else if (wrote.error().code != ErrorCode::StoreUnavailable) {
    // StoreUnavailable is left out because StoreUnavailableError notes the exact cause; this line
    // would replace Full or ReadOnly with Unavailable and stop held sign-ins.
    health_.StoreFailed(StoreState::Unavailable, wrote.error().message);
  }
  // An index being filled would give a player count that is too low, and its state must not be
  // reported as Ok.
  if (health_.ranks() == RanksState::Rebuilding) return;
  try {
    if (auto problem = ranks_->Problem()) {
      health_.SetRanks(RanksState::Unreachable, *problem);
      return;
    }
    health_.SetRankedPlayers(ranks_->Size());
    // With changes still in the outbox the index answers, but may be short of the newest scores.
    health_.SetRanks(health_.outboxLength() > 0 ? RanksState::Behind : RanksState::Ok);
  } catch (const rank::RankError& e) {
    health_.SetRanks(RanksState::Unreachable, e.what());
  }
}

Result<bool> Backend::CatalogEmpty(const std::string& version) {
  // Reads the store and not the cache, so a catalogue just written by another process is seen.
  return Run(store::TxMode::Read,
             [&](store::Transaction& tx) -> Result<bool> { return tx.Catalog(version).empty(); });
}

}  // namespace chroma::server

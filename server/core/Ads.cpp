// Rewarded ads the server saw.
//
// A view starts with a ticket ("StartAd"): an id, the placement it may pay
// and the issue time, stored with the account. The ad network reports the
// view played out (its side of this lives in server/adnet, which checks the
// network's signature); the view is complete from then on, unless the
// report came before the ad's length had passed since the ticket. Every ad
// reward takes one complete, unused view of its account and placement, in
// the transaction that pays it: the view is used exactly when the payout
// commits, and a refusal pays nothing and uses nothing.
#include <sodium.h>

#include "server/core/Backend.h"
#include "server/core/BackendRun.h"
#include "server/core/Wallet.h"

namespace chroma::server {

namespace {

using namespace std::chrono;

constexpr const char* kAdKeyName = "ad_callback_key";

// sodium_bin2hex writes a closing NUL, so the buffer is one longer than the digits and loses it
// again: 16 bytes need 33 characters and give 32.
std::string Hex(const unsigned char* bytes, size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

// Takes exactly 64 hex digits. With no end pointer given, sodium_hex2bin fails on any trailing
// character that is not hex; a shorter text parses but is caught by its length, as 62 digits make
// 31 bytes.
std::optional<std::array<unsigned char, 32>> KeyOfHex(const std::string& hex) {
  std::array<unsigned char, 32> key{};
  size_t length = 0;
  if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != key.size())
    return std::nullopt;
  return key;
}

// Gives 32 upper-case hex digits, well within the 64 that CompleteAdView and TakeAdView accept.
std::string NewViewId() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  std::string id = Hex(bytes, sizeof bytes);
  for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

// Both callers pass a completed view, so the empty time is just a fallback.
protocol::AdCompletion CompletionOf(const store::AdViewRow& view) {
  return {view.id, view.placement, view.completed.value_or(DateTime{}), view.used.has_value()};
}

}  // namespace

// Looks in this process first, then in the setting, then in the store, where a missing key is
// drawn and inserted. The transaction must therefore be a write one, and the caller must commit it
// for a drawn key to last.
std::array<unsigned char, 32> Backend::AdKey(store::Transaction& tx) {
  std::lock_guard lock(adKeyMutex_);
  if (adKey_) return *adKey_;
  const std::string& set = settings().ads.callbackKey;
  if (!set.empty()) {
    auto key = KeyOfHex(set);
    if (!key) throw std::runtime_error("ads.callback_key must be 64 hex digits");
    // A key from the setting does not depend on the transaction, so it is cached at once.
    adKey_ = *key;
    return *key;
  }
  auto stored = tx.FindServerKey(kAdKeyName);
  if (!stored) {
    // Another process may insert its own first: the first insert stands.
    std::array<unsigned char, 32> drawn{};
    randombytes_buf(drawn.data(), drawn.size());
    tx.InsertServerKey(kAdKeyName, Hex(drawn.data(), drawn.size()));
    // Read back rather than taken from the drawn bytes, so that processes starting together all
    // end up with the one row that was kept.
    stored = tx.FindServerKey(kAdKeyName);
    if (!stored) throw store::StoreError("the ad callback key was not kept");
  }
  auto key = KeyOfHex(*stored);
  if (!key) throw store::StoreError("the stored ad callback key is not 32 bytes of hex");
  // Cached after the commit: a key from a transaction that rolled back would be known to this
  // process alone. The callback takes adKeyMutex_ again, so the commit must come after AdKey has
  // returned and let go of it.
  tx.AfterCommit([this, k = *key] {
    std::lock_guard lock(adKeyMutex_);
    adKey_ = k;
  });
  return *key;
}

Result<std::array<unsigned char, 32>> Backend::AdCallbackKey() {
  {
    // Let go before Run, because AdKey locks the same mutex.
    std::lock_guard lock(adKeyMutex_);
    if (adKey_) return *adKey_;
  }
  return Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<std::array<unsigned char, 32>> {
    auto key = AdKey(tx);
    tx.Commit();
    return key;
  });
}

Result<ScriptReply<protocol::AdTicket>> Backend::StartAd(const Session& s, const std::string& placement) {
  if (!protocol::AdPlacementNamed(placement))
    return MakeError(ErrorCode::InvalidArgument, "no ad placement named \"" + placement + "\"");
  const AdSettings& cfg = settings().ads;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<protocol::AdTicket>> {
    auto now = clock_.Now();
    // Counted in the transaction that inserts the view. With a cap of 20, the 20th view is issued
    // while the count is 19, and the next is refused. The ten minutes in the refusal are a fixed
    // hint, not worked out from the oldest view.
    int32_t lastHour = tx.CountAdViewsSince(s.accountId, now - hours(1));
    if (lastHour >= cfg.ticketsPerHour) {
      spdlog::warn("account {} asked for an ad view over the cap ({} in the last hour)", s.accountId, lastHour);
      return Error{ErrorCode::AdTicketsExhausted,
                   "no more ad views this hour (" + std::to_string(cfg.ticketsPerHour) + " an hour)",
                   duration_cast<seconds>(minutes(10))};
    }
    store::AdViewRow view;
    view.id = NewViewId();
    view.accountId = s.accountId;
    view.placement = placement;
    view.issued = now;
    // The length is kept with the view, so a later change of the setting does not touch views
    // already issued.
    view.seconds = static_cast<int32_t>(cfg.viewSeconds.count());
    tx.InsertAdView(view);
    tx.Commit();
    return ScriptReply<protocol::AdTicket>::Ok({view.id, view.placement, view.issued, view.seconds});
  });
}

Result<protocol::AdCompletion> Backend::CompleteAdView(const std::string& adId, const std::string& accountId,
                                                       const std::string& placement) {
  if (adId.empty() || adId.size() > 64 || accountId.empty() || accountId.size() > 64)
    return MakeError(ErrorCode::AdTicketUnknown, "no ad view of that id");
  return RunForAccount(accountId, [&](store::Transaction& tx) -> Result<protocol::AdCompletion> {
    auto view = tx.FindAdView(adId);
    if (!view) return MakeError(ErrorCode::AdTicketUnknown, "no ad view of that id");
    if (view->accountId != accountId)
      return MakeError(ErrorCode::AdTicketForeign, "this ad view was issued to another account");
    if (view->placement != placement)
      return MakeError(ErrorCode::AdPlacementMismatch, "this ad view was issued for " + view->placement);
    // A repeated report gets the first completion back, with its first time, and writes nothing,
    // so the network may send it more than once.
    if (view->completed) return CompletionOf(*view);
    auto now = clock_.Now();
    // For a view of 30 s issued at 12:00:00, a report at 12:00:29 is refused and one at 12:00:30
    // is taken.
    auto ends = view->issued + duration_cast<milliseconds>(seconds(view->seconds));
    if (now < ends)
      return MakeError(ErrorCode::AdTooEarly, "the ad runs " + std::to_string(view->seconds) +
                                                  " s: its view cannot be complete yet");
    tx.CompleteAdView(view->id, now);
    tx.Commit();
    view->completed = now;
    return CompletionOf(*view);
  });
}

// Whether the view has paid a reward makes no difference, and one completed exactly at since
// counts.
bool Backend::WatchedAnAdSince(store::Transaction& tx, const std::string& accountId, DateTime since) {
  for (const auto& view : tx.AdViewsOf(accountId))
    if (view.completed && *view.completed >= since) return true;
  return false;
}

// Returns nothing when the view may pay, else the refusal. It works in the caller's transaction
// and does not commit: the view is used up just when the caller's payout is. With use false it
// makes the same checks and leaves the view unused.
std::optional<Error> Backend::TakeAdView(store::Transaction& tx, const Session& s,
                                         const std::optional<std::string>& adId, protocol::AdPlacement placement,
                                         const std::string& paidBy, DateTime now, bool use) {
  const std::string wanted(protocol::AdPlacementNameOf(placement));
  // Adds the current balances to the refusal, so a client that already showed the reward can
  // correct itself.
  auto refuse = [&](ErrorCode code, std::string why) -> std::optional<Error> {
    spdlog::warn("ad reward {} of account {} refused: {} ({})", wanted, s.accountId, protocol::ErrorName(code), why);
    Error e{code, std::move(why)};
    e.coin = BalanceOf(tx, s.accountId, kCoins);
    e.feverTicket = BalanceOf(tx, s.accountId, kFeverTickets);
    return e;
  };
  if (!adId || adId->empty())
    return refuse(ErrorCode::AdTicketRequired,
                  "an ad reward is paid only with the ad's view (\"" + std::string(protocol::kAdKey) + "\")");
  if (adId->size() > 64) return refuse(ErrorCode::AdTicketUnknown, "no ad view of that id");
  auto view = tx.FindAdView(*adId);
  if (!view) return refuse(ErrorCode::AdTicketUnknown, "no ad view of that id");
  if (view->accountId != s.accountId)
    return refuse(ErrorCode::AdTicketForeign, "this ad view was issued to another account");
  if (view->used) return refuse(ErrorCode::AdTicketUsed, "this ad view already paid its reward");
  if (view->placement != wanted)
    return refuse(ErrorCode::AdPlacementMismatch,
                  "this ad view was issued for " + view->placement + ", not for " + wanted);
  // Tells two cases apart: the ad cannot have ended yet, or it could have but no report has
  // arrived.
  if (!view->completed) {
    auto ends = view->issued + duration_cast<milliseconds>(seconds(view->seconds));
    if (now < ends)
      return refuse(ErrorCode::AdTooEarly,
                    "the ad runs " + std::to_string(view->seconds) + " s: its reward cannot be earned yet");
    return refuse(ErrorCode::AdViewIncomplete, "the ad network has not reported this view complete");
  }
  if (use) tx.UseAdView(view->id, now, paidBy);
  return std::nullopt;
}

}  // namespace chroma::server

// Backend::Run, shared by the core's .cpp files: opens the operation's
// transaction (or takes the one held for a request id), runs it again when
// it lost a race with another writer (a StoreConflict, at most the store's
// WriteAttempts() times), and turns a storage failure into an error: a store
// that cannot serve now (StoreUnavailable: no answer in time, unreachable, a
// full disk, read-only) or a rank index that cannot answer into a 503 with
// Retry-After, noted in the health record; anything else into Internal.
// RunForAccount is a write transaction that first takes the account's lock:
// every check-then-write of one account's rows runs in one.
#pragma once

#include <spdlog/spdlog.h>

#include <chrono>

#include "server/core/Backend.h"

namespace chroma::server {

template <class F>
auto Backend::Run(store::TxMode mode, F&& body) -> decltype(body(std::declval<store::Transaction&>())) {
  using R = decltype(body(std::declval<store::Transaction&>()));
  try {
    // Inside OncePerRequestId: its transaction, and a conflict is for it to
    // run again, the kept reply with the rest.
    if (store::Transaction* held = HeldTransaction()) return body(*held);
    return store::RetryConflicts(store_, [&]() -> R {
      auto started = std::chrono::steady_clock::now();
      auto tx = store_.Begin(mode);
      auto result = body(*tx);
      bool wrote = mode == store::TxMode::Write && tx->committed();
      tx.reset();
      metrics_.ObserveTransaction(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      health_.StoreAnswered(wrote);
      return result;
    });
  } catch (const store::StoreUnavailable& e) {
    if (HeldTransaction()) throw;
    return StoreUnavailableError(e);
  } catch (const store::StoreConflict& e) {
    if (HeldTransaction()) throw;
    spdlog::error("storage conflict after {} tries: {}", store_.WriteAttempts(), e.what());
    return MakeError(ErrorCode::Internal, "storage failure");
  } catch (const store::StoreBusy& e) {
    spdlog::warn("store busy: {}", e.what());
    return ServerBusyError();
  } catch (const store::StoreError& e) {
    spdlog::error("storage failure: {}", e.what());
    return MakeError(ErrorCode::Internal, "storage failure");
  } catch (const rank::RankError& e) {
    // Thrown before the operation's commit, so nothing of it is kept.
    spdlog::warn("rank index failure: {}", e.what());
    return MakeError(ErrorCode::RanksUnavailable, "the leaderboard is unavailable for a moment; try again shortly");
  }
}

template <class F>
auto Backend::RunForAccount(const std::string& accountId, F&& body)
    -> decltype(body(std::declval<store::Transaction&>())) {
  return Run(store::TxMode::Write, [&](store::Transaction& tx) {
    tx.LockAccount(accountId);
    return body(tx);
  });
}

}  // namespace chroma::server

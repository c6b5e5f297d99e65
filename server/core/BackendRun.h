// Backend::Run, shared by the core's .cpp files: opens the operation's
// transaction (or takes the one held for a request id) and turns a storage
// failure into an Internal error.
#pragma once

#include <spdlog/spdlog.h>

#include <chrono>

#include "server/core/Backend.h"

namespace chroma::server {

template <class F>
auto Backend::Run(store::TxMode mode, F&& body) -> decltype(body(std::declval<store::Transaction&>())) {
  try {
    if (store::Transaction* held = HeldTransaction()) return body(*held);
    auto started = std::chrono::steady_clock::now();
    auto tx = store_.Begin(mode);
    auto result = body(*tx);
    tx.reset();
    metrics_.ObserveTransaction(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return result;
  } catch (const store::StoreError& e) {
    spdlog::error("storage failure: {}", e.what());
    return MakeError(ErrorCode::Internal, "storage failure");
  } catch (const rank::RankError& e) {
    // Thrown before the operation's commit, so nothing of it is kept.
    spdlog::error("rank index failure: {}", e.what());
    return MakeError(ErrorCode::Internal, "rank index unavailable");
  }
}

}  // namespace chroma::server

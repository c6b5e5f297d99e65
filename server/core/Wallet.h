// Balance changes inside a caller's transaction: check, write the balance,
// append the ledger row. Balances never go below 0 nor above the 32-bit range
// the game reads. The account's lock is taken (if the caller has not taken it
// yet), so the balance read and written cannot change in between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/core/Error.h"
#include "server/store/Store.h"

namespace chroma::server {

// The balance after the change, or InsufficientFunds (nothing written).
Result<int32_t> ApplyDelta(store::Transaction& tx, const std::string& accountId, const std::string& currency,
                           int64_t delta, const std::string& reason, protocol::DateTime now,
                           const std::optional<std::string>& runId = std::nullopt);

int32_t BalanceOf(store::Transaction& tx, const std::string& accountId, const std::string& currency);

}  // namespace chroma::server

/*
 * Applies signed changes to one account's balance in a currency and reads balances back as 32-bit
 * values; both refusals return before the write, so a refused change leaves no ledger row.
 */
#include "server/core/Wallet.h"

#include <limits>

namespace chroma::server {

Result<int32_t> ApplyDelta(store::Transaction& tx, const std::string& accountId, const std::string& currency,
                           int64_t delta, const std::string& reason, protocol::DateTime now,
                           const std::optional<std::string>& runId) {
  // The caller normally holds the lock already, from before its checks.
  tx.LockAccount(accountId);
  int64_t before = tx.Balance(accountId, currency);
  int64_t after = before + delta;
  // A spend has a negative delta: balance 30 with delta -50 gives -20 and is refused as "balance
  // 30, needed 50".
  if (after < 0) {
    return MakeError(ErrorCode::InsufficientFunds, "not enough " + currency + ": balance " +
                                                       std::to_string(before) + ", needed " +
                                                       std::to_string(-delta));
  }
  // The sum is 64-bit, so 2,147,483,600 + 100 is caught here instead of wrapping in the cast
  // below.
  if (after > std::numeric_limits<int32_t>::max()) {
    return MakeError(ErrorCode::InvalidArgument, "balance of " + currency + " would exceed its limit");
  }
  // A zero delta still passes the checks and returns the balance, but adds no ledger row.
  if (delta != 0) tx.WriteBalance(store::LedgerRow{accountId, currency, delta, after, reason, now, runId});
  return static_cast<int32_t>(after);
}

// Takes no lock itself, so a caller that decides on the result should lock the account first.
int32_t BalanceOf(store::Transaction& tx, const std::string& accountId, const std::string& currency) {
  return static_cast<int32_t>(tx.Balance(accountId, currency));
}

}  // namespace chroma::server

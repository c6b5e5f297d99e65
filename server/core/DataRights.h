// A player's own data: the export of everything the backend holds about an
// account, and its erasure. Both run inside the caller's transaction, so the
// player's routes (Backend::ExportAccount, Backend::DeleteAccount) and the
// operator console share them.
//
// Erasure removes what names a person: the custom id (the device's id), the
// Google subject, the display name and the country, every record, item,
// statistic, analytics event and session of the account, and its ban. The
// account row (a random id and its creation time), its balances and its
// ledger stay, so balance == sum of the ledger still holds and the title's
// money sums still add up. Personal values that stored texts quote (ledger
// reasons, audit rows about the account, including names it had before) are
// replaced by "[erased]".
#pragma once

#include <string>

#include "protocol/Records.h"
#include "server/core/Error.h"
#include "server/store/Store.h"

namespace chroma::server {

// The actor of audit rows that a player's own request wrote (operator names
// cannot hold parentheses).
inline constexpr const char* kPlayerActor = "(player)";

// Receives an account's export: first everything but its ledger and its
// analytics events (those two lists left empty), then the ledger's rows and
// then the events, each oldest first. Any call answering false stops the
// export.
class ExportSink {
 public:
  virtual ~ExportSink() = default;
  virtual bool Head(const protocol::AccountExport& head) = 0;
  virtual bool Ledger(const protocol::LedgerEntry& row) = 0;
  virtual bool Event(const protocol::AnalyticsEvent& event) = 0;
};

// The account's export into sink, the two long lists read a page at a time,
// so memory stays the same whatever their length. False when the sink
// stopped it.
bool WriteAccountExport(store::Transaction& tx, const store::AccountRow& account, protocol::DateTime now,
                        ExportSink& sink);

// The whole export as one record (WriteAccountExport into memory): for
// accounts known to be small.
protocol::AccountExport ExportAccountData(store::Transaction& tx, const store::AccountRow& account,
                                          protocol::DateTime now);

void EraseAccount(store::Transaction& tx, const store::AccountRow& account, protocol::DateTime now);

// The account, unless it is missing or deleted (AccountNotFound).
Result<store::AccountRow> LiveAccount(store::Transaction& tx, const std::string& accountId);

}  // namespace chroma::server

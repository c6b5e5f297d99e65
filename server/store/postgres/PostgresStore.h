// PostgreSQL implementation of the Store (libpq), for several chroma-server
// processes sharing one database. Same data operations as the SQLite store
// (SqlOps), with a few statements of its own.
//
// Writers run in parallel, at READ COMMITTED. Each locks only what it
// changes: LockAccount takes a transaction-level advisory lock on the
// account (and reads the account's balances in the same round trip, served
// from then on by the transaction: nobody else changes them while the lock
// is held; a balance write goes out with the next statement or the COMMIT,
// in one round trip, libpq's pipeline mode); names,
// ids and purchases are unique constraints; arrival numbers of statistics
// come from a sequence. A deadlock, a serialization failure or a unique key
// taken by a concurrent writer is a StoreConflict, and the caller runs the
// transaction again (RetryConflicts).
//
// Each process holds a bounded pool of connections; a transaction waits for
// a free one up to a time-out. Every wait on the database is bounded: the
// connection (connectTimeout), each round trip (statementTimeout, which the
// server also applies to the statements it runs, lock waits included). A
// round trip that gets no answer in time gives its connection up (the
// server undoes the transaction when it sees the socket closed) and throws
// StoreUnavailable, as a refused or broken connection does. The pool checks
// an idle connection before it hands it out (a connection the server closed,
// on a restart, is dropped without a round trip), and after a connection
// failed it checks the older idle ones with a round trip before use, so a
// database restart costs the requests in flight at most. Statements are prepared once per connection
// and then only executed. Read transactions send no BEGIN: at READ
// COMMITTED every statement reads its own snapshot either way. Migrations
// take an advisory lock, so processes starting together migrate one after
// the other.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/store/Store.h"

namespace chroma::server::store {

struct PostgresOptions {
  int pool = 16;  // connections of this process at most
  std::chrono::milliseconds acquireTimeout{2000};  // wait for a free one, then StoreBusy (ServerBusy)
  std::chrono::milliseconds connectTimeout{2000};  // to open a connection, signed in
  std::chrono::milliseconds statementTimeout{5000};  // for each round trip's answer
  int attempts = 5;  // tries of a write transaction that meets a StoreConflict
};

class PostgresStore final : public Store {
 public:
  // conninfo: a libpq connection string or postgresql:// URI. schema: when
  // not empty, every connection works in that schema (created if missing).
  static std::unique_ptr<PostgresStore> Open(const std::string& conninfo, const std::string& schema,
                                             std::string* error, PostgresOptions options = {});
  ~PostgresStore() override;

  int Migrate() override;
  std::unique_ptr<Transaction> Begin(TxMode mode) override;
  int WriteAttempts() const override;

  struct Impl;

 private:
  explicit PostgresStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::server::store

// SQLite implementation of the Store: one database file in WAL mode, a pool
// of connections (readers run side by side), and one writer connection.
// Write transactions of this process take turns on the writer and are
// committed in groups: each is a savepoint inside one SQLite transaction
// that the requests waiting at the time share, committed once (see Batch in
// SqliteStore.cpp). Writers of this process queue without busy loops; other
// processes on the same file are held off by SQLite's own lock and the busy
// time-out.
#pragma once

#include <cstdint>
#include <chrono>
#include <memory>
#include <string>

#include "server/store/Store.h"

namespace chroma::server::store {

class SqliteStore final : public Store {
 public:
  // path: a file, or ":memory:" for a private in-memory database (one
  // connection, every transaction exclusive).
  struct Options {
    // The most write transactions one COMMIT takes; a batch is committed
    // sooner when no other write transaction waits.
    int batchLimit = 64;
    // How long a statement waits for a lock another process holds on the
    // file, then StoreUnavailable.
    std::chrono::milliseconds busyTimeout{5000};
  };
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* error, Options options);
  // A consistent copy of the database file at `from` into a new file `to`
  // (SQLite's online backup, a few pages at a time, so writers of a running
  // server wait only for a step, never for the whole copy); the copy is
  // checked before it is kept. False with the reason; `to` must not exist.
  static bool Backup(const std::string& from, const std::string& to, std::string* error);
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* error) {
    return Open(path, error, Options{});
  }
  ~SqliteStore() override;

  // Write transactions waiting for the writer, batches committed, and the
  // write transactions they held (committed or rolled back).
  struct WriterStats {
    int waiting = 0;
    uint64_t batches = 0;
    uint64_t requests = 0;
  };
  WriterStats writerStats() const;

  int Migrate() override;
  std::unique_ptr<Transaction> Begin(TxMode mode) override;

  struct Impl;

 private:
  explicit SqliteStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::server::store

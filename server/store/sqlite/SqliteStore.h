// SQLite implementation of the Store: one database file in WAL mode, a pool
// of connections (readers run side by side), and one writer at a time. The
// writer lock is taken in-process before BEGIN IMMEDIATE, so writers of this
// process queue without busy loops; other processes on the same file are
// held off by SQLite's own lock and the busy time-out.
#pragma once

#include <memory>
#include <string>

#include "server/store/Store.h"

namespace chroma::server::store {

class SqliteStore final : public Store {
 public:
  // path: a file, or ":memory:" for a private in-memory database (one
  // connection, every transaction exclusive).
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* error);
  ~SqliteStore() override;

  int Migrate() override;
  std::unique_ptr<Transaction> Begin(TxMode mode) override;

  struct Impl;

 private:
  explicit SqliteStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::server::store

// PostgreSQL implementation of the Store (libpq), for several chroma-server
// processes sharing one database. Same data operations as the SQLite store
// (SqlOps). Write transactions take a transaction-level advisory lock, so
// writers are serialised across every process, as SQLite serialises its
// writers; readers run freely.
#pragma once

#include <memory>
#include <string>

#include "server/store/Store.h"

namespace chroma::server::store {

class PostgresStore final : public Store {
 public:
  // conninfo: a libpq connection string or postgresql:// URI. schema: when
  // not empty, every connection works in that schema (created if missing).
  static std::unique_ptr<PostgresStore> Open(const std::string& conninfo, const std::string& schema,
                                             std::string* error);
  ~PostgresStore() override;

  int Migrate() override;
  std::unique_ptr<Transaction> Begin(TxMode mode) override;

  struct Impl;

 private:
  explicit PostgresStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::server::store

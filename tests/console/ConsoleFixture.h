// The console and the game's API as pure functions over one store, with a
// hand-driven clock: SQLite on a file always, PostgreSQL (a schema of this
// test's own) when CHROMA_TEST_PG names a server. Operators sign in through
// the console itself; players through the game's router. After every test
// each account's balances equal the sums of its ledger rows.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protocol/text/NameCheck.h"
#include "server/api/Router.h"
#include "server/console/Console.h"
#include "server/core/Backend.h"
#include "server/core/Clock.h"

namespace chroma::server::testing {

using nlohmann::json;

enum class StoreKind { Sqlite, Postgres };

struct Reply {
  int status = 0;
  json doc;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType;

  int code() const { return doc.is_object() ? doc.value("code", 0) : 0; }
  std::string Header(const std::string& name) const;
};

struct Op {
  std::string name;
  std::string cookie;  // "chroma_console=<token>"
  std::string csrf;
};

struct Player {
  std::string token;
  std::string accountId;
};

// One cell of a table as text ("" for NULL), for the reads of every column.
struct Cell {
  std::string table;
  std::string column;
  std::string value;
};

class ConsoleTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A request to the console: with the operator's cookie (when op is set)
  // and its CSRF token (when csrf is true and the method is POST).
  Reply Admin(const std::string& method, const std::string& target, const json& body = json::object(),
              const Op* op = nullptr, bool csrf = true);
  Reply Game(const std::string& path, const json& body, const std::string& token = "");

  // Adds the operator (straight into the store) and signs it in.
  Op Operator(const std::string& name, const std::string& role);
  Op SignInOperator(const std::string& name);
  Player SignIn(const std::string& customId, const std::string& country = "");
  json Script(const Player& p, const std::string& name, const json& arg = nullptr);

  int64_t Balance(const std::string& accountId, const std::string& currency);
  std::vector<store::AuditRow> AuditRows(const std::string& target = "");
  // The audit rows of changes made: those of refused or failed calls
  // ("<action>.refused", "<action>.failed") left out.
  std::vector<store::AuditRow> ChangeRows(const std::string& target = "");
  // Every cell of every table of the database.
  std::vector<Cell> EveryCell();

  static constexpr const char* kPassword = "operator password 1";

  std::filesystem::path dir_;
  std::string pgSchema_;
  ManualClock clock_{protocol::ParseDateTime("2026-12-22T10:00:00Z").value()};
  std::unique_ptr<store::Store> store_;
  text::WordFilter filter_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<console::Console> console_;
  ConsoleSettings settings_;
  std::set<std::string> accounts_;
};

std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info);

#define CHROMA_CONSOLE_SUITE(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Stores, Suite,                                                                 \
                           ::testing::Values(::chroma::server::testing::StoreKind::Sqlite,                \
                                             ::chroma::server::testing::StoreKind::Postgres),             \
                           ::chroma::server::testing::StoreName)

}  // namespace chroma::server::testing

// Concurrent requests over separate keep-alive connections to one server:
// the outcomes are exact, whatever the interleaving, on SQLite (one writer
// at a time) and on PostgreSQL (writers in parallel, each locking its
// account). The cases are in RaceCases.cpp; ProcessesTest.cpp runs them
// across two server processes.
#include "RaceCases.h"

namespace chroma::server::testing {
namespace {

class Races : public ServerTest, public RaceRig, public ::testing::WithParamInterface<Db> {
 protected:
  bool OnPostgres() const override { return GetParam() == Db::Postgres; }

  uint16_t PortFor(int) override { return server_->port(); }
  RacePlayer NewPlayer(const std::string& customId, int) override {
    auto p = SignIn(customId);
    return {p.token, p.accountId};
  }
  void Grant(const RacePlayer& p, const std::string& currency, int64_t amount) override {
    ServerTest::Grant(Player{p.token, p.accountId}, currency, amount);
  }
  int64_t Balance(const RacePlayer& p, const std::string& currency) override {
    return ServerTest::Balance(Player{p.token, p.accountId}, currency);
  }
};

TEST_P(Races, FiftyPurchasesWithCoinsForOne) { testing::FiftyPurchasesWithCoinsForOne(*this); }
TEST_P(Races, FiftyPurchasesOfDifferentItemsWithCoinsForOne) {
  testing::FiftyPurchasesOfDifferentItemsWithCoinsForOne(*this);
}
TEST_P(Races, RevivesSpendEachCoinOnce) { testing::RevivesSpendEachCoinOnce(*this); }
TEST_P(Races, OneDisplayNameOneWinner) { testing::OneDisplayNameOneWinner(*this); }
TEST_P(Races, OneDailyClaimPerDay) { testing::OneDailyClaimPerDay(*this); }

INSTANTIATE_TEST_SUITE_P(Stores, Races, ::testing::Values(Db::Sqlite, Db::Postgres), DbName);

}  // namespace
}  // namespace chroma::server::testing

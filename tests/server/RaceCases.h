// The races whose outcomes are exact in every deployment: one server in this
// process on either store (RacesTest.cpp), and two chroma-server processes on
// one PostgreSQL (ProcessesTest.cpp). Each case makes its concurrent calls
// over separate keep-alive connections, call i to the server the rig names
// for it, and checks the outcome whatever the interleaving.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Harness.h"

namespace chroma::server::testing {

struct RacePlayer {
  std::string token;
  std::string accountId;
};

class RaceRig {
 public:
  virtual ~RaceRig() = default;
  // The port of the server that concurrent call i goes to.
  virtual uint16_t PortFor(int i) = 0;
  // A new account signed in (through the server of call i).
  virtual RacePlayer NewPlayer(const std::string& customId, int i) = 0;
  // Straight through the store (test setup and checks only).
  virtual void Grant(const RacePlayer& p, const std::string& currency, int64_t amount) = 0;
  virtual int64_t Balance(const RacePlayer& p, const std::string& currency) = 0;
};

// Runs body(i, client) on n threads at once, each with its own connection
// to rig.PortFor(i), all connected before any starts.
void Concurrently(RaceRig& rig, int n, const std::function<void(int, HttpClient&)>& body);

void FiftyPurchasesWithCoinsForOne(RaceRig& rig);
void FiftyPurchasesOfDifferentItemsWithCoinsForOne(RaceRig& rig);
void RevivesSpendEachCoinOnce(RaceRig& rig);
void OneDisplayNameOneWinner(RaceRig& rig);
void OneDailyClaimPerDay(RaceRig& rig);

}  // namespace chroma::server::testing

// A simulated player: one device with its own custom id and connection,
// playing a day of the game at a human pace, and its model of what the
// server must hold for it. The model moves only on replies the server
// acknowledged, so at the end it is exactly what the store must show.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Client.h"
#include "Stats.h"
#include "protocol/Records.h"

namespace chroma::load {

struct PlayerOptions {
  double secondsPerStep = 0.35;   // a run's pace: one tap per this many seconds
  double thinkSeconds = 1.0;      // mean pause between two things a player does
  std::chrono::seconds callTimeout{15};
  double retryForSeconds = 3.5;   // keep sending an unanswered call (same request id) this long
  int rewardCoinMaxPerHour = 10800;
  int revivePrice = 50;
  int feverTicketPrice = 100;
  int timeRewardCoin = 100;
  std::vector<int> missionRewards{50, 100, 50, 100, 50, 150};
};

// What the server must hold for one account after every acknowledged reply.
struct Model {
  int64_t coins = 0;
  int64_t tickets = 0;
  int32_t best = 0;
  std::set<std::string> owned;
  std::string displayName;
  protocol::DateTime coinTime{};
  protocol::DateTime feverTime{};
  bool dailyClaimed = false;
  bool dailyBonusClaimed = false;
  std::vector<int> missions = std::vector<int>(6, 0);
  std::vector<std::pair<protocol::DateTime, int>> plainPayouts;  // run coins paid, for the hourly cap
};

class Player {
 public:
  Player(int index, std::string customId, asio::any_io_executor executor, Target target, std::string source,
         const PlayerOptions& options,
         Stats& stats, uint64_t seed);

  // Plays until the deadline, then stops after what it is doing.
  asio::awaitable<void> Live(std::chrono::steady_clock::time_point deadline);
  // Signs in once more, as a device coming back, and compares the server's
  // balances with the model.
  asio::awaitable<void> FinalCheck() { co_await SignIn(); }

  const std::string& accountId() const { return accountId_; }
  const std::string& customId() const { return customId_; }
  const Model& model() const { return model_; }
  // A change call went unanswered: whether it took effect is unknown, so
  // the model cannot be compared any more.
  bool uncertain() const { return uncertain_; }
  bool signedIn() const { return !accountId_.empty(); }

 private:
  struct Reply {
    bool answered = false;
    int status = 0;
    std::string body;
  };
  asio::awaitable<Reply> Call(const std::string& name, const std::string& path, const std::string& body, bool change);
  asio::awaitable<Reply> Script(const std::string& name, const std::string& parameters, bool change = true);
  asio::awaitable<bool> SignIn();
  asio::awaitable<void> Login();
  asio::awaitable<void> PlayRun(std::chrono::steady_clock::time_point deadline);
  asio::awaitable<void> RewardRunCoins(int coins, bool ad);
  asio::awaitable<void> ClaimTimedRewards();
  asio::awaitable<void> ClaimDaily();
  asio::awaitable<void> BuyItem();
  asio::awaitable<void> BuyTicket();
  asio::awaitable<void> LookAtLeaderboard();
  asio::awaitable<void> ChangeName();
  asio::awaitable<void> SendAnalytics();
  asio::awaitable<void> Sleep(double seconds);
  // A rewarded ad watched as the game watches one: the server's view ticket
  // for the placement, the ad's length, then the house network's report.
  // The view's id, or empty when the server took none.
  asio::awaitable<std::string> WatchAd(std::string placement);
  // The result bonus, as "Login" tells it.
  int adBonus_ = 0;

  // A reply that disagrees with the model.
  void Mismatch(const std::string& call, const std::string& what);
  std::string NewRequestId();
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  bool Chance(double p) { return Uniform(0, 1) < p; }

  int index_;
  std::string customId_;
  asio::any_io_executor executor_;
  Connection connection_;
  const PlayerOptions& options_;
  Stats& stats_;
  std::mt19937_64 rng_;

  std::string token_;
  std::string accountId_;
  Model model_;
  bool uncertain_ = false;
  std::vector<protocol::CatalogItem> catalog_;
  std::vector<protocol::DailyRewardData> dailyTable_;
};

}  // namespace chroma::load

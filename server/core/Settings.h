// Every amount, interval and limit of the backend, with its default. The
// server and the embedded mode fill these from chroma-server.toml and flags.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "protocol/Records.h"
#include "server/core/RateLimits.h"

namespace chroma::server {

struct ScriptSettings {
  std::string catalogVersion = "1.00";  // "Login" without a version argument
  int32_t leaderboardSize = 100;        // entries in "Login" and "NewBestScore"
  int32_t maxScore = 1'000'000;         // "NewBestScore" refuses higher scores
  // "RewardCoin": the most run coins one call may pay, and the most the plain
  // variant pays one account in any rolling hour. Both come from the fastest
  // play a person can keep up (docs/api.md, "The run-coin rule"): 10 steps a
  // second for an hour, 15 coin tiles in 100, 2 coins a tile with the ad-free
  // entitlement: 3600 x 10 x 0.15 x 2 = 10,800.
  int32_t rewardCoinMaxPerCall = 10'800;
  int32_t rewardCoinMaxPerHour = 10'800;
  int32_t rewardCoinAdBonus = 50;       // "RewardCoin" with "AD": coin + this
  int32_t revivePrice = 50;             // "CoinRevive"
  int32_t feverTicketPrice = 100;       // "PurchaseFeverTicket"
  int32_t timeRewardCoinAmount = 100;   // "TimeRewardCoin"
  std::chrono::seconds timeRewardCoinInterval{std::chrono::hours{4}};
  int32_t timeRewardFeverAmount = 1;    // "TimeRewardFever"
  std::chrono::seconds timeRewardFeverInterval{std::chrono::hours{8}};
  std::array<int32_t, 6> missionRewards{50, 100, 50, 100, 50, 150};  // "DailyMissionClear" by kind
  std::chrono::minutes dayStart{0};     // server day starts this long after 00:00 UTC
  int32_t startingCoins = 0;            // balances of a new account
  int32_t startingFeverTickets = 0;
  // Scores and run coins come only from replayed run records; false also
  // accepts the plain {"score"} and {"coin"} of older clients, as they say.
  bool verifyRuns = true;
  // What the replayed runs of a day must add up to before missions
  // PlayCount, Score and Fever may be claimed (with verifyRuns).
  std::array<int32_t, 3> missionTargets{3, 500, 1};
};

// Run tickets ("StartRun") and the records checked against them.
struct RunSettings {
  // A ticket's record must reach the server within this time of its issue.
  std::chrono::seconds ticketLifetime{std::chrono::hours{24}};
  // The tickets' MAC key: 64 hex digits. Empty: one is generated at first
  // use and kept in the store, so every process on the store shares it.
  // Never logged nor shown.
  std::string ticketKey;
  // Unused tickets an account may hold; a new one beyond it takes the
  // place of the oldest.
  int32_t openTickets = 4;
  // The largest record taken, in bytes (decoded): an hour of busy play is
  // some 36 KB, ten minutes some 6 KB. Larger ones are refused unread.
  int32_t maxRecordBytes = 40 * 1024;
  // Records kept per account besides its best run's, the latest first.
  int32_t keptRecords = 20;
  // A run's game time may exceed the server time since its ticket was
  // issued by this much (clocks step in frames), no more.
  std::chrono::milliseconds clockSlack{2000};
  // 0: every ticket's seed is random. Otherwise the tickets' seeds follow
  // from it, one after another (the in-process backend of a game started
  // with a fixed seed, so its runs are the same every time). Never read
  // from a settings file: a server's seeds stay unpredictable.
  uint64_t seedSequence = 0;
};

// Rewarded ads: the view tickets ("StartAd") every ad reward takes one of.
struct AdSettings {
  // The ad's length: a view's completion is taken no sooner than this after
  // its ticket (the house network's rewarded ad runs 5 s).
  std::chrono::seconds viewSeconds{5};
  // View tickets one account may take in any rolling hour.
  int32_t ticketsPerHour = 60;
  // The key the ad network signs its completions with: 64 hex digits.
  // Empty: one is generated at first use and kept in the store, so every
  // process on the store shares it. Never logged nor shown.
  std::string callbackKey;
  // Views are kept this long after their issue, then deleted.
  std::chrono::seconds retention{std::chrono::hours{24 * 7}};
};

struct GoogleSettings {
  std::string tokenEndpoint;  // empty: Google sign-in and link are refused
  std::string clientId;
  std::string clientSecret;
  std::string redirectUri;
  std::chrono::seconds timeout{10};
};

struct BackendSettings {
  ScriptSettings scripts;
  RunSettings runs;
  AdSettings ads;
  GoogleSettings google;
  std::chrono::seconds sessionLifetime{std::chrono::hours{24}};
  // An expired session is kept this long after its expiry, so its token
  // answers SessionExpired (and the client signs in again) rather than
  // NotAuthenticated; housekeeping deletes it afterwards.
  std::chrono::seconds expiredSessionRetention{std::chrono::hours{24 * 7}};
  // The reply to a request with a request id is kept this long for repeats.
  std::chrono::seconds requestReplyLifetime{std::chrono::hours{24}};
  // A sign-in retires the account's oldest live sessions beyond this many
  // (their tokens answer SessionExpired, so a device signs in again), and
  // keeps at most twice as many session rows.
  int32_t maxLiveSessions = 10;
  int32_t maxAnalyticsBatch = protocol::AnalyticsBatch::kMaxEvents;  // events per call
  // Analytics kept per account: the newest this many (older ones are
  // dropped as new ones come), none older than the retention, each event at
  // most this many bytes as stored.
  int32_t maxAnalyticsEvents = 10'000;
  std::chrono::seconds analyticsRetention{std::chrono::hours{24 * 90}};
  int32_t maxAnalyticsEventBytes = 1024;
  // Exports being written at once (each holds a worker while its client
  // reads it); more are answered ServerBusy.
  int32_t maxConcurrentExports = 4;
  LimitSettings limits;
  std::string wordSheetPath;        // display-name word sheet (assets/FilteringSheet.csv)
};

}  // namespace chroma::server

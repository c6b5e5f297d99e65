// The eleven server-side scripts. Each one runs in one write transaction that
// locks the player's account first (or a read one for "Login", and for a
// "NewBestScore" whose score is not better): it reads what it needs, decides,
// and either writes everything and commits or refuses with a log line and
// writes nothing.
//
// Day rules: daily-reward and mission records are stamped with the start of
// the server day (DayStart), so "claimed today" means "stamped at or after
// today's start", and the game's "a whole day since the stamp" test turns
// true exactly when the next server day begins.
#include <algorithm>
#include <numeric>

#include "server/core/Backend.h"
#include "server/core/BackendRun.h"
#include "server/core/Wallet.h"

namespace chroma::server {

namespace {

using namespace std::chrono;
using protocol::DailyMission;
using protocol::UserDailyRewardData;

constexpr const char* kTimerCoinReward = "TimeRewardCoin";
constexpr const char* kTimerFeverReward = "TimeRewardFever";
// RewardCoin sums the last hour's ledger under this exact text, so the payout must be booked with
// the same constant or the hourly cap would not see it.
constexpr const char* kReasonRewardCoin = "RewardCoin";
constexpr const char* kReasonRewardCoinAd = "RewardCoin AD";
// Names two different things: the reward table in the title data and each player's progress
// record.
constexpr const char* kDailyRewardKey = "DailyReward";
constexpr size_t kMissionKinds = 5;  // PlayCount .. DailyCheck; All is MissionAll
constexpr int32_t kMissionDailyCheck = 4;
// One past the per-mission slots: valid as a request index and as an index into the rewards, but
// never into MissionClear, which has slots 0 to 4.
constexpr int32_t kMissionAll = 5;

// A refusal is a successful Result that holds a refused reply, unlike an Error, which means the
// script gave no reply. T is deduced from the optional value; a refusal without one has to name
// it, as in Refuse<R>(...).
template <class T>
Result<ScriptReply<T>> Refuse(std::string why, std::optional<T> value = std::nullopt) {
  return ScriptReply<T>::Refuse(std::move(why), std::move(value));
}

template <class T>
Result<ScriptReply<T>> Ok(T value) {
  return ScriptReply<T>::Ok(std::move(value));
}

}  // namespace

// A missing table and an unreadable one both come back empty, which DailyReward answers with a
// refusal; only the unreadable one is logged.
std::vector<protocol::DailyRewardData> Backend::DailyTable(store::Transaction& tx) {
  auto text = tx.FindTitleData(kDailyRewardKey);
  if (!text) return {};
  auto table = protocol::Parse<std::vector<protocol::DailyRewardData>>(*text);
  if (!table) {
    spdlog::error("title data DailyReward is not a reward table: {}", table.error());
    return {};
  }
  auto rows = std::move(table).value();
  // The stable sort keeps rows with the same Day in their published order, so a search from the
  // front finds the first one published.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Day < b.Day; });
  return rows;
}

// Reads without writing. A player with no record, or an unreadable one, gets the earliest time and
// all days open, which counts as not claimed today.
UserDailyRewardData Backend::DailyProgress(store::Transaction& tx, const std::string& accountId, size_t days) {
  UserDailyRewardData progress;
  progress.Time = protocol::EarliestDateTime();
  if (auto record = tx.FindPlayerData(accountId, kDailyRewardKey)) {
    auto parsed = protocol::Parse<UserDailyRewardData>(record->Value);
    if (parsed) {
      progress = std::move(parsed).value();
    } else {
      spdlog::error("player {}: DailyReward record unreadable ({}); starting over", accountId, parsed.error());
    }
  }
  // Grows the list to the table's length, with at least 6 slots, but never shortens it: 7 stored
  // days and a table of 3 leave 7. Days added are open.
  size_t size = std::max<size_t>(days, 6);
  progress.Day.resize(std::max(progress.Day.size(), size), 0);
  // AD must be as long as Day, because DailyReward uses an index found in Day on both.
  progress.AD.resize(progress.Day.size(), 0);
  return progress;
}

// Returns today's stored record or a blank one stamped with today's start. It saves nothing; the
// caller has to call SetDailyMission to keep it.
DailyMission Backend::TodaysMission(store::Transaction& tx, const std::string& accountId, DateTime now) {
  DateTime today = DayStart(now);
  auto stored = tx.FindDailyMission(accountId);
  if (stored && stored->Time >= today) {
    // Callers index slots 0 to 4 directly, so a stored list of another length is brought to five
    // first.
    stored->MissionClear.resize(kMissionKinds, 0);
    return *stored;
  }
  return DailyMission{today, std::vector<int32_t>(kMissionKinds, 0), false};
}

// What the client shows and checks before it asks: the same settings the
// scripts below apply, so a changed setting changes both at once.
namespace {
protocol::GameRules RulesOf(const ScriptSettings& s) {
  protocol::GameRules r;
  r.RevivePrice = s.revivePrice;
  r.FeverTicketPrice = s.feverTicketPrice;
  r.RewardCoinAdBonus = s.rewardCoinAdBonus;
  r.RewardCoinMaxPerHour = s.rewardCoinMaxPerHour;
  r.TimeRewardCoin = s.timeRewardCoinAmount;
  r.TimeRewardCoinInterval = static_cast<int32_t>(s.timeRewardCoinInterval.count());
  r.TimeRewardFever = s.timeRewardFeverAmount;
  r.TimeRewardFeverInterval = static_cast<int32_t>(s.timeRewardFeverInterval.count());
  r.MissionRewards.assign(s.missionRewards.begin(), s.missionRewards.end());
  return r;
}
}  // namespace

Result<ScriptReply<Backend::LoginParts>> Backend::LoginShared(const Session& s,
                                                              const std::optional<std::string>& version) {
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<ScriptReply<LoginParts>> {
    LoginParts parts;
    protocol::LoginData& d = parts.player;
    d.Time = clock_.Now();
    auto best = tx.FindStatistic(s.accountId, kScoreStatistic);
    d.Score = best ? best->value : 0;
    d.Rank = RankOrStore(tx, s.accountId);
    d.CoinTime = tx.FindTimer(s.accountId, kTimerCoinReward).value_or(protocol::EarliestDateTime());
    d.FeverTime = tx.FindTimer(s.accountId, kTimerFeverReward).value_or(protocol::EarliestDateTime());
    d.FeverTicket = BalanceOf(tx, s.accountId, kFeverTickets);
    parts.catalogVersion = version.value_or(CatalogVersionOnSale(tx));
    parts.catalog = Catalog(tx, parts.catalogVersion);
    parts.top = TopOrStore(tx);
    d.Inventory = tx.Inventory(s.accountId);
    d.DailyMission = tx.FindDailyMission(s.accountId);
    d.Rules = RulesOf(settings().scripts);
    return Ok(std::move(parts));
  });
}

Result<ScriptReply<protocol::LoginData>> Backend::Login(const Session& s, const std::optional<std::string>& version) {
  auto parts = LoginShared(s, version);
  if (!parts) return parts.error();
  // Only the player part is moved out, so the catalog and top pointers read below are still valid.
  // The reply's value needs no check, as LoginShared never refuses.
  protocol::LoginData d = std::move(parts.value().value->player);
  d.Catalog = *parts.value().value->catalog;
  d.Leaderboard = *parts.value().value->top;
  return Ok(std::move(d));
}

Result<ScriptReply<protocol::RankData>> Backend::NewBestScore(const Session& s, int32_t score,
                                                              const std::optional<RunClaim>& run) {
  auto parts = NewBestScoreShared(s, score, run);
  if (!parts) return parts.error();
  ScriptReply<protocol::RankData> out;
  out.logs = std::move(parts.value().logs);
  if (auto& p = parts.value().value) {
    out.value = std::move(p->reply);
    out.value->leaderboard = *p->top;
  }
  return out;
}

Backend::BestScoreParts Backend::BestScoreReply(store::Transaction& tx, const std::string& accountId,
                                                const std::optional<rank::RankEntry>& entry) {
  BestScoreParts parts;
  // The position and the count of top changes in one read of the index.
  std::optional<rank::RankIndex::Standing> standing;
  try {
    standing = Ranks(tx).StandingOf(accountId, entry ? &*entry : nullptr);
  } catch (const rank::RankError& e) {
    NoteRankFailure(e);
  }
  parts.top = TopOrStore(tx, standing ? std::optional(standing->topChanges) : std::nullopt);
  if (!entry) {
    auto best = tx.FindStatistic(accountId, kScoreStatistic);
    parts.reply.score = best ? best->value : 0;
    auto stored = standing ? standing->position : tx.Position(accountId, kScoreStatistic);
    parts.reply.rank = stored ? *stored : -1;
    return parts;
  }
  // The board with the new best: the position it takes, and the top list
  // with it moved in (the index may not hold it yet, or hold it already).
  int32_t position = standing ? standing->position.value_or(0)
                              : tx.Position(accountId, kScoreStatistic).value_or(0);
  parts.reply.score = entry->value;
  parts.reply.rank = position;
  const int32_t size = settings().scripts.leaderboardSize;
  const auto& shared = *parts.top;
  auto held = std::find_if(shared.begin(), shared.end(), [&](const auto& e) { return e.AccountId == accountId; });
  // Outside the list and not entering it, or in it where it is already: the
  // shared list is the reply's.
  if (held == shared.end() ? position >= size || position > static_cast<int32_t>(shared.size())
                           : held - shared.begin() == position && held->StatValue == entry->value)
    return parts;
  std::vector<protocol::LeaderboardEntry> top;
  top.reserve(shared.size() + 1);
  for (const auto& e : shared)
    if (e.AccountId != accountId) top.push_back(e);
  if (position < size && position <= static_cast<int32_t>(top.size())) {
    auto self = Entries(tx, {*entry}, position);
    top.insert(top.begin() + position, std::move(self.front()));
    if (static_cast<int32_t>(top.size()) > size) top.pop_back();
  }
  for (size_t i = 0; i < top.size(); ++i) top[i].Position = static_cast<int32_t>(i);
  parts.top = std::make_shared<const std::vector<protocol::LeaderboardEntry>>(std::move(top));
  parts.sharedTop = false;
  return parts;
}

// A score that is not better, the common call, is answered from a read
// transaction: the writer is taken only to keep a new best or a run's
// claim. The rank index is asked outside the writer: the new best reaches
// it once committed (ChangeRanksOnCommit), and the reply is read after the
// commit, so the writer never waits on a call to the index's server.
Result<ScriptReply<Backend::BestScoreParts>> Backend::NewBestScoreShared(const Session& s, int32_t score,
                                                                         const std::optional<RunClaim>& run) {
  using R = ScriptReply<BestScoreParts>;
  auto readReply = [&](std::optional<rank::RankEntry> entry, std::optional<std::string> refusal) -> Result<R> {
    return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<R> {
      auto parts = BestScoreReply(tx, s.accountId, entry);
      // The game applies this reply even when refused: it carries the stored best.
      return refusal ? R::Refuse(std::move(*refusal), std::move(parts)) : R::Ok(std::move(parts));
    });
  };
  if (score < 0) return readReply(std::nullopt, "score must not be negative");
  if (score > settings().scripts.maxScore) return readReply(std::nullopt, "score above the allowed maximum");
  if (!run) {
    if (RunsVerified())
      return CountRefusal(s.accountId, "",
                          {ErrorCode::RunRequired, "a score is taken only with the run that made it (\"run\", "
                                                   "\"ticket\" and \"record\")"});
    // Not better than the stored best: nothing to write.
    auto stored = Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<std::optional<R>> {
      auto best = tx.FindStatistic(s.accountId, kScoreStatistic);
      if (!best || score > best->value) return std::optional<R>{};
      return std::optional<R>{R::Ok(BestScoreReply(tx, s.accountId, std::nullopt))};
    });
    if (!stored) return stored.error();
    if (stored.value()) return std::move(*stored.value());
  }
  // What the write kept: a new best's entry, or none (the run's claim only,
  // or a best that another call raised meanwhile).
  auto written = RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<std::optional<rank::RankEntry>> {
    auto now = clock_.Now();
    std::optional<std::string> runId;
    if (run) {
      auto checked = CheckRun(tx, s, *run, now);
      if (!checked) return checked.error();
      store::RunRow row = std::move(checked).value();
      if (row.scoreClaimed)
        return CountRefusal(s.accountId, row.id, {ErrorCode::RunTicketUsed, "this run's score was already sent"});
      if (row.plays == 0)
        return RefuseClaim(tx, std::move(row),
                           {ErrorCode::RunRecordMismatch, "the record's run did not reach its result: it has no score"});
      if (score != row.score) {
        std::string why = "the run's record replays to a score of " + std::to_string(row.score) + ", not " +
                          std::to_string(score);
        return RefuseClaim(tx, std::move(row), {ErrorCode::RunRecordMismatch, why});
      }
      row.scoreClaimed = true;
      tx.UpdateRun(row);
      runId = row.id;
    }
    auto best = tx.FindStatistic(s.accountId, kScoreStatistic);
    if (best && score <= best->value) {
      if (run) tx.Commit();
      return std::optional<rank::RankEntry>{};
    }
    int64_t seq = tx.SetStatistic(store::StatisticRow{s.accountId, kScoreStatistic, score, now, runId});
    rank::RankEntry entry{s.accountId, score, seq};
    // A shared index takes the change from the store's outbox, written with
    // the score, so a change the index missed is not lost (KeepRanks).
    if (ranks_->Shared()) tx.AppendRankChange(store::RankChangeRow{0, s.accountId, score, seq, false, now});
    ChangeRanksOnCommit(tx, {entry, false});
    tx.Commit();
    return std::optional<rank::RankEntry>{entry};
  });
  if (!written) return written.error();
  return readReply(written.value(), std::nullopt);
}

// A refused payout over the hourly cap is a cheat or a fault of ours; both
// are for an operator to see: a log line, the process's count, and an
// analytics event "RewardCoinOverCap" with the account, kept with the others.
void Backend::CountCoinsOverCap(store::Transaction& tx, const std::string& accountId, int32_t coin, int64_t paid,
                                DateTime now) {
  // Counted once the event is committed: a transaction run again counts once.
  tx.AfterCommit([this, accountId, coin, paid] {
    uint64_t count = ++coinsOverCap_;
    spdlog::warn("RewardCoin over the hourly cap: account {} asked for {} coins, {} paid in the last hour, cap {} "
                 "({} refusals since start)",
                 accountId, coin, paid, settings().scripts.rewardCoinMaxPerHour, count);
  });
  protocol::AnalyticsEvent event;
  event.Name = "RewardCoinOverCap";
  event.Time = now;
  event.Params = {{"coin", std::to_string(coin)},
                  {"paidLastHour", std::to_string(paid)},
                  {"cap", std::to_string(settings().scripts.rewardCoinMaxPerHour)}};
  StoreAnalytics(tx, accountId, {event}, now);
}

Result<ScriptReply<int32_t>> Backend::RewardCoin(const Session& s, int32_t coin, bool ad,
                                                const std::optional<RunClaim>& run,
                                                const std::optional<std::string>& adView) {
  const auto& cfg = settings().scripts;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<int32_t>> {
    int32_t balance = BalanceOf(tx, s.accountId, kCoins);
    if (coin < 0) return Refuse("coin must not be negative", std::optional(balance));
    if (coin > cfg.rewardCoinMaxPerCall) return Refuse("coin above the per-call limit", std::optional(balance));
    auto now = clock_.Now();
    if (ad)
      if (auto refused = TakeAdView(tx, s, adView, protocol::AdPlacement::ResultBonus, kReasonRewardCoinAd, now))
        return *refused;
    std::optional<store::RunRow> paid;
    if (run) {
      auto checked = CheckRun(tx, s, *run, now);
      if (!checked) return checked.error();
      store::RunRow row = std::move(checked).value();
      if (row.coinsPaid)
        return CountRefusal(s.accountId, row.id, {ErrorCode::RunTicketUsed, "this run's coins were already paid"});
      if (row.plays == 0)
        return RefuseClaim(tx, std::move(row),
                           {ErrorCode::RunRecordMismatch, "the record's run did not reach its result: it pays nothing"});
      if (coin != row.coins) {
        std::string why = "the run's record replays to " + std::to_string(row.coins) + " coins, not " +
                          std::to_string(coin);
        return RefuseClaim(tx, std::move(row), {ErrorCode::RunRecordMismatch, why});
      }
      paid = std::move(row);
    } else if (RunsVerified() && coin > 0) {
      // The ad variant's bonus alone needs no run; its run coins do.
      return CountRefusal(s.accountId, "",
                          {ErrorCode::RunRequired, "run coins are paid only with the run that took them (\"run\", "
                                                   "\"ticket\" and \"record\")"});
    }
    if (!ad) {
      // A plain payout is the coins of a run the game has already shown:
      // no interval between runs, only a cap no person can reach.
      int64_t paidLastHour = tx.LedgerSumSince(s.accountId, kCoins, kReasonRewardCoin, now - hours(1));
      if (paidLastHour + coin > cfg.rewardCoinMaxPerHour) {
        CountCoinsOverCap(tx, s.accountId, coin, paidLastHour, now);
        tx.Commit();
        return Refuse("coin rewards above the hourly limit", std::optional(balance));
      }
    }
    int64_t amount = ad ? int64_t{coin} + cfg.rewardCoinAdBonus : coin;
    std::optional<std::string> runId = paid ? std::optional(paid->id) : std::nullopt;
    auto after =
        ApplyDelta(tx, s.accountId, kCoins, amount, ad ? kReasonRewardCoinAd : kReasonRewardCoin, now, runId);
    if (!after) return Refuse(after.error().message, std::optional(balance));
    if (paid) {
      paid->coinsPaid = true;
      tx.UpdateRun(*paid);
    }
    tx.Commit();
    return Ok(after.value());
  });
}

Result<ScriptReply<int32_t>> Backend::StartFever(const Session& s) {
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<int32_t>> {
    int32_t tickets = BalanceOf(tx, s.accountId, kFeverTickets);
    if (tickets < 1) return Refuse("no fever ticket", std::optional(tickets));
    auto after = ApplyDelta(tx, s.accountId, kFeverTickets, -1, "StartFever", clock_.Now());
    if (!after) return Refuse(after.error().message, std::optional(tickets));
    tx.Commit();
    return Ok(after.value());
  });
}

Result<ScriptReply<int32_t>> Backend::CoinRevive(const Session& s) {
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<int32_t>> {
    int32_t balance = BalanceOf(tx, s.accountId, kCoins);
    auto after = ApplyDelta(tx, s.accountId, kCoins, -settings().scripts.revivePrice, "CoinRevive", clock_.Now());
    // The game applies the number either way: it is the balance as it stands.
    if (!after) return Refuse("not enough coins for a revive", std::optional(balance));
    tx.Commit();
    return Ok(after.value());
  });
}

Result<ScriptReply<protocol::ResponsePurchaseFeverTicket>> Backend::PurchaseFeverTicket(const Session& s) {
  using R = protocol::ResponsePurchaseFeverTicket;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<R>> {
    auto now = clock_.Now();
    R current{BalanceOf(tx, s.accountId, kFeverTickets), BalanceOf(tx, s.accountId, kCoins)};
    auto coins = ApplyDelta(tx, s.accountId, kCoins, -settings().scripts.feverTicketPrice, "PurchaseFeverTicket", now);
    if (!coins) return Refuse("not enough coins for a fever ticket", std::optional(current));
    auto tickets = ApplyDelta(tx, s.accountId, kFeverTickets, 1, "PurchaseFeverTicket", now);
    if (!tickets) return Refuse(tickets.error().message, std::optional(current));
    tx.Commit();
    return Ok(R{tickets.value(), coins.value()});
  });
}

Result<ScriptReply<protocol::ResponseCoinReward>> Backend::TimeRewardCoin(const Session& s,
                                                                          const std::optional<std::string>& adView) {
  using R = protocol::ResponseCoinReward;
  const auto& cfg = settings().scripts;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<R>> {
    auto now = clock_.Now();
    if (auto refused = TakeAdView(tx, s, adView, protocol::AdPlacement::TimeRewardCoin, kTimerCoinReward, now))
      return *refused;
    auto next = tx.FindTimer(s.accountId, kTimerCoinReward);
    if (next && now < *next)
      return Refuse("the timed coin reward is not ready yet",
                    std::optional(R{0, *next, BalanceOf(tx, s.accountId, kCoins)}));
    auto after = ApplyDelta(tx, s.accountId, kCoins, cfg.timeRewardCoinAmount, "TimeRewardCoin", now);
    if (!after) return Refuse<R>(after.error().message);
    auto nextTime = now + duration_cast<milliseconds>(cfg.timeRewardCoinInterval);
    tx.SetTimer(s.accountId, kTimerCoinReward, nextTime);
    tx.Commit();
    return Ok(R{cfg.timeRewardCoinAmount, nextTime, after.value()});
  });
}

Result<ScriptReply<protocol::ResponseFeverReward>> Backend::TimeRewardFever(const Session& s,
                                                                            const std::optional<std::string>& adView) {
  using R = protocol::ResponseFeverReward;
  const auto& cfg = settings().scripts;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<R>> {
    auto now = clock_.Now();
    if (auto refused = TakeAdView(tx, s, adView, protocol::AdPlacement::TimeRewardFever, kTimerFeverReward, now))
      return *refused;
    auto next = tx.FindTimer(s.accountId, kTimerFeverReward);
    if (next && now < *next)
      return Refuse("the timed fever ticket is not ready yet",
                    std::optional(R{*next, BalanceOf(tx, s.accountId, kFeverTickets)}));
    auto after = ApplyDelta(tx, s.accountId, kFeverTickets, cfg.timeRewardFeverAmount, "TimeRewardFever", now);
    if (!after) return Refuse<R>(after.error().message);
    auto nextTime = now + duration_cast<milliseconds>(cfg.timeRewardFeverInterval);
    tx.SetTimer(s.accountId, kTimerFeverReward, nextTime);
    tx.Commit();
    return Ok(R{nextTime, after.value()});
  });
}

Result<ScriptReply<protocol::ResponeDailyReward>> Backend::DailyReward(const Session& s, bool ad,
                                                                      const std::optional<std::string>& adView) {
  using R = protocol::ResponeDailyReward;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<R>> {
    auto now = clock_.Now();
    if (ad)
      if (auto refused = TakeAdView(tx, s, adView, protocol::AdPlacement::DailyReward, kDailyRewardKey, now))
        return *refused;
    auto table = DailyTable(tx);
    if (table.empty()) return Refuse<R>("no daily reward table is published");
    DateTime today = DayStart(now);
    auto progress = DailyProgress(tx, s.accountId, table.size());
    bool claimedToday = progress.Time >= today;
    auto rewardOf = [&](int32_t day) -> const protocol::DailyRewardData* {
      for (const auto& row : table)
        if (row.Day == day) return &row;
      return nullptr;
    };
    int32_t coinAfter = 0;
    if (!ad) {
      if (claimedToday) return Refuse<R>("today's reward is already claimed");
      auto firstOpen = [&] {
        auto it = std::find(progress.Day.begin(), progress.Day.end(), 0);
        return it == progress.Day.end() ? -1 : static_cast<int32_t>(it - progress.Day.begin());
      };
      int32_t day = firstOpen();
      // The cycle is complete, or the table has no row for the next open day: start again at day 0.
      if (day < 0 || !rewardOf(day)) {
        std::fill(progress.Day.begin(), progress.Day.end(), 0);
        std::fill(progress.AD.begin(), progress.AD.end(), 0);
        day = firstOpen();
      }
      const auto* reward = rewardOf(day);
      if (!reward) return Refuse<R>("the daily reward table has no row for day " + std::to_string(day));
      if (reward->Value > 0) {
        auto after = ApplyDelta(tx, s.accountId, kCoins, reward->Value, "DailyReward day " + std::to_string(day), now);
        if (!after) return Refuse<R>(after.error().message);
        coinAfter = after.value();
      }
      progress.Day[static_cast<size_t>(day)] = 1;
      progress.Time = today;
    } else {
      if (!claimedToday) return Refuse<R>("claim today's reward before its bonus");
      auto last = std::find(progress.Day.rbegin(), progress.Day.rend(), 1);
      if (last == progress.Day.rend()) return Refuse<R>("no claimed day to add a bonus to");
      auto day = static_cast<int32_t>(progress.Day.rend() - last - 1);
      if (progress.AD[static_cast<size_t>(day)] != 0) return Refuse<R>("today's bonus is already claimed");
      const auto* reward = rewardOf(day);
      if (!reward) return Refuse<R>("the daily reward table has no row for day " + std::to_string(day));
      if (reward->Value2 > 0) {
        std::string why = "DailyReward bonus day " + std::to_string(day);
        if (reward->Type == "FeverTicket") {
          auto after = ApplyDelta(tx, s.accountId, kFeverTickets, reward->Value2, why, now);
          if (!after) return Refuse<R>(after.error().message);
        } else {
          auto after = ApplyDelta(tx, s.accountId, kCoins, reward->Value2, why, now);
          if (!after) return Refuse<R>(after.error().message);
          coinAfter = after.value();
        }
      }
      progress.AD[static_cast<size_t>(day)] = 1;
    }
    tx.SetPlayerData(s.accountId, kDailyRewardKey, protocol::ToJson(progress), now);
    R reply{coinAfter, ad, BalanceOf(tx, s.accountId, kFeverTickets), progress.Day, progress.AD, progress.Time};
    tx.Commit();
    return Ok(std::move(reply));
  });
}

Result<ScriptReply<protocol::ResponseDailyMissionClear>> Backend::DailyMissionClear(
    const Session& s, int32_t index, const std::optional<std::string>& adView) {
  using R = protocol::ResponseDailyMissionClear;
  const auto& rewards = settings().scripts.missionRewards;
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<R>> {
    if (index < 0 || index > kMissionAll) return Refuse<R>("unknown mission kind " + std::to_string(index));
    auto now = clock_.Now();
    DateTime today = DayStart(now);
    // The ad mission counts every rewarded ad watched to its end today,
    // wherever it was shown: one already seen today claims it without a
    // view of its own; otherwise the claim brings the mission's own view.
    if (index == protocol::kAdMissionIndex && (adView || !WatchedAnAdSince(tx, s.accountId, today)))
      if (auto refused = TakeAdView(tx, s, adView, protocol::AdPlacement::DailyMission, "DailyMissionClear", now))
        return *refused;
    auto mission = TodaysMission(tx, s.accountId, now);
    if (index == kMissionAll) {
      if (mission.MissionAll) return Refuse<R>("this mission is already claimed today");
      if (std::accumulate(mission.MissionClear.begin(), mission.MissionClear.end(), 0) < 5)
        return Refuse<R>("claim the other five missions first");
      mission.MissionAll = true;
    } else {
      auto& slot = mission.MissionClear[static_cast<size_t>(index)];
      if (slot != 0) return Refuse<R>("this mission is already claimed today");
      if (RunsVerified() && index < static_cast<int32_t>(settings().scripts.missionTargets.size())) {
        // Counted from today's replayed runs, not from the game's counters.
        auto day = tx.FindRunDay(s.accountId);
        int32_t done = 0;
        if (day && day->day >= today) done = index == 0 ? day->plays : index == 1 ? day->score : day->fevers;
        int32_t target = settings().scripts.missionTargets[static_cast<size_t>(index)];
        if (done < target)
          return Refuse<R>("today's checked runs count " + std::to_string(done) + " of " + std::to_string(target) +
                           " for this mission");
      }
      if (index == kMissionDailyCheck && DailyProgress(tx, s.accountId, 0).Time < today)
        return Refuse<R>("claim today's daily reward first");
      slot = 1;
    }
    int32_t reward = rewards[static_cast<size_t>(index)];
    auto after = ApplyDelta(tx, s.accountId, kCoins, reward, "DailyMissionClear " + std::to_string(index), now);
    if (!after) return Refuse<R>(after.error().message);
    tx.SetDailyMission(s.accountId, mission);
    tx.Commit();
    return Ok(R{reward, after.value(), mission});
  });
}

Result<ScriptReply<protocol::DailyMission>> Backend::DailyMissionReset(const Session& s) {
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<DailyMission>> {
    auto now = clock_.Now();
    auto stored = tx.FindDailyMission(s.accountId);
    // Today's record stays as it is: resetting it would let claimed missions
    // be claimed again.
    if (stored && stored->Time >= DayStart(now)) return Ok(*stored);
    // Nothing is stored for today at this point, so this yields the blank record, which is then
    // saved.
    auto fresh = TodaysMission(tx, s.accountId, now);
    tx.SetDailyMission(s.accountId, fresh);
    tx.Commit();
    return Ok(std::move(fresh));
  });
}

}  // namespace chroma::server

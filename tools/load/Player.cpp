/*
 * Plays a weighted random mix of game actions against the server and checks the replies against a
 * local model. Live signs in, logs in, then awaits one action at a time, so connection_, token_
 * and model_ need no locking between actions. Actions send through Script or Call, which resends
 * and renews the session, and work out the expected balance from model_ before they look at the
 * reply. A matching reply moves the balances; any other goes to Mismatch and leaves them alone.
 * SignIn must come first because it supplies the token, the opening balances and the daily table,
 * and Login then adds the catalog and claim times.
 */
#include "Player.h"

// GCC 12 misreads Asio's recycling allocator for coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/steady_timer.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>

#include "protocol/Contract.h"

namespace chroma::load {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSignIn = "/v1/auth/custom-id";
constexpr const char* kScripts = "/v1/scripts/run";
constexpr const char* kPurchase = "/v1/catalog/purchase";
constexpr const char* kHouseAdWatched = "/v1/ads/house/watched";
constexpr const char* kLeaderboard = "/v1/leaderboard";
constexpr const char* kAround = "/v1/leaderboard/around-player";
constexpr const char* kDisplayName = "/v1/account/display-name";
constexpr const char* kAnalytics = "/v1/analytics/events";

constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kLetters = "abcdefghkmnprstuvwxyz";  // names of no word

// A script reply's envelope: the result, or none when the reply is not one.
struct Envelope {
  json result;
  bool refused = false;
};
// Parsing runs with exceptions off, so broken JSON is simply not an object and gives none. A
// script that logged anything counts as refused, even with status 200: "logs":[] is accepted,
// "logs":["x"] is refused.
std::optional<Envelope> ReadEnvelope(const std::string& body) {
  auto parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("result") || !parsed.contains("logs") || !parsed["logs"].is_array())
    return std::nullopt;
  return Envelope{parsed["result"], !parsed["logs"].empty()};
}

// 0 stands for a body without an integer code, so callers can compare with a code without checking
// the body first.
int ErrorCode(const std::string& body) {
  auto parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("code") || !parsed["code"].is_number_integer()) return 0;
  return parsed["code"].get<int>();
}

// The value goes back to text because protocol::Parse takes text; a script's result thus passes
// the same reader as a whole reply.
template <class T>
std::optional<T> Record(const json& value) {
  auto r = protocol::Parse<T>(value.dump());
  if (!r) return std::nullopt;
  return std::move(r).value();
}

// The type test comes first, so null, "5" or 5.0 is just unequal to 5 and get is not reached on
// them.
bool Is(const json& v, int64_t expected) { return v.is_number_integer() && v.get<int64_t>() == expected; }

}  // namespace

// options and stats are kept by reference and must outlive the player. The seed fixes the sequence
// of random numbers, though replies and timing still decide which of them are drawn.
Player::Player(int index, std::string customId, asio::any_io_executor executor, Target target, std::string source,
               const PlayerOptions& options, Stats& stats, uint64_t seed)
    : index_(index),
      customId_(std::move(customId)),
      executor_(executor),
      connection_(executor, std::move(target), std::move(source)),
      options_(options),
      stats_(stats),
      rng_(seed) {}

// accountId_ is still empty when the first sign-in is what failed, so the index is what identifies
// the player then.
void Player::Mismatch(const std::string& call, const std::string& what) {
  stats_.Mismatch("player " + std::to_string(index_) + " (" + accountId_ + ") " + call + ": " + what);
}

// Each draw keeps its low four bits, a value from 0 to 15 that picks one hex digit. The ids take
// their numbers from the same seeded generator as the player's choices.
std::string Player::NewRequestId() {
  std::string id(32, '0');
  for (auto& c : id) c = kHex[rng_() & 15];
  return id;
}

asio::awaitable<void> Player::Sleep(double seconds) {
  if (seconds <= 0) co_return;
  asio::steady_timer timer(executor_);
  // Scaling before the cast keeps fractions of a second: 0.35 becomes 350000 microseconds.
  timer.expires_after(std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)));
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Sends a call as the game does: a change carries a fresh request id and is
// sent again with the same id after no answer or a 5xx; a 1004 renews the
// session and sends it once more.
asio::awaitable<Player::Reply> Player::Call(const std::string& name, const std::string& path, const std::string& body,
                                            bool change) {
  // Made once, outside the loop, so that every attempt carries the same id. For a call that
  // changes nothing it stays empty and Post leaves the header out.
  std::string requestId = change ? NewRequestId() : std::string();
  auto start = Clock::now();
  bool renewed = false;
  for (int attempt = 0;; ++attempt) {
    auto tryStart = Clock::now();
    auto r = co_await connection_.Post(path, body, token_, requestId, options_.callTimeout);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - tryStart);
    stats_.Tried(took);
    // renewed allows one renewal per call, and the sign-in path is excluded because SignIn itself
    // comes through here and would recurse. After a renewal the next pass sends the new token_ at
    // once, with no pause. If the renewal fails, the 401 falls through and is returned as the
    // final reply.
    if (r.answered && r.status == 401 && !renewed && path != kSignIn && ErrorCode(r.body) == 1004) {
      renewed = true;
      if (co_await SignIn()) continue;
    }
    // Anything below 500, a refusal such as 429 included, is final; the caller judges it.
    if (r.answered && r.status < 500) {
      stats_.Answered(name, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - tryStart), r.status);
      if (change && r.status == 200) stats_.Acknowledged();
      co_return Reply{true, r.status, std::move(r.body)};
    }
    // Retry-After only decides which tally the attempt goes to; the pause below is the same either
    // way.
    if (r.answered && r.status == 503 && r.retryAfter > 0) {
      stats_.Unavailable(name, took);
    } else {
      stats_.Retried(r.answered);
    }
    // The time is tested before the pause. With the default 3.5 seconds and attempts that fail at
    // once, tries go out at 0, 0.5, 1.5 and 3.5 seconds and the fourth is the last. An attempt
    // that used up the 15-second timeout is not repeated.
    double waited = std::chrono::duration<double>(Clock::now() - start).count();
    if (waited >= options_.retryForSeconds) break;
    co_await Sleep(attempt == 0 ? 0.5 : attempt == 1 ? 1.0 : 2.0);
  }
  stats_.Unanswered(name);
  // Never set back: from here on SignIn and Login stop comparing their figures with the model.
  if (change) uncertain_ = true;
  co_return Reply{};
}

// The body is joined as text, so parameters must already be valid JSON and the name must need no
// escaping.
asio::awaitable<Player::Reply> Player::Script(const std::string& name, const std::string& parameters, bool change) {
  std::string body = "{\"FunctionName\":\"" + name + "\",\"FunctionParameter\":" + parameters + "}";
  co_return co_await Call(name, kScripts, body, change);
}

// Runs at the start, from Call when a session has ended, and from FinalCheck. The first success
// fills the model from the server's balances; later ones compare the two instead of overwriting,
// so a drift is reported and not hidden.
asio::awaitable<bool> Player::SignIn() {
  json req = {{"CustomId", customId_}, {"CreateAccount", true}, {"CountryCode", "KR"}};
  // Cleared first so that the request goes out without an Authorization header. After a failure it
  // stays empty.
  token_.clear();
  auto r = co_await Call("SignIn", kSignIn, req.dump(), false);
  if (!r.answered) co_return false;
  auto result = protocol::Parse<protocol::SignInResult>(r.body);
  if (r.status != 200 || !result) {
    Mismatch("SignIn", "status " + std::to_string(r.status) + " " + r.body.substr(0, 200));
    co_return false;
  }
  const auto& s = result.value();
  token_ = s.SessionToken;
  // A currency missing from the payload counts as 0.
  auto balance = [&](const char* code) -> int64_t {
    auto it = s.InfoPayload.VirtualCurrency.find(code);
    return it == s.InfoPayload.VirtualCurrency.end() ? 0 : it->second;
  };
  if (accountId_.empty()) {
    accountId_ = s.AccountId;
    model_.coins = balance("CO");
    model_.tickets = balance("FT");
    // The model starts with no items and a best score of 0, which holds only for an account
    // created by this call.
    if (!s.NewlyCreated) Mismatch("SignIn", "a fresh device id signed in to an existing account");
    auto table = s.InfoPayload.TitleData.find("DailyReward");
    if (table != s.InfoPayload.TitleData.end()) {
      // The table is JSON text inside the title data. If it is missing or unreadable, dailyTable_
      // stays empty and ClaimDaily does nothing.
      if (auto rows = protocol::Parse<std::vector<protocol::DailyRewardData>>(table->second)) dailyTable_ = rows.value();
    }
  } else {
    if (s.AccountId != accountId_) Mismatch("SignIn", "the device id now signs in to " + s.AccountId);
    if (!uncertain_ && (balance("CO") != model_.coins || balance("FT") != model_.tickets))
      Mismatch("SignIn", "balances " + std::to_string(balance("CO")) + "/" + std::to_string(balance("FT")) +
                             ", model " + std::to_string(model_.coins) + "/" + std::to_string(model_.tickets));
  }
  co_return true;
}

// Compares tickets and best score, then takes over what later actions depend on: the claim times,
// the catalog and the ad bonus. It is sent as a call that changes nothing, so a missing answer
// does not make the player uncertain.
asio::awaitable<void> Player::Login() {
  auto r = co_await Script("Login", "{\"version\":\"1.00\"}", false);
  if (!r.answered) co_return;
  auto env = ReadEnvelope(r.body);
  auto data = env ? Record<protocol::LoginData>(env->result) : std::nullopt;
  if (r.status != 200 || !data) {
    Mismatch("Login", "status " + std::to_string(r.status) + " " + r.body.substr(0, 200));
    co_return;
  }
  if (!uncertain_ && (data->FeverTicket != model_.tickets || data->Score != model_.best))
    Mismatch("Login", "tickets " + std::to_string(data->FeverTicket) + " best " + std::to_string(data->Score) +
                          ", model " + std::to_string(model_.tickets) + " " + std::to_string(model_.best));
  // A reply without rules keeps the bonus learned earlier.
  if (data->Rules) adBonus_ = data->Rules->RewardCoinAdBonus;
  model_.coinTime = data->CoinTime;
  model_.feverTime = data->FeverTime;
  catalog_ = data->Catalog;
  if (!data->DailyMission) {
    auto reset = co_await Script("DailyMissionReset", "{}");
    if (reset.answered && reset.status != 200) Mismatch("DailyMissionReset", "status " + std::to_string(reset.status));
  }
}

asio::awaitable<void> Player::Live(Clock::time_point deadline) {
  if (!co_await SignIn()) co_return;
  co_await Login();
  while (Clock::now() < deadline) {
    // The factor averages 1, so the mean pause is thinkSeconds: a setting of 1.0 gives between 0.5
    // and 1.5 seconds.
    co_await Sleep(options_.thinkSeconds * Uniform(0.5, 1.5));
    // The pause may have run past the deadline, so it is tested again before anything new starts.
    if (Clock::now() >= deadline) break;
    // The limits are cumulative, so an action's share is the gap to the limit before it. A pick of
    // 70 fails the test for 65 and passes the one for 73, which makes BuyItem 8 in 100. A new
    // action needs its gap taken from a neighbour.
    double pick = Uniform(0, 100);
    if (pick < 50) co_await PlayRun(deadline);
    else if (pick < 60) co_await ClaimDaily();
    else if (pick < 65) co_await ClaimTimedRewards();
    else if (pick < 73) co_await BuyItem();
    else if (pick < 78) co_await BuyTicket();
    else if (pick < 90) co_await LookAtLeaderboard();
    else if (pick < 93) co_await ChangeName();
    else if (pick < 97) co_await SendAnalytics();
    else co_await Login();
  }
  connection_.Close();
}

// One run by the run rules: a correct step scores one and collects the
// tile's coin (one tile in ten, never tiles 99, 199, ...; one coin each
// without the ad-free entitlement); thirty correct steps on plain tiles
// start a five-second fever in which every tile is right, and the four
// tiles after it stay fever tiles; a fever ticket used before the run gives
// ten seconds of fever. The first death may be continued for coins or an
// ad; the second ends the run.
asio::awaitable<void> Player::PlayRun(Clock::time_point deadline) {
  const double pace = options_.secondsPerStep;
  // Fever is counted in steps, not time: at 0.35 seconds per step, five seconds are 14 steps and a
  // ticket's ten seconds are 28. At least one step is kept for a very slow pace.
  const int feverSteps = std::max(1, static_cast<int>(5.0 / pace));
  int feverLeft = 0;
  if (model_.tickets > 0 && Chance(0.25)) {
    auto r = co_await Script("StartFever", "{}");
    if (!r.answered) co_return;
    auto env = ReadEnvelope(r.body);
    // The script answers with the tickets left, so the result must be one less than the model
    // holds.
    if (r.status != 200 || !env || env->refused || !Is(env->result, model_.tickets - 1)) {
      Mismatch("StartFever", r.body.substr(0, 200) + ", model tickets " + std::to_string(model_.tickets));
      co_return;
    }
    model_.tickets -= 1;
    // Missions go from 0 (not met) to 1 (met) to 2 (claimed). Taking the maximum raises 0 to 1 but
    // never reopens a claimed one.
    model_.missions[2] = std::max(model_.missions[2], 1);
    feverLeft = std::max(1, static_cast<int>(10.0 / pace));
  }
  int score = 0, coins = 0, tile = 0, feverScore = 0, grace = 0;
  bool continued = false;
  int stepsSinceSleep = 0;
  for (;;) {
    bool fever = feverLeft > 0 || grace > 0;
    // The risk grows with the score up to a ceiling: 0.02 at the start, 0.12 at 300, and 0.22 from
    // 600 on.
    double missChance = 0.02 + std::min(0.2, score / 3000.0);
    bool correct = fever || !Chance(missChance);
    int index = tile++;
    // One wait covers ten steps, 3.5 seconds at the default pace, so a run needs few timers. The
    // deadline is looked at only here, and leaving drops the score and coins unsent.
    if (++stepsSinceSleep == 10) {
      co_await Sleep(10 * pace);
      stepsSinceSleep = 0;
      if (Clock::now() >= deadline) co_return;  // left through the pause popup: no payout
    }
    if (correct) {
      ++score;
      // index starts at 0, so tile 99 is the hundredth.
      if (index % 100 != 99 && Chance(0.1)) coins += 1;
      // The three states follow one another: fever steps run out, four grace steps follow, and
      // only then do correct steps count towards the next thirty. After a ticket at the default
      // pace that is 28 steps, 4 steps, then 30 plain ones.
      if (feverLeft > 0) {
        if (--feverLeft == 0) grace = 4;
      } else if (grace > 0) {
        --grace;
      } else if (++feverScore >= 30) {
        feverScore = 0;
        feverLeft = feverSteps;
        model_.missions[2] = std::max(model_.missions[2], 1);
      }
      continue;
    }
    // Reached only on a miss; the second miss ends the run whatever the player could pay.
    if (continued) break;
    continued = true;
    feverScore = 0;
    // With enough coins, 40 in 100 pay, 18 watch an ad (0.6 times 0.3) and 42 stop. Without them,
    // 30 watch an ad and 70 stop.
    if (model_.coins >= options_.revivePrice && Chance(0.4)) {
      auto r = co_await Script("CoinRevive", "{}");
      if (!r.answered) co_return;
      auto env = ReadEnvelope(r.body);
      if (r.status != 200 || !env || env->refused || !Is(env->result, model_.coins - options_.revivePrice)) {
        Mismatch("CoinRevive", r.body.substr(0, 200) + ", model coins " + std::to_string(model_.coins));
        co_return;
      }
      model_.coins -= options_.revivePrice;
    } else if (Chance(0.3)) {
      model_.missions[3] = std::max(model_.missions[3], 1);  // a rewarded ad
    } else {
      break;
    }
  }
  model_.missions[0] = std::max(model_.missions[0], 1);
  if (score >= 100) model_.missions[1] = std::max(model_.missions[1], 1);
  // Only a strictly higher score is sent, so a run of 0 never is. The reply must return the same
  // score before the model's best moves.
  if (score > model_.best) {
    auto r = co_await Script("NewBestScore", "{\"score\":" + std::to_string(score) + "}");
    if (!r.answered) co_return;
    auto env = ReadEnvelope(r.body);
    auto rank = env ? Record<protocol::RankData>(env->result) : std::nullopt;
    if (r.status != 200 || !env || env->refused || !rank || rank->score != score) {
      Mismatch("NewBestScore", r.body.substr(0, 200) + ", sent " + std::to_string(score));
      co_return;
    }
    model_.best = score;
  }
  bool ad = Chance(0.15);
  if (ad) model_.missions[3] = std::max(model_.missions[3], 1);
  if (ad || coins > 0) co_await RewardRunCoins(coins, ad);
}

// Returns the id that the reward script later takes as proof of the view. An empty id tells the
// caller to stop without claiming; nothing in the model has changed by then. The placement is
// taken by value, so the coroutine keeps its own copy across its waits.
asio::awaitable<std::string> Player::WatchAd(std::string placement) {
  std::string view;
  json start = {{"placement", placement}};
  auto r = co_await Script("StartAd", start.dump());
  // The hourly cap on views: the player comes back later, as a person would.
  if (!r.answered || r.status == 429) co_return view;
  auto env = ReadEnvelope(r.body);
  auto ticket = env ? Record<protocol::AdTicket>(env->result) : std::nullopt;
  if (r.status != 200 || !env || env->refused || !ticket) {
    Mismatch("StartAd", r.body.substr(0, 200));
    co_return view;
  }
  // The extra 0.2 seconds keep the report from arriving before the ad's length has passed.
  co_await Sleep(ticket->Seconds + 0.2);
  json watched = {{"AdId", ticket->AdId}, {"Placement", placement}};
  auto done = co_await Call("HouseAdWatched", kHouseAdWatched, watched.dump(), false);
  if (!done.answered) co_return view;
  if (done.status != 200) {
    Mismatch("HouseAdWatched", done.body.substr(0, 200));
    co_return view;
  }
  view = ticket->AdId;
  co_return view;
}

asio::awaitable<void> Player::RewardRunCoins(int coins, bool ad) {
  auto now = std::chrono::system_clock::now();
  auto hourAgo = now - std::chrono::hours(1);
  // Payouts older than an hour leave the list, so the sum below covers a sliding hour. Payouts
  // with an ad are never entered.
  std::erase_if(model_.plainPayouts, [&](const auto& p) { return p.first < hourAgo; });
  int paid = 0;
  // With the default cap the limit is 10600: after 10590 paid, a run of 11 coins is held back and
  // one of 10 is still sent.
  for (const auto& p : model_.plainPayouts) paid += p.second;
  // Near the hourly cap the outcome depends on the server's clock: a player
  // who could reach it keeps the coins rather than guess.
  if (!ad && paid + coins > options_.rewardCoinMaxPerHour - 200) co_return;
  // "AD" says whether the bonus is claimed; "ad", added below, carries the id of the view. The two
  // keys differ only in case.
  json arg = {{"coin", coins}, {"AD", ad}};
  if (ad) {
    std::string view = co_await WatchAd("ResultBonus");
    if (view.empty()) co_return;
    arg["ad"] = view;
  }
  auto r = co_await Script("RewardCoin", arg.dump());
  if (!r.answered) co_return;
  int64_t expected = model_.coins + coins + (ad ? adBonus_ : 0);
  auto env = ReadEnvelope(r.body);
  if (r.status != 200 || !env || env->refused || !Is(env->result, expected)) {
    Mismatch("RewardCoin", r.body.substr(0, 200) + ", model " + std::to_string(expected));
    co_return;
  }
  model_.coins = expected;
  // Entered only once the server has confirmed the payout, with the time read before the request
  // was sent.
  if (!ad) model_.plainPayouts.emplace_back(std::chrono::time_point_cast<std::chrono::milliseconds>(now), coins);
}

asio::awaitable<void> Player::ClaimTimedRewards() {
  // Two seconds of margin either side of a claim time: the player's clock
  // and the server's are not one.
  auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  // now is read once for both rewards. The ad before the coin reward makes it older, so the fever
  // test below can only err towards waiting longer.
  auto margin = std::chrono::seconds(2);
  if (now > model_.coinTime + margin) {
    std::string view = co_await WatchAd("TimeRewardCoin");
    if (view.empty()) co_return;
    json arg1 = {{"ad", view}};
    const std::string body1 = arg1.dump();
    auto r = co_await Script("TimeRewardCoin", body1);
    if (!r.answered) co_return;
    auto env = ReadEnvelope(r.body);
    auto reply = env ? Record<protocol::ResponseCoinReward>(env->result) : std::nullopt;
    int64_t expected = model_.coins + options_.timeRewardCoin;
    if (r.status != 200 || !env || env->refused || !reply || reply->Coin != expected) {
      Mismatch("TimeRewardCoin", r.body.substr(0, 200) + ", model " + std::to_string(expected));
      co_return;
    }
    model_.coins = expected;
    // The next claim time is taken from the reply rather than worked out here.
    model_.coinTime = reply->Time;
  }
  // Reached only if the coin reward was not due or succeeded; a failure above ends the visit.
  if (now > model_.feverTime + margin) {
    std::string view = co_await WatchAd("TimeRewardFever");
    if (view.empty()) co_return;
    json arg2 = {{"ad", view}};
    const std::string body2 = arg2.dump();
    auto r = co_await Script("TimeRewardFever", body2);
    if (!r.answered) co_return;
    auto env = ReadEnvelope(r.body);
    auto reply = env ? Record<protocol::ResponseFeverReward>(env->result) : std::nullopt;
    if (r.status != 200 || !env || env->refused || !reply || reply->FeverTicket != model_.tickets + 1) {
      Mismatch("TimeRewardFever", r.body.substr(0, 200) + ", model " + std::to_string(model_.tickets + 1));
      co_return;
    }
    model_.tickets += 1;
    model_.feverTime = reply->Time;
  }
}

// The daily screen: today's reward, its bonus after an ad, then every
// mission whose condition the player met (the check-in after the daily
// reward, the sixth after the other five).
asio::awaitable<void> Player::ClaimDaily() {
  // The pointer leads into dailyTable_. It stays valid across the waits below because SignIn fills
  // that table only while accountId_ is empty, so a session renewed in mid-call does not replace
  // it.
  auto rewardOf = [&](int day) -> const protocol::DailyRewardData* {
    for (const auto& row : dailyTable_)
      if (row.Day == day) return &row;
    return nullptr;
  };
  const auto* today = rewardOf(0);  // a fresh account's first day
  // Without a row for day 0 the missions below are skipped too.
  if (!today) co_return;
  if (!model_.dailyClaimed) {
    auto r = co_await Script("DailyReward", "{\"AD\":false}");
    if (!r.answered) co_return;
    auto env = ReadEnvelope(r.body);
    auto reply = env ? Record<protocol::ResponeDailyReward>(env->result) : std::nullopt;
    int64_t expected = model_.coins + today->Value;
    // A reward without coins is expected to report Coin as 0, not the balance. With 300 coins in
    // the model, a Value of 50 needs 350 in the reply, while a Value of 0 needs 0 and leaves the
    // model at 300.
    if (r.status != 200 || !env || env->refused || !reply || reply->Coin != (today->Value > 0 ? expected : 0) ||
        reply->FeverTicket != model_.tickets) {
      Mismatch("DailyReward", r.body.substr(0, 200) + ", model " + std::to_string(expected));
      co_return;
    }
    model_.coins = expected;
    model_.dailyClaimed = true;
    model_.missions[4] = std::max(model_.missions[4], 1);
  } else if (!model_.dailyBonusClaimed && Chance(0.5)) {
    std::string view = co_await WatchAd("DailyReward");
    if (view.empty()) co_return;
    json arg3 = {{"AD", true}, {"ad", view}};
    const std::string body3 = arg3.dump();
    auto r = co_await Script("DailyReward", body3);
    if (!r.answered) co_return;
    auto env = ReadEnvelope(r.body);
    auto reply = env ? Record<protocol::ResponeDailyReward>(env->result) : std::nullopt;
    // Value2 is paid in one currency or the other. As tickets, 2 takes 3 tickets to 5 and Coin
    // must read 0; as coins, 100 takes 50 to 150 and the tickets must not move.
    bool ticket = today->Type == "FeverTicket";
    int64_t coins = model_.coins + (ticket ? 0 : today->Value2);
    int64_t tickets = model_.tickets + (ticket ? today->Value2 : 0);
    if (r.status != 200 || !env || env->refused || !reply || reply->FeverTicket != tickets ||
        reply->Coin != (ticket || today->Value2 == 0 ? 0 : coins)) {
      Mismatch("DailyReward AD", r.body.substr(0, 200) + ", model " + std::to_string(coins) + "/" + std::to_string(tickets));
      co_return;
    }
    model_.coins = coins;
    model_.tickets = tickets;
    model_.dailyBonusClaimed = true;
  }
  // Going upwards matters: the sixth mission, opened by the last of the other five, is still ahead
  // and can be claimed in the same pass.
  for (int index = 0; index < 6; ++index) {
    if (model_.missions[index] != 1) continue;  // 0: not met, 2: claimed
    json arg = {{"index", index}};
    if (index == protocol::kAdMissionIndex) {
      std::string view = co_await WatchAd("DailyMission");
      // Ends the whole pass; missions still at 1 are tried on a later visit.
      if (view.empty()) co_return;
      arg["ad"] = view;
    }
    auto r = co_await Script("DailyMissionClear", arg.dump());
    if (!r.answered) co_return;
    auto env = ReadEnvelope(r.body);
    auto reply = env ? Record<protocol::ResponseDailyMissionClear>(env->result) : std::nullopt;
    // missionRewards must hold an entry for each of the six missions.
    int reward = options_.missionRewards[static_cast<size_t>(index)];
    if (r.status != 200 || !env || env->refused || !reply || reply->RewardCoin != reward ||
        reply->Coin != model_.coins + reward) {
      Mismatch("DailyMissionClear", r.body.substr(0, 200) + ", model " + std::to_string(model_.coins + reward));
      co_return;
    }
    model_.coins += reward;
    model_.missions[index] = 2;
    // The test on index keeps the sixth mission's own claim from setting it back to 1.
    if (index < 5 && std::all_of(model_.missions.begin(), model_.missions.begin() + 5, [](int m) { return m == 2; }))
      model_.missions[5] = 1;
  }
}

asio::awaitable<void> Player::BuyItem() {
  std::vector<const protocol::CatalogItem*> affordable;
  for (const auto& item : catalog_) {
    if (!item.Tags.empty() && item.Tags.front() == "Remove") continue;
    auto price = item.VirtualCurrencyPrices.find("CO");
    if (price == item.VirtualCurrencyPrices.end() || price->second > model_.coins) continue;
    // An owned item is not bought again, so once all that fits the purse is owned this action does
    // nothing.
    if (model_.owned.count(item.ItemId)) continue;
    affordable.push_back(&item);
  }
  if (affordable.empty()) co_return;
  // The reference into catalog_ is used after the call below. It holds because only Login replaces
  // the catalog, and a session renewal inside Call runs SignIn alone.
  const auto& item = *affordable[rng_() % affordable.size()];
  uint32_t price = item.VirtualCurrencyPrices.at("CO");
  json req = {{"ItemId", item.ItemId}, {"Price", price}, {"VirtualCurrency", "CO"}};
  auto r = co_await Call("PurchaseItem", kPurchase, req.dump(), true);
  if (!r.answered) co_return;
  auto result = protocol::Parse<protocol::PurchaseItemResult>(r.body);
  // The purchase has its own path, so its reply is read without a script envelope. The count is
  // tested before the first element is touched.
  if (r.status != 200 || !result || result.value().Items.size() != 1 || result.value().Items[0].ItemId != item.ItemId ||
      result.value().Items[0].UnitPrice != price) {
    Mismatch("PurchaseItem", "status " + std::to_string(r.status) + " " + r.body.substr(0, 200) + ", model coins " +
                                 std::to_string(model_.coins));
    co_return;
  }
  model_.coins -= price;
  model_.owned.insert(item.ItemId);
}

asio::awaitable<void> Player::BuyTicket() {
  if (model_.coins < options_.feverTicketPrice) co_return;
  auto r = co_await Script("PurchaseFeverTicket", "{}");
  if (!r.answered) co_return;
  auto env = ReadEnvelope(r.body);
  auto reply = env ? Record<protocol::ResponsePurchaseFeverTicket>(env->result) : std::nullopt;
  // Both sides of the trade must agree before either is entered: at the default price, 250 coins
  // and 1 ticket must come back as 150 and 2.
  if (r.status != 200 || !env || env->refused || !reply || reply->Coin != model_.coins - options_.feverTicketPrice ||
      reply->FeverTicket != model_.tickets + 1) {
    Mismatch("PurchaseFeverTicket", r.body.substr(0, 200) + ", model " + std::to_string(model_.coins));
    co_return;
  }
  model_.coins -= options_.feverTicketPrice;
  model_.tickets += 1;
}

asio::awaitable<void> Player::LookAtLeaderboard() {
  bool around = Chance(0.5);
  json req = around ? json{{"StatisticName", "Score"}, {"MaxResultsCount", 10}}
                    : json{{"StatisticName", "Score"}, {"StartPosition", 0}, {"MaxResultsCount", 100}};
  auto r = co_await Call(around ? "LeaderboardAround" : "Leaderboard", around ? kAround : kLeaderboard, req.dump(), false);
  if (!r.answered) co_return;
  auto result = protocol::Parse<protocol::LeaderboardResult>(r.body);
  // Other players move the board, so only the status, the shape and the upper limit on rows are
  // checked; a short or empty board passes.
  if (r.status != 200 || !result || result.value().Leaderboard.size() > (around ? 10u : 100u))
    Mismatch(around ? "LeaderboardAround" : "Leaderboard", "status " + std::to_string(r.status) + " " + r.body.substr(0, 200));
}

asio::awaitable<void> Player::ChangeName() {
  std::string name = "Pl";
  // Seven random letters after "Pl" make a name of nine characters.
  for (int i = 0; i < 7; ++i) name += kLetters[rng_() % kLetters.size()];
  json req = {{"DisplayName", name}};
  auto r = co_await Call("DisplayName", kDisplayName, req.dump(), true);
  if (!r.answered) co_return;
  // Two refusals pass as normal, 409 with code 1058 and 400 with code 1059, and leave the model's
  // name as it was. Any other status is reported.
  if (r.status == 200) {
    auto result = protocol::Parse<protocol::UpdateDisplayNameResult>(r.body);
    if (!result || result.value().DisplayName != name) Mismatch("DisplayName", r.body.substr(0, 200));
    else model_.displayName = name;
  } else if (!((r.status == 409 && ErrorCode(r.body) == 1058) || (r.status == 400 && ErrorCode(r.body) == 1059))) {
    Mismatch("DisplayName", "status " + std::to_string(r.status) + " " + r.body.substr(0, 200));
  }
}

asio::awaitable<void> Player::SendAnalytics() {
  json req = {{"Events", json::array({{{"Name", "ResultPopup"}, {"Params", {{"score", model_.best}}}}})}};
  // Sent as a change, so it carries a request id, and going unanswered marks the player uncertain
  // although no balance is involved.
  auto r = co_await Call("Analytics", kAnalytics, req.dump(), true);
  if (r.answered && (r.status != 200 || r.body.find("\"Accepted\":1") == std::string::npos))
    Mismatch("Analytics", "status " + std::to_string(r.status) + " " + r.body.substr(0, 200));
}

}  // namespace chroma::load

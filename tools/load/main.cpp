// chroma-load: simulated players against one or more chroma-server
// instances. Each player signs in with a device id of its own and plays at a
// human pace (Player.h), checking every reply against its model; at the end
// it signs in once more, and the store is read directly to check, for every
// account, the server's balance == the player's model == the ledger's sum.
//
//   chroma-load --players 100 --duration 30 --store chroma-server.db
//   chroma-load --target http://10.0.0.5:8080 --target http://10.0.0.6:8080
//               --store postgresql://chroma@db/chroma --players 1000 --duration 600
//
// Exit status 0 only when no call met a server error or went unanswered and
// nothing disagreed.
#include <utility>  // before Boost: Asio's coroutines need std::exchange under GCC 12

// GCC 12 misreads Asio's recycling allocator for coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <CLI/CLI.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include <iostream>
#include <memory>
#include <random>

#include "Client.h"
#include "Player.h"
#include "Stats.h"
#include "server/store/postgres/PostgresStore.h"
#include "server/store/sqlite/SqliteStore.h"

using namespace chroma;
using namespace chroma::load;
using Clock = std::chrono::steady_clock;

namespace {

// Defaults that the command line overwrites; times are in seconds. A seed of 0 or an empty tag
// makes main choose one, and an empty store skips the final check.
struct Options {
  std::vector<std::string> targets{"http://127.0.0.1:8080"};
  int players = 100;
  double duration = 60;
  double rampUp = 10;
  double progress = 5;
  std::string store;
  std::string tag;
  uint64_t seed = 0;
  bool oneAddress = false;
  PlayerOptions player;
};

// Picks the backend from the text alone: a PostgreSQL URI, or anything with an '=' such as
// "host=db dbname=chroma", goes to PostgreSQL, and the rest is taken as a SQLite path. A file path
// containing '=' would therefore go to PostgreSQL.
std::unique_ptr<server::store::Store> OpenStore(const std::string& database, std::string* error) {
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0 ||
      database.find('=') != std::string::npos)
    return server::store::PostgresStore::Open(database, "", error);
  return server::store::SqliteStore::Open(database, error);
}

// The store's view of every account the players made. Returns the number
// of accounts whose store rows disagree with the player's model.
int CheckStore(server::store::Store& store, const std::vector<std::unique_ptr<Player>>& players, int* checked,
               int* uncertain) {
  int bad = 0;
  for (const auto& p : players) {
    // A player that never signed in has no account to compare, so it enters neither count.
    if (!p->signedIn()) continue;
    // After an unanswered change the store may or may not hold its effect, so a difference from
    // the model would prove nothing. Such players are counted apart, and main fails the run for
    // them.
    if (p->uncertain()) {
      ++*uncertain;
      continue;
    }
    ++*checked;
    auto tx = store.Begin(server::store::TxMode::Read);
    const auto& m = p->model();
    auto balances = tx->Balances(p->accountId());
    // A currency without a balance counts as 0, so an account that never earned any still matches
    // a model of 0. A missing best score is treated the same way below.
    int64_t co = balances.count("CO") ? balances["CO"] : 0, ft = balances.count("FT") ? balances["FT"] : 0;
    int64_t ledgerCo = tx->LedgerSum(p->accountId(), "CO"), ledgerFt = tx->LedgerSum(p->accountId(), "FT");
    auto best = tx->FindStatistic(p->accountId(), "Score");
    int32_t storedBest = best ? best->value : 0;
    std::vector<std::string> missing;
    // Checked in one direction: each item in the model must be in the store, while an extra item
    // in the store goes unreported.
    for (const auto& item : m.owned)
      if (!tx->OwnsItem(p->accountId(), item)) missing.push_back(item);
    // The ledger is compared with the store and the store with the model, so when both hold all
    // three agree.
    if (co != m.coins || ft != m.tickets || ledgerCo != co || ledgerFt != ft || storedBest != m.best ||
        !missing.empty()) {
      // The increment comes first, so accounts past the twentieth are still counted though no
      // longer printed.
      if (++bad <= 20)
        std::cout << "  store mismatch " << p->customId() << " (" << p->accountId() << "): coins store " << co
                  << " ledger " << ledgerCo << " model " << m.coins << "; tickets store " << ft << " ledger "
                  << ledgerFt << " model " << m.tickets << "; best store " << storedBest << " model " << m.best
                  << "; items missing " << missing.size() << "\n";
    }
  }
  return bad;
}

// Runs as a coroutine beside the players and holds references to main's locals, which outlive it
// because main stays in io.run() until it returns.
asio::awaitable<void> Progress(Stats& stats, const std::vector<std::unique_ptr<Player>>& players, int& active,
                               Clock::time_point start, double every, bool& done) {
  // Short ticks, so the run ends soon after the last player.
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto next = start + std::chrono::milliseconds(static_cast<int64_t>(every * 1000));
  while (!done) {
    timer.expires_after(std::chrono::milliseconds(100));
    co_await timer.async_wait(asio::use_awaitable);
    if (done || Clock::now() < next) continue;
    // Moves on from the planned time, not from now, so late ticks don't add up: with 5 seconds the
    // lines fall due at 5, 10 and 15.
    next += std::chrono::milliseconds(static_cast<int64_t>(every * 1000));
    std::cerr << stats.ProgressLine(std::chrono::duration<double>(Clock::now() - start).count(), active) << std::endl;
  }
  (void)players;
}

}  // namespace

// Sets up the players, runs them all on one io_context, then prints the summary and checks the
// store. A bad target returns 2, and a failed run or a store that cannot be opened returns 1.
int main(int argc, char** argv) {
  Options o;
  CLI::App app{"chroma-load: simulated Chroma Climb players against chroma-server"};
  app.add_option("--target", o.targets, "server URL, http://host:port; repeat to spread the players")->capture_default_str();
  app.add_option("--players", o.players, "simulated players")->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--duration", o.duration, "seconds of play")->capture_default_str();
  app.add_option("--ramp-up", o.rampUp, "seconds over which the players arrive")->capture_default_str();
  app.add_option("--think", o.player.thinkSeconds, "mean seconds between two things a player does")->capture_default_str();
  app.add_option("--pace", o.player.secondsPerStep, "seconds per step of a run")->capture_default_str();
  app.add_option("--retry-for", o.player.retryForSeconds,
                 "seconds to keep resending an unanswered call with its request id (the game: 3.5)")
      ->capture_default_str();
  app.add_option("--store", o.store, "the servers' database (SQLite file or PostgreSQL URI) for the final check");
  app.add_option("--tag", o.tag, "prefix of the players' device ids (default: random)");
  app.add_option("--seed", o.seed, "random seed (default: random)");
  app.add_option("--progress", o.progress, "seconds between progress lines")->capture_default_str();
  app.add_flag("--one-address", o.oneAddress,
               "every player from the same address (by default each player on a loopback target connects from a "
               "loopback address of its own, 127.1.x.y, as players come from addresses of their own)");
  // The macro returns from main itself on a bad option or --help.
  CLI11_PARSE(app, argc, argv);

  std::vector<Target> targets;
  for (const auto& url : o.targets) {
    auto t = ParseTarget(url);
    if (!t) {
      std::cerr << "chroma-load: not a target: " << url << "\n";
      return 2;
    }
    targets.push_back(*t);
  }
  std::random_device device;
  // Two 32-bit draws fill the 64-bit seed. Since 0 stands for "not given", --seed 0 also gets a
  // random one.
  if (o.seed == 0) o.seed = (static_cast<uint64_t>(device()) << 32) | device();
  if (o.tag.empty()) {
    // Sixteen hex digits and the terminator. The tag carries the seed, so the printed device ids
    // show it: seed 42 gives load-000000000000002a. Repeating a seed without --tag repeats the
    // device ids too.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(o.seed));
    o.tag = std::string("load-") + buf;
  }

  asio::io_context io;
  Stats stats;
  std::vector<std::unique_ptr<Player>> players;
  // Each player takes one draw in index order, so with the same --seed player i gets the same
  // seed, however many players follow it.
  std::mt19937_64 seeds(o.seed);
  for (int i = 0; i < o.players; ++i) {
    const Target& target = targets[static_cast<size_t>(i) % targets.size()];
    bool loopback = target.host == "127.0.0.1";
    std::string source = loopback && !o.oneAddress ? "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) : "";
    players.push_back(std::make_unique<Player>(i, o.tag + "-" + std::to_string(i), io.get_executor(), target,
                                               std::move(source), o.player, stats, seeds()));
  }

  auto start = Clock::now();
  // One deadline for all, counted from the start and not from each arrival, so players who arrive
  // late in the ramp-up play for less time.
  auto deadline = start + std::chrono::milliseconds(static_cast<int64_t>(o.duration * 1000));
  int active = 0, finished = 0;
  bool done = false;
  for (int i = 0; i < o.players; ++i) {
    // Spreads arrivals evenly: 100 players over 10 seconds come 0.1 s apart, player 50 at 5 s and
    // the last at 9.9 s.
    double delay = o.players > 1 ? o.rampUp * i / o.players : 0;
    // The body runs later, inside io.run(), when the loop variables are gone, so i and delay are
    // captured by value. The rest is captured by reference and must stay alive until run()
    // returns.
    asio::co_spawn(
        io,
        [&, i, delay]() -> asio::awaitable<void> {
          asio::steady_timer timer(io);
          timer.expires_at(start + std::chrono::milliseconds(static_cast<int64_t>(delay * 1000)));
          co_await timer.async_wait(asio::use_awaitable);
          ++active;
          co_await players[static_cast<size_t>(i)]->Live(deadline);
          // A last look, as a device coming back: the server's balances
          // against the model.
          if (players[static_cast<size_t>(i)]->signedIn()) co_await players[static_cast<size_t>(i)]->FinalCheck();
          --active;
          // The last player to finish sets done, which lets Progress leave its loop. Plain
          // variables are enough, as a single thread runs io.
          if (++finished == o.players) done = true;
        },
        asio::detached);
  }
  asio::co_spawn(io, Progress(stats, players, active, start, o.progress, done), asio::detached);
  // Returns once no work is left, that is after the players and Progress have ended; nothing
  // spawned above runs before this call.
  io.run();
  // Measured, not taken from --duration: it includes the ramp-up, the final checks and Progress's
  // last tick, and the summary's rate is over this whole time.
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::cout << "chroma-load: " << o.players << " players, " << o.duration << " s, targets";
  for (const auto& t : o.targets) std::cout << " " << t;
  std::cout << ", device ids " << o.tag << "-N\n";
  stats.PrintSummary(std::cout, seconds);

  int storeBad = 0, checked = 0, uncertain = 0;
  // Read only after io.run(), when no player of this run is still changing its account.
  if (!o.store.empty()) {
    std::string error;
    auto store = OpenStore(o.store, &error);
    if (!store) {
      std::cout << "store check: cannot open " << o.store << ": " << error << "\n";
      return 1;
    }
    // The mismatches are part of checked, so the difference is the number that agree: 98 checked
    // with 2 bad prints 96.
    storeBad = CheckStore(*store, players, &checked, &uncertain);
    std::cout << "store check: " << checked << " accounts, balance == model == ledger for " << (checked - storeBad)
              << ", mismatches " << storeBad << ", not comparable (a change went unanswered) " << uncertain << "\n";
  } else {
    std::cout << "store check: skipped (no --store)\n";
  }
  // A 5xx try counts here even if a later try succeeded, while 503s recorded as unavailable do not
  // fail the run. With no --store the last two values stay 0 and cannot fail it.
  bool ok = stats.serverErrors() == 0 && stats.unanswered() == 0 && stats.mismatches() == 0 && storeBad == 0 &&
            uncertain == 0;
  std::cout << (ok ? "chroma-load: PASS" : "chroma-load: FAIL") << "\n";
  return ok ? 0 : 1;
}

// Runs the server checks by replaying them.
//
// A run starts with a ticket ("StartRun"): a run id, a seed the server
// drew, the issue time and a MAC over them and the account, stored with
// the account. The run is played from the seed; its record (every input
// with its tick) comes back with the first call that needs it ("EndRun",
// "NewBestScore" or "RewardCoin") and is replayed here from the ticket's
// seed and the account's coins per tile. The replay's figures are stored
// on the run, and they are the only score and coins the run can claim,
// each once: a claim that differs refuses the run whole.
//
// A ticket is used by the first record sent for it, whether the record
// stands or not: a refused record is stored with the name of its refusal
// (so an operator sees it, and a second try on the same ticket gets
// RunTicketUsed). What the server refuses without looking at a record (an
// unknown, foreign or expired ticket, a claim already made) changes nothing.
//
// A record's game time cannot exceed the time since its ticket was issued
// (ticks are game time, and a game clock never runs ahead of the wall
// clock by more than a frame): a record that claims more was not played.
#include <sodium.h>

#include <charconv>

#include "server/core/Backend.h"
#include "server/core/BackendRun.h"
#include "server/core/Wallet.h"

namespace chroma::server {

namespace {

using namespace std::chrono;

constexpr const char* kRunKeyName = "run_ticket_key";
constexpr const char* kAccepted = "accepted";
constexpr const char* kAdFreeItem = "ad";

std::string Hex(const unsigned char* bytes, size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  return Hex(buf.data(), buf.size());
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::optional<uint64_t> SeedOf(const std::string& hex) {
  uint64_t seed = 0;
  auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), seed, 16);
  if (hex.size() != 16 || ec != std::errc() || ptr != hex.data() + hex.size()) return std::nullopt;
  return seed;
}

std::optional<ErrorCode> CodeNamed(std::string_view name) {
  for (int32_t code = 1000; code < 1200; ++code) {
    auto c = static_cast<ErrorCode>(code);
    if (protocol::ErrorName(c) == name && (code == 1000 || name != "Internal")) return c;
  }
  return std::nullopt;
}

protocol::RunResult ResultOf(const store::RunRow& run) { return {run.id, run.score, run.coins, run.fevers}; }

}  // namespace

// ---- the ticket key -----------------------------------------------------------

std::array<unsigned char, 32> Backend::RunKey(store::Transaction& tx) {
  std::lock_guard lock(runKeyMutex_);
  if (runKey_) return *runKey_;
  std::array<unsigned char, 32> key{};
  const std::string& set = settings().runs.ticketKey;
  if (!set.empty()) {
    size_t length = 0;
    if (sodium_hex2bin(key.data(), key.size(), set.data(), set.size(), nullptr, &length, nullptr) != 0 ||
        length != key.size())
      throw std::runtime_error("runs.ticket_key must be 64 hex digits");
    runKey_ = key;
    return key;
  }
  auto stored = tx.FindServerKey(kRunKeyName);
  if (!stored) {
    // Another process may insert its own first: the first insert stands,
    // and the read after ours sees it.
    randombytes_buf(key.data(), key.size());
    tx.InsertServerKey(kRunKeyName, Hex(key.data(), key.size()));
    stored = tx.FindServerKey(kRunKeyName);
    if (!stored) throw store::StoreError("the run ticket key was not kept");
  }
  size_t length = 0;
  if (sodium_hex2bin(key.data(), key.size(), stored->data(), stored->size(), nullptr, &length, nullptr) != 0 ||
      length != key.size())
    throw store::StoreError("the stored run ticket key is not 32 bytes of hex");
  // Kept for later calls once it is in the store for good: a key of a
  // transaction that rolls back is drawn again next time.
  tx.AfterCommit([this, key] {
    std::lock_guard lock(runKeyMutex_);
    runKey_ = key;
  });
  return key;
}

Result<Done> Backend::LoadRunKey() {
  return Run(store::TxMode::Write, [&](store::Transaction& tx) -> Result<Done> {
    RunKey(tx);
    tx.Commit();
    return Done{};
  });
}

std::string Backend::SignTicket(const std::array<unsigned char, 32>& key, const std::string& accountId,
                                const store::RunRow& run) const {
  std::string message = "chroma run ticket 1\n" + accountId + "\n" + run.id + "\n" + run.seed + "\n" +
                        std::to_string(run.issued.time_since_epoch().count());
  unsigned char mac[crypto_auth_BYTES];
  crypto_auth(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(), key.data());
  return Hex(mac, sizeof mac);
}

// ---- tickets and records ------------------------------------------------------

std::string Backend::NextTicketSeed() {
  const uint64_t base = settings().runs.seedSequence;
  if (base == 0) return RandomHex(8);
  // SplitMix64 over the sequence: the n-th ticket's seed.
  uint64_t z = base + 0x9E3779B97F4A7C15ull * (ticketsIssued_.fetch_add(1, std::memory_order_relaxed) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, z >>= 4) hex[static_cast<size_t>(i)] = kDigits[z & 15];
  return hex;
}

Result<ScriptReply<protocol::RunTicket>> Backend::StartRun(const Session& s) {
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<protocol::RunTicket>> {
    auto key = RunKey(tx);
    auto now = clock_.Now();
    store::RunRow run;
    run.id = Upper(RandomHex(16));
    run.accountId = s.accountId;
    run.seed = NextTicketSeed();
    run.issued = now;
    run.expires = now + duration_cast<milliseconds>(settings().runs.ticketLifetime);
    run.signature = SignTicket(key, s.accountId, run);
    tx.InsertRun(run);
    tx.TrimOpenTickets(s.accountId, settings().runs.openTickets);
    tx.Commit();
    return ScriptReply<protocol::RunTicket>::Ok({run.id, run.seed, run.issued, run.expires, run.signature});
  });
}

Error Backend::CountRefusal(const std::string& accountId, const std::string& runId, Error why) {
  metrics_.CountRunCheck(protocol::ErrorName(why.code));
  spdlog::warn("run {} of account {} refused: {} ({})", runId, accountId, protocol::ErrorName(why.code), why.message);
  return why;
}

Error Backend::RefuseClaim(store::Transaction& tx, store::RunRow run, Error why) {
  run.result = std::string(protocol::ErrorName(why.code));
  run.detail = why.message;
  tx.UpdateRun(run);
  std::string accountId = run.accountId, runId = run.id;
  tx.AfterCommit([this, accountId, runId, why] { CountRefusal(accountId, runId, why); });
  tx.Commit();
  return why;
}

Result<store::RunRow> Backend::CheckRun(store::Transaction& tx, const Session& s, const RunClaim& claim,
                                        DateTime now) {
  if (claim.runId.empty() || claim.runId.size() > 64)
    return CountRefusal(s.accountId, claim.runId, {ErrorCode::RunTicketUnknown, "no run ticket of that id"});
  auto found = tx.FindRun(claim.runId);
  if (!found)
    return CountRefusal(s.accountId, claim.runId, {ErrorCode::RunTicketUnknown, "no run ticket of that id"});
  store::RunRow run = std::move(*found);
  if (run.accountId != s.accountId)
    return CountRefusal(s.accountId, run.id,
                        {ErrorCode::RunTicketForeign, "this run ticket was issued to another account"});
  // The ticket as the client holds it must be the one this server signed.
  std::string expected = SignTicket(RunKey(tx), s.accountId, run);
  if (claim.signature.size() != expected.size() || run.signature.size() != expected.size() ||
      sodium_memcmp(claim.signature.data(), expected.data(), expected.size()) != 0 ||
      sodium_memcmp(run.signature.data(), expected.data(), expected.size()) != 0)
    return CountRefusal(s.accountId, run.id,
                        {ErrorCode::RunTicketUnknown, "the run ticket's signature does not match"});

  if (run.submitted) {
    // The same record again (a client that did not hear the first reply)
    // stands for the run's id; another one is a second record.
    if (claim.record && (!run.record || *claim.record != *run.record))
      return CountRefusal(s.accountId, run.id,
                          {ErrorCode::RunTicketUsed, "a record was already sent for this run ticket"});
    if (run.result != kAccepted) {
      auto code = CodeNamed(run.result).value_or(ErrorCode::RunRecordInvalid);
      return CountRefusal(s.accountId, run.id, {code, "this run was refused: " + run.detail});
    }
    return run;
  }
  if (!claim.record)
    return CountRefusal(s.accountId, run.id,
                        {ErrorCode::RunRequired, "no record was sent for this run yet: send it with the call"});
  if (now > run.expires)
    return CountRefusal(s.accountId, run.id, {ErrorCode::RunTicketExpired, "this run ticket has expired"});

  // From here the ticket is used, whatever the record turns out to be.
  run.submitted = now;
  run.adFree = tx.OwnsItem(s.accountId, kAdFreeItem);
  std::optional<Error> refusal;
  const std::string& text = *claim.record;
  const auto limit = static_cast<size_t>(settings().runs.maxRecordBytes);
  const size_t textLimit = protocol::Base64Length(limit);
  const std::string oversized = "the record is larger than " + std::to_string(limit) + " bytes";
  // Checked on the text first, so an oversized record is never decoded.
  if (text.size() > textLimit) {
    refusal = Error{ErrorCode::RunRecordInvalid, oversized};
  } else if (auto bytes = DecodeBase64(text); !bytes) {
    refusal = Error{ErrorCode::RunRecordInvalid, "the record is not base64 text"};
  } else if (bytes->size() > limit) {
    refusal = Error{ErrorCode::RunRecordInvalid, oversized};
  } else {
    auto seed = SeedOf(run.seed);
    if (!seed) throw store::StoreError("run " + run.id + " has no readable seed");
    auto replayed = replayer_(RunSetup{*seed, run.adFree}, *bytes);
    if (!replayed) {
      refusal = Error{ErrorCode::RunRecordInvalid, replayed.error().message};
    } else {
      const ReplayedRun& r = replayed.value();
      run.score = r.score;
      run.coins = r.coins;
      run.fevers = r.missionFevers;
      run.plays = r.missionPlays;
      run.ticks = r.ticks;
      auto played = r.played;
      auto since = duration_cast<milliseconds>(now - run.issued);
      if (played > since + settings().runs.clockSlack)
        refusal = Error{ErrorCode::RunTooFast, "the record holds " + std::to_string(played.count() / 1000) +
                                                   " s of play, but its ticket was issued " +
                                                   std::to_string(since.count() / 1000) + " s ago"};
      // Each ad the run took (its continue, its fever) names a view of its
      // own that the ad network reported complete; all are checked before
      // any is used, so a refused run uses none.
      if (!refusal && claim.ads.size() != r.ads.size())
        refusal = Error{claim.ads.size() < r.ads.size() ? ErrorCode::AdTicketRequired : ErrorCode::RunRecordMismatch,
                        "the record takes " + std::to_string(r.ads.size()) + " rewarded ads, the call names " +
                            std::to_string(claim.ads.size()) + " views"};
      for (size_t i = 0; i < r.ads.size() && !refusal; ++i) {
        for (size_t j = 0; j < i && !refusal; ++j)
          if (claim.ads[j] == claim.ads[i]) refusal = Error{ErrorCode::AdTicketUsed, "the call names one ad view twice"};
        if (!refusal)
          if (auto refused = TakeAdView(tx, s, claim.ads[i], r.ads[i], "run " + run.id, now, false)) refusal = *refused;
      }
      for (size_t i = 0; i < r.ads.size() && !refusal; ++i) TakeAdView(tx, s, claim.ads[i], r.ads[i], "run " + run.id, now);
    }
  }
  // An oversized text is not kept.
  run.record = text.size() <= textLimit ? std::optional(text) : std::nullopt;
  auto best = tx.FindStatistic(s.accountId, kScoreStatistic);
  tx.DropOldRunRecords(s.accountId, settings().runs.keptRecords, best && best->runId ? *best->runId : "");
  if (refusal) return RefuseClaim(tx, std::move(run), *refusal);
  run.result = kAccepted;
  tx.UpdateRun(run);
  CountForMissions(tx, s.accountId, run, now);
  tx.AfterCommit([this] { metrics_.CountRunCheck(kAccepted); });
  return run;
}

void Backend::CountForMissions(store::Transaction& tx, const std::string& accountId, const store::RunRow& run,
                               DateTime now) {
  DateTime today = DayStart(now);
  auto day = tx.FindRunDay(accountId);
  store::RunDayRow row{accountId, today, 0, 0, 0};
  if (day && day->day >= today) row = *day;
  auto add = [](int32_t a, int32_t b) {
    int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
  };
  row.plays = add(row.plays, run.plays);
  row.score = add(row.score, run.plays > 0 ? run.score : 0);
  row.fevers = add(row.fevers, run.fevers);
  tx.SetRunDay(row);
}

Result<ScriptReply<protocol::RunResult>> Backend::EndRun(const Session& s, const RunClaim& claim) {
  return RunForAccount(s.accountId, [&](store::Transaction& tx) -> Result<ScriptReply<protocol::RunResult>> {
    auto run = CheckRun(tx, s, claim, clock_.Now());
    if (!run) return run.error();
    tx.Commit();
    return ScriptReply<protocol::RunResult>::Ok(ResultOf(run.value()));
  });
}

// ---- replays ------------------------------------------------------------------

Result<protocol::ReplayResult> Backend::GetReplay(const Session&, const protocol::ReplayRequest& r) {
  if (r.RunId.has_value() == r.AccountId.has_value())
    return MakeError(ErrorCode::InvalidArgument, "name either RunId or AccountId");
  const std::string& key = r.RunId ? *r.RunId : *r.AccountId;
  if (key.empty() || key.size() > 64) return MakeError(ErrorCode::RunNotFound, "no kept run of that id");
  return Run(store::TxMode::Read, [&](store::Transaction& tx) -> Result<protocol::ReplayResult> {
    std::optional<std::string> runId = r.RunId;
    if (!runId) runId = tx.KeptBestRun(key);
    if (!runId) return MakeError(ErrorCode::RunNotFound, "the player has no kept best run");
    auto run = tx.FindRun(*runId);
    if (!run || !run->record || run->result != kAccepted || run->removed || tx.FindBan(run->accountId))
      return MakeError(ErrorCode::RunNotFound, "no kept run of that id");
    protocol::ReplayResult out;
    out.RunId = run->id;
    out.AccountId = run->accountId;
    if (auto account = tx.FindAccount(run->accountId)) out.DisplayName = account->displayName;
    out.Score = run->score;
    out.Seed = run->seed;
    out.AdFree = run->adFree;
    out.Record = *run->record;
    out.Played = run->submitted.value_or(run->issued);
    return out;
  });
}

// ---- best scores ----------------------------------------------------------------

void Backend::SetBest(store::Transaction& tx, const std::string& accountId, int32_t score,
                      const std::optional<std::string>& runId, DateTime now) {
  int64_t seq = tx.SetStatistic(store::StatisticRow{accountId, kScoreStatistic, score, now, runId});
  rank::RankEntry entry{accountId, score, seq};
  // A shared index takes the change from the store's outbox (KeepRanks).
  if (ranks_->Shared()) tx.AppendRankChange(store::RankChangeRow{0, accountId, score, seq, false, now});
  ChangeRanksOnCommit(tx, {entry, false});
}

ScoreRemoval Backend::RemoveBestScore(store::Transaction& tx, const std::string& accountId, const std::string& reason,
                                      const std::string& actor) {
  ScoreRemoval change;
  auto now = clock_.Now();
  auto stat = tx.FindStatistic(accountId, kScoreStatistic);
  if (stat) change.before = stat->value;
  // The run that holds the best: the statistic's own, or the best accepted
  // run at that score.
  std::optional<store::RunRow> holder;
  if (stat && stat->runId) holder = tx.FindRun(*stat->runId);
  if (!holder || holder->removed) {
    auto best = tx.BestRun(accountId);
    if (best && (!stat || best->score >= stat->value)) holder = best;
  }
  if (holder && !holder->removed) {
    holder->removed = now;
    holder->removedReason = reason;
    holder->removedBy = actor;
    tx.UpdateRun(*holder);
    change.removedRun = holder->id;
  }
  auto next = tx.BestRun(accountId);
  if (next) {
    change.after = next->score;
    change.afterRun = next->id;
    SetBest(tx, accountId, next->score, next->id, now);
  } else {
    tx.DeleteStatistic(accountId, kScoreStatistic);
    DropFromRanksOnCommit(tx, accountId);
  }
  return change;
}

void Backend::RestoreToRanksOnCommit(store::Transaction& tx, const std::string& accountId) {
  // With the arrival number the value holds, so ties rank as before the ban.
  auto row = tx.FindRankedStatistic(accountId, kScoreStatistic);
  if (!row) return;
  if (ranks_->Shared())
    tx.AppendRankChange(store::RankChangeRow{0, accountId, row->value, row->seq, false, clock_.Now()});
  ChangeRanksOnCommit(tx, {rank::RankEntry{accountId, row->value, row->seq}, false});
}

}  // namespace chroma::server

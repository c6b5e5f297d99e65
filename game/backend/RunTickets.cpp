// ServerManager's part in the runs the server checks: the ready ticket, the
// kept finished runs and what is still owed to the server of them, their
// place in the preferences, and the replays a player watches.
#include <charconv>

#include <nlohmann/json.hpp>

#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/BackendFailure.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/Preferences.h"
#include "protocol/Base64.h"
#include "protocol/RecordsJson.h"

namespace chroma {

using protocol::ScriptId;

namespace {

// A ticket this close to its end is not started on: the run and its
// sending must fit in what is left.
constexpr auto kTicketMargin = std::chrono::hours(1);

// The seed travels as exactly 16 hex digits: "00000000000000ff" reads as 255, while "ff" is
// refused for its length and a stray "g" stops the reading before the end. An empty result
// therefore also marks a ticket as unusable.
std::optional<uint64_t> SeedOf(const protocol::RunTicket& t) {
  uint64_t seed = 0;
  const std::string& s = t.Seed;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), seed, 16);
  if (s.size() != 16 || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return seed;
}

// The server answered (a refusal included): what it was sent, it has.
bool Answered(const BackendError& e) { return e.httpStatus != 0 && e.httpStatus < 500; }

}  // namespace

// Hands out the ready ticket's seed without using the ticket up; FinishedRunEntry takes it once a
// run with that seed has ended. An empty result means no ticket is at hand and that a request for
// one was tried.
std::optional<uint64_t> ServerManager::RunSeed() {
  // With an end at 15:00 the ticket is dropped from 14:00 on and still used at 13:59. Without a
  // running clock the end cannot be judged and the ticket stays.
  if (readyTicket_ && TimeManager::HasLiveInstance() &&
      TimeManager::Instance()->currentTime() + kTicketMargin >= readyTicket_->Expires)
    readyTicket_.reset();
  if (!readyTicket_) {
    SendStartRun();
    return std::nullopt;
  }
  return SeedOf(*readyTicket_);
}

void ServerManager::SendStartRun() {
  // One request at a time; both callbacks clear ticketAsked_, so after a failure the next RunSeed
  // may ask again.
  if (!loggedIn_ || ticketAsked_) return;
  ticketAsked_ = true;
  Handle<ServerManager> self(this);
  Send(
      ScriptId::StartRun, false,
      [self](const protocol::ScriptEnvelope& r) {
        if (!self) return;
        self->ticketAsked_ = false;
        if (!r.logs.empty()) return;
        auto ticket = protocol::Parse<protocol::RunTicket>(r.result);
        // The seed is tried before the ticket is kept, so a ticket stored below has a readable
        // one.
        if (!ticket || !SeedOf(ticket.value())) {
          Debug::LogError("A run ticket could not be read: " + (ticket ? ticket.value().Seed : ticket.error()));
          return;
        }
        self->readyTicket_ = ticket.value();
        // The server answers again: what it lacks of earlier runs goes now.
        self->SendPendingRuns();
      },
      [self](const BackendError&) {
        if (self) self->ticketAsked_ = false;
      });
}

// Score, coins and game result may each be the first to ask for the finished run: the first call
// moves the ready ticket into runs_, later ones find that entry by its seed. The pointer goes into
// runs_, so do not hold it across a change of the list.
ServerManager::KeptRun* ServerManager::FinishedRunEntry() {
  if (!finishedRun) return nullptr;
  auto run = finishedRun();
  if (!run || run->record.empty()) return nullptr;
  for (auto& kept : runs_)
    if (SeedOf(kept.ticket) == run->seed) return &kept;
  if (!readyTicket_ || SeedOf(*readyTicket_) != run->seed) return nullptr;
  KeptRun kept;
  kept.ticket = *readyTicket_;
  kept.record = protocol::EncodeBase64(run->record);
  kept.score = run->score;
  kept.coins = run->coins;
  kept.ads = run->ads;
  // Spent now, so that no second run starts on the same seed.
  readyTicket_.reset();
  // Only the latest settled run is still needed (its coins come after its score).
  std::erase_if(runs_, [](const KeptRun& r) { return r.recordSent && !r.claimScore && !r.claimCoins && !r.inFlight; });
  runs_.push_back(std::move(kept));
  SaveRuns();
  SendStartRun();
  return &runs_.back();
}

// Adds to what dicSave holds; the caller clears it and sets its own fields.
void ServerManager::AddRun(const KeptRun& run) {
  dicSave[std::string(protocol::kRunKey)] = run.ticket.RunId;
  dicSave[std::string(protocol::kTicketKey)] = run.ticket.Signature;
  dicSave[std::string(protocol::kRecordKey)] = run.record;
  if (!run.ads.empty()) dicSave[std::string(protocol::kRunAdsKey)] = run.ads;
}

// Finds the run by id, since runs_ may have changed while the call was out; an id no entry has, as
// for coins sent without a run, changes nothing. Without an answer the run only leaves inFlight
// and stays owed.
void ServerManager::RunAnswered(const std::string& runId, bool answered, bool KeptRun::*claim) {
  for (auto& run : runs_) {
    if (run.ticket.RunId != runId) continue;
    run.inFlight = false;
    if (answered) {
      // AddRun put the record into the call, whichever claim it made, so an answer settles the
      // record too.
      run.recordSent = true;
      if (claim) run.*claim = false;
    }
    SaveRuns();
    return;
  }
}

void ServerManager::OnEventGameResult() {
  KeptRun* run = FinishedRunEntry();
  // SetScore and SetRewardCoin set inFlight when their call carries this run, so the record does
  // not go a second time beside theirs.
  if (!run || run->recordSent || run->inFlight) return;
  // Neither a new best nor its coins carried the record (yet): it goes
  // now, so the run counts for today's missions.
  dicSave.clear();
  AddRun(*run);
  run->inFlight = true;
  const std::string id = run->ticket.RunId;
  Handle<ServerManager> self(this);
  Send(
      ScriptId::EndRun, false,
      [self, id](const protocol::ScriptEnvelope&) {
        if (self) self->RunAnswered(id, true, nullptr);
      },
      [self, id](const BackendError& e) {
        if (self) self->RunAnswered(id, Answered(e), nullptr);
      });
}

// Sends again what earlier runs owe, once StartRun has shown that the server answers. A run with
// both claims open makes two calls, NewBestScore and RewardCoin, each with the record; one with no
// claim but an unsent record makes one EndRun call.
void ServerManager::SendPendingRuns() {
  LoadRuns();
  for (auto& run : runs_) {
    if (run.inFlight || (run.recordSent && !run.claimScore && !run.claimCoins)) continue;
    if (TimeManager::HasLiveInstance() && run.ticket.Expires <= TimeManager::Instance()->currentTime()) {
      // Past its ticket's lifetime the server takes nothing of it.
      run.recordSent = true;
      run.claimScore = run.claimCoins = false;
      continue;
    }
    const std::string id = run.ticket.RunId;
    Handle<ServerManager> self(this);
    auto answered = [self, id](bool KeptRun::*claim) {
      return [self, id, claim](const protocol::ScriptEnvelope& r) {
        if (!self) return;
        // A best score sent late still moves the profile's rank and board.
        if (claim == &KeptRun::claimScore) {
          if (auto rank = protocol::Parse<protocol::RankData>(r.result)) DataManager::Instance()->SetRankData(rank.value());
        }
        self->RunAnswered(id, true, claim);
      };
    };
    auto failed = [self, id](bool KeptRun::*claim) {
      return [self, id, claim](const BackendError& e) {
        if (self) self->RunAnswered(id, Answered(e), claim);
      };
    };
    run.inFlight = true;
    if (run.claimScore) {
      dicSave.clear();
      dicSave["score"] = run.score;
      AddRun(run);
      Send(ScriptId::NewBestScore, false, answered(&KeptRun::claimScore), failed(&KeptRun::claimScore));
    }
    if (run.claimCoins) {
      dicSave.clear();
      dicSave["coin"] = run.coins;
      // SetRewardCoin marks only plain coins as owed, not those of an ad.
      dicSave["AD"] = false;
      AddRun(run);
      Send(ScriptId::RewardCoin, false, answered(&KeptRun::claimCoins), failed(&KeptRun::claimCoins));
    }
    if (!run.claimScore && !run.claimCoins) {
      dicSave.clear();
      AddRun(run);
      Send(ScriptId::EndRun, false, answered(nullptr), failed(nullptr));
    }
  }
  SaveRuns();
}

// Writes only the runs that still owe something. inFlight is left out, as no call outlives the
// process.
void ServerManager::SaveRuns() {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& run : runs_) {
    if (run.recordSent && !run.claimScore && !run.claimCoins) continue;
    list.push_back({{"ticket", nlohmann::json(run.ticket)},
                    {"record", run.record},
                    {"score", run.score},
                    {"coins", run.coins},
                    {"ads", run.ads},
                    {"claimScore", run.claimScore},
                    {"claimCoins", run.claimCoins},
                    {"recordSent", run.recordSent}});
  }
  if (list.empty()) {
    if (!Prefs::HasKey(KEY_PENDING_RUNS)) return;
    Prefs::DeleteKey(KEY_PENDING_RUNS);
  } else {
    Prefs::SetString(KEY_PENDING_RUNS, list.dump());
  }
  Prefs::Save();
}

// Must run before the first SaveRuns, which replaces the stored list with runs_. It does: an entry
// needs a ticket, and SendPendingRuns loads right after the first ticket arrives.
void ServerManager::LoadRuns() {
  if (runsLoaded_) return;
  runsLoaded_ = true;
  if (!Prefs::HasKey(KEY_PENDING_RUNS)) return;
  // Parsing without exceptions: broken text gives a value that is not an array.
  auto list = nlohmann::json::parse(Prefs::GetString(KEY_PENDING_RUNS, "[]"), nullptr, false);
  if (!list.is_array()) {
    Debug::LogError("The kept runs could not be read; they are dropped");
    Prefs::DeleteKey(KEY_PENDING_RUNS);
    return;
  }
  for (const auto& j : list) {
    if (!j.is_object() || !j.contains("ticket")) continue;
    auto ticket = protocol::FromJson<protocol::RunTicket>(j["ticket"]);
    if (!ticket || !SeedOf(ticket.value())) continue;
    KeptRun run;
    run.ticket = ticket.value();
    run.record = j.value("record", "");
    run.score = j.value("score", 0);
    run.coins = j.value("coins", 0);
    run.ads = j.value("ads", std::vector<std::string>{});
    run.claimScore = j.value("claimScore", false);
    run.claimCoins = j.value("claimCoins", false);
    run.recordSent = j.value("recordSent", false);
    bool known = false;
    for (const auto& r : runs_) known = known || r.ticket.RunId == run.ticket.RunId;
    // An entry already in memory wins over the stored one, and a run without a record has nothing
    // to send.
    if (!known && !run.record.empty()) runs_.push_back(std::move(run));
  }
}

void ServerManager::WatchReplay(const protocol::ReplayRequest& which, int speed) {
  OpenIndicator();
  Handle<ServerManager> self(this);
  BackendClient::Get().GetReplay(
      which,
      [self, speed](const protocol::ReplayResult& replay) {
        if (!self) return;
        self->CloseIndicator();
        auto record = protocol::DecodeBase64(replay.Record);
        uint64_t seed = 0;
        auto [ptr, ec] = std::from_chars(replay.Seed.data(), replay.Seed.data() + replay.Seed.size(), seed, 16);
        // The record is tested before it is dereferenced, and playReplay comes last, so its own
        // false ends in the same alert as a damaged seed or record.
        if (!record || ec != std::errc() || ptr != replay.Seed.data() + replay.Seed.size() || !playReplay ||
            !playReplay(seed, replay.AdFree, *record, speed)) {
          Debug::LogError("The replay of run " + replay.RunId + " cannot be played now");
          self->Alert(Localization::Get().GetTranslation("name_replay_unplayable"), nullptr, TERM_OK);
        }
      },
      [self](const BackendError& e) {
        if (self) self->FailureCallback(e);
      });
}

}  // namespace chroma

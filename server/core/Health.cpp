/*
 * Keeps the last known state of the store and the rank index, and logs when a state changes.
 * States and counts are atomics that can be read without a lock, while the reason texts sit behind
 * one mutex. Reports of success and failure may come from several threads, so transitions use
 * atomic exchanges, and the previous value decides whether to log.
 */
#include "server/core/Health.h"

#include <spdlog/spdlog.h>

namespace chroma::server {

std::string_view ToString(StoreState s) {
  switch (s) {
    case StoreState::Ok: return "ok";
    case StoreState::Unavailable: return "unavailable";
    case StoreState::Full: return "full";
    case StoreState::ReadOnly: return "read-only";
  }
  return "unavailable";
}

std::string_view ToString(RanksState s) {
  switch (s) {
    case RanksState::Ok: return "ok";
    case RanksState::Unreachable: return "unreachable";
    case RanksState::Rebuilding: return "rebuilding";
    case RanksState::Behind: return "behind";
  }
  return "unreachable";
}

void Health::StoreAnswered(bool write) {
  StoreState was = store_.load();
  if (was == StoreState::Ok) return;
  // A successful read proves nothing about Full or ReadOnly, which stop writes only.
  if (!write && was != StoreState::Unavailable) return;
  // If another thread changed the state since the load, its report stands and this call leaves it
  // alone. Of several threads reporting the same recovery, one logs it.
  if (!store_.compare_exchange_strong(was, StoreState::Ok)) return;
  spdlog::info("the store answers again{} (it was {})", write ? " and takes writes" : "", ToString(was));
  std::lock_guard lock(mutex_);
  storeWhy_.clear();
}

void Health::StoreFailed(StoreState state, std::string_view why) {
  ++storeFailures_;
  StoreState was = store_.exchange(state);
  std::lock_guard lock(mutex_);
  storeWhy_ = std::string(why);
  // A repeated failure refreshes the reason and the count but is not logged again.
  if (was == state) return;
  if (state == StoreState::Full || state == StoreState::ReadOnly) {
    spdlog::error("the store refuses writes ({}): writes answer 503 StoreUnavailable, reads are still served: {}",
                  ToString(state), why);
  } else {
    spdlog::error("the store is unavailable: requests that need it answer 503 StoreUnavailable: {}", why);
  }
}

void Health::SetRanks(RanksState state, std::string_view why) {
  RanksState was = ranks_.exchange(state);
  std::lock_guard lock(mutex_);
  ranksWhy_ = std::string(why);
  if (was == state) return;
  if (state == RanksState::Ok) {
    spdlog::info("the rank index is in step again (it was {})", ToString(was));
  } else {
    spdlog::warn("the rank index is {}: {}", ToString(state), why);
  }
}

std::string Health::storeProblem() const {
  std::lock_guard lock(mutex_);
  return storeWhy_;
}

std::string Health::ranksProblem() const {
  std::lock_guard lock(mutex_);
  return ranksWhy_;
}

bool Health::Ready(bool ranksRequired) const {
  if (store_.load() != StoreState::Ok) return false;
  // Behind still counts as ready; Unreachable and Rebuilding do not when ranks are required.
  return !ranksRequired || ranks_.load() == RanksState::Ok || ranks_.load() == RanksState::Behind;
}

}  // namespace chroma::server

// What the server needs of the run core: a run record replayed from the
// setup the server knows (the seed of the ticket it issued, the coins a tile
// pays the account), giving the figures the server accepts. The core's
// decoder is strict: a record it refuses (truncated, oversized, two steps in
// one tick, inputs after the end...) is a RunRecordInvalid error naming why.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <functional>
#include <string>
#include <vector>

#include "protocol/Base64.h"
#include "server/core/Error.h"

namespace chroma::server {

struct RunSetup {
  uint64_t seed = 0;
  bool adFree = false;  // the ad-free entitlement: two coins a coin tile
};

struct ReplayedRun {
  int32_t score = 0;
  int32_t coins = 0;
  bool finished = false;      // the run reached its result (not left through the pause popup)
  // What it counts toward today's missions PlayCount, Score and Fever.
  int32_t missionPlays = 0;
  int32_t missionScore = 0;
  int32_t missionFevers = 0;
  int64_t ticks = 0;                  // game time the run took, in ticks
  std::chrono::milliseconds played{};  // the same in milliseconds
  // The rewarded ads the run took (its ad continue, its ad fever), in the
  // order of the record's inputs: each needs a view of its own.
  std::vector<protocol::AdPlacement> ads;
};

using RunReplayer = std::function<Result<ReplayedRun>(const RunSetup&, const std::vector<uint8_t>& record)>;

// The run core's replay.
Result<ReplayedRun> ReplayWithRunCore(const RunSetup& setup, const std::vector<uint8_t>& record);

// Records travel as base64 (protocol/Base64.h).
using protocol::DecodeBase64;
using protocol::EncodeBase64;

}  // namespace chroma::server

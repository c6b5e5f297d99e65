// What the server needs of the run core: a run record replayed from the
// setup the server knows (the seed of the ticket it issued, the coins a tile
// pays the account), giving the figures the server accepts. The core's
// decoder is strict: a record it refuses (truncated, oversized, two steps in
// one tick, inputs after the end...) is a RunRecordInvalid error naming why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/core/Error.h"

namespace chroma::server {

struct RunSetup {
  uint64_t seed = 0;
  bool adFree = false;  // the ad-free entitlement: two coins a coin tile
};

struct ReplayedRun {
  int32_t score = 0;
  int32_t coins = 0;
  int32_t fevers = 0;  // fevers started with the fever button (the Fever mission)
  int32_t plays = 0;   // finished runs the record counts for (the PlayCount mission)
  int64_t ticks = 0;   // game time the run took, in ticks of 1/60 s
};

using RunReplayer = std::function<Result<ReplayedRun>(const RunSetup&, const std::vector<uint8_t>& record)>;

// The run core's replay.
Result<ReplayedRun> ReplayWithRunCore(const RunSetup& setup, const std::vector<uint8_t>& record);

// Base64 with padding, as records travel; nullopt for a text that is not
// strictly that (no white space, no missing padding).
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);
std::string EncodeBase64(const std::vector<uint8_t>& bytes);

}  // namespace chroma::server

/*
 * Replays a run record through the run core, copies the outcome into the server's own figures,
 * then decodes the same record again to collect the rewarded ads from its inputs.
 */
#include "server/core/RunReplay.h"

#include "runcore/RunCore.h"

namespace chroma::server {

Result<ReplayedRun> ReplayWithRunCore(const RunSetup& setup, const std::vector<uint8_t>& record) {
  runcore::RunSetup core;
  core.seed = setup.seed;
  core.adFree = setup.adFree;
  auto outcome = runcore::Replay(core, std::span<const uint8_t>(record.data(), record.size()));
  if (!outcome) return MakeError(ErrorCode::RunRecordInvalid, outcome.error().Message());
  const runcore::RunOutcome& o = outcome.value();
  ReplayedRun out;
  out.score = o.score;
  out.coins = o.coins;
  out.finished = o.finished;
  out.missionPlays = o.missions.play;
  out.missionScore = o.missions.score;
  out.missionFevers = o.missions.fever;
  out.ticks = o.endTick;
  // Widened to 64 bits before the multiplication, so a long run cannot overflow a narrower type;
  // the division drops any fraction of a millisecond.
  out.played = std::chrono::milliseconds(int64_t{o.endTick} * 1000 / runcore::kTicksPerSecond);
  // The replay took the record, so it decodes.
  if (auto decoded = runcore::DecodeRecord(std::span<const uint8_t>(record.data(), record.size())))
    for (const auto& input : decoded.value().inputs) {
      // CheckRun pairs ads[i] with the claim's i-th view, so reordering or merging entries would
      // check views against the wrong placement.
      if (input.kind == runcore::InputKind::ContinueAd) out.ads.push_back(protocol::AdPlacement::Continue);
      if (input.kind == runcore::InputKind::FeverAd) out.ads.push_back(protocol::AdPlacement::Fever);
    }
  return out;
}

}  // namespace chroma::server

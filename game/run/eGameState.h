#pragma once

namespace chroma {

// The run's state machine: set up and waiting for the first step, in
// progress, or no run (also the state right after a death).
enum class eGameState : int { GameReady = 0, GameIng = 1, GameEnd = 2 };

}  // namespace chroma

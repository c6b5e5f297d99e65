#pragma once
// The run's state machine: set up and waiting for the first step, in
// progress, or no run (also the state right after a death). The run core
// owns it; the game names it here.
#include "runcore/RunCore.h"

namespace chroma {

using runcore::eGameState;

}  // namespace chroma

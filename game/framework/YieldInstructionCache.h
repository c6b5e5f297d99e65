#pragma once
// Shared wait objects for the timed step sequences: one timed wait per
// distinct number of seconds (keys equal when the floats compare equal), so a
// repeated wait of the same length reuses one object.
#include "game/platform/Routine.h"

namespace chroma {

class YieldInstructionCache {
 public:
  static const chroma::WaitForSeconds& WaitForSeconds(float seconds);
  static const chroma::WaitForEndOfFrame& WaitForEndOfFrame();
  static const chroma::WaitForFixedUpdate& WaitForFixedUpdate();
  static int cachedIntervals();
};

}  // namespace chroma

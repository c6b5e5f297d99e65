#pragma once
// Stop tunables of a waypoint. The game keeps the component in its scenes;
// nothing in the code reads the values.
#include "game/platform/SceneObject.h"

namespace chroma {

class PatrolWaypoint : public Component {
 public:
  float StopProbability = 0.5f;
  float StopDuration = 3;
  float StopDurationVariation = 2;
};

}  // namespace chroma

#pragma once
// What the run needs of the lobby screen: it hides the lobby when a run
// starts and shows it again, with its timers restarted, when the run is
// reset. The lobby screen implements it; the run never sees more of it.
#include "game/platform/SceneObject.h"

namespace chroma {

class LobbyView : public Component {
 public:
  // Restarts the countdowns of the timed rewards from the profile.
  virtual void SetTimer() = 0;
};

}  // namespace chroma

#pragma once
// Freezes the run (time scale 0) and offers the way back to the lobby, which
// abandons the run: no score submission, no coins, no mission progress.
#include "game/framework/BaseUI.h"

namespace chroma {

class PausePopup : public BaseUI<PausePopup> {
 public:
  void Open() override;
  void Close() override;
  void OnClicklLobby();
};

}  // namespace chroma

#pragma once
// Asks whether to leave the game; opened by the back key outside a run.
#include "game/framework/BaseUI.h"

namespace chroma {

class QuitPopup : public BaseUI<QuitPopup> {
 public:
  // Bound to the quit button: closes the popup, then asks the platform to quit.
  void OnClickQuit();
};

}  // namespace chroma

/*
 * Closes the popup first, then hands over to the platform.
 */
#include "game/screens/QuitPopup.h"

#include "game/platform/OS.h"

namespace chroma {

void QuitPopup::OnClickQuit() {
  Close();
  OS::Get().Quit();
}

}  // namespace chroma

#pragma once
// Asks a player without a display name for one. The name is checked here
// (ExtendMethod::CheckText, at most 10 characters) and then sent; the popup
// stays open until the backend front closes it on success, and shows the
// invalid-name toast itself when the local check refuses the name.
#include "game/framework/BaseUI.h"

namespace chroma {

class DisplayNamePopup : public BaseUI<DisplayNamePopup> {
 public:
  static constexpr int MAX_LENGTH = 10;

  InputField* inputField = nullptr;

  // Bound to the confirm button.
  void OnClikDisplayName();
};

}  // namespace chroma

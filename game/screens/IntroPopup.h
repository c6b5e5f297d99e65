#pragma once
// The opening title shown while the game signs in.
#include "game/framework/BaseUI.h"

namespace chroma {

class IntroPopup : public BaseUI<IntroPopup> {
 public:
  // Plays the intro sound; the template's title animation calls it.
  void SoundIntro();
};

}  // namespace chroma

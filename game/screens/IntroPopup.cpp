/*
 * Hands the intro sound to the shared SoundManager, keeping no state.
 */
#include "game/screens/IntroPopup.h"

namespace chroma {

void IntroPopup::SoundIntro() { SoundManager::Instance()->SetSound(eSoundType::Intro); }

}  // namespace chroma

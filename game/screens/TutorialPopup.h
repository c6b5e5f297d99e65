#pragma once
// How to play: pages of pictures and short texts, built by the template.
#include "game/framework/BaseUI.h"

namespace chroma {

class TutorialPopup : public BaseUI<TutorialPopup> {};

}  // namespace chroma

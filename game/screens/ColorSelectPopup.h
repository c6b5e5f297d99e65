#pragma once
// The colour-set selection: the colours a slot of the joystick can take.
#include "game/framework/BaseUI.h"

namespace chroma {

class ColorSelectPopup : public BaseUI<ColorSelectPopup> {};

}  // namespace chroma

#pragma once
// Options: volumes, language, control side, account and links.
#include "game/framework/BaseUI.h"

namespace chroma {

class OptionPopup : public BaseUI<OptionPopup> {};

}  // namespace chroma

#pragma once
// The busy indicator shown while a backend request or a rewarded ad is under
// way. One shared indicator: a second Open changes nothing, the first Close
// hides it.
#include "game/framework/BaseUI.h"

namespace chroma {

class ServerIndicatorPopup : public BaseUI<ServerIndicatorPopup> {};

}  // namespace chroma

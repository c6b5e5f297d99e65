#pragma once
// The six daily missions and the all-missions bonus.
#include "game/framework/BaseUI.h"

namespace chroma {

class DailyMissionPopup : public BaseUI<DailyMissionPopup> {};

}  // namespace chroma

#pragma once
// The daily-reward calendar: today's reward and its advertisement bonus.
#include "game/framework/BaseUI.h"

namespace chroma {

class DailyRewardPopup : public BaseUI<DailyRewardPopup> {};

}  // namespace chroma

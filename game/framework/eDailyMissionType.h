#pragma once

namespace chroma {

// The six daily missions, in claim-index order.
enum class eDailyMissionType { PlayCount = 0, Score = 1, Fever = 2, Ad = 3, DailyCheck = 4, All = 5 };

}  // namespace chroma

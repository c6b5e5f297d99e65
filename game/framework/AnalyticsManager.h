#pragma once
// The game's single front to the analytics service: fixed event names,
// forwarded as they are to the process's analytics service (Analytics::Get()).
// It logs "Init" in its first frame and does nothing else of its own.
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "game/framework/Singleton.h"
#include "game/platform/Analytics.h"

namespace chroma {

class AnalyticsManager : public MonoSingleton<AnalyticsManager> {
 public:
  void Start() override;

  void Log(const std::string& value);
  // "DailyMission" with "MissionIndex" = index.
  void LogMission(int index);
  void LogParameter(const std::string& name, std::span<const AnalyticsParameter> parameters);
  void LogParameter(const std::string& name, std::initializer_list<AnalyticsParameter> parameters);
};

}  // namespace chroma

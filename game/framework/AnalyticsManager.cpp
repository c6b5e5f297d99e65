/*
 * Passes each event straight to the process's analytics service, keeping no state and adding only
 * the fixed names used by Start and LogMission.
 */
#include "game/framework/AnalyticsManager.h"

namespace chroma {

void AnalyticsManager::Start() { Log("Init"); }

void AnalyticsManager::Log(const std::string& value) { Analytics::Get().LogEvent(value); }

void AnalyticsManager::LogMission(int index) { Analytics::Get().LogEvent("DailyMission", "MissionIndex", index); }

void AnalyticsManager::LogParameter(const std::string& name, std::span<const AnalyticsParameter> parameters) {
  Analytics::Get().LogEvent(name, parameters);
}

// Lets a caller write the parameters in braces at the call.
void AnalyticsManager::LogParameter(const std::string& name, std::initializer_list<AnalyticsParameter> parameters) {
  Analytics::Get().LogEvent(name, parameters);
}

}  // namespace chroma

#pragma once
// The leaderboard and display-name screens' content: their templates, and
// the hooks through which the backend front and the profile open and close
// them.
#include "game/platform/SceneObject.h"

namespace chroma::content {

// Registers "UI/LeaderBoardPopup" and "UI/DisplayNamePopup".
void RegisterLeaderboardTemplates();
// Called while the main scene is built: points
// DataManager::openDisplayNamePopup at the name popup at once, and
// ServerManager::openLeaderBoard and ServerManager::closeDisplayName at the
// two screens when the scene wakes (only when it has a ServerManager).
void WireLeaderboardHooks();

}  // namespace chroma::content

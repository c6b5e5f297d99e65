#pragma once
// The areas of the game the driver reaches, one file each: its calls and its
// parts of the state line.
#include "game/driver/Driver.h"

namespace chroma::driver {

// RunCalls.cpp: GameManager, GameUI, the run's popups and the lobby; the
// state parts run, tiles, avatar, hud, lobby and runPopups.
void AddRunRows(Registry& registry);
// ScreenCalls.cpp: the popup stack, alerts, the tutorial, toasts; the state
// parts screens, popups and toast.
void AddScreenRows(Registry& registry);
// AdCalls.cpp: the ad front, the house ad network, the reward confirmation;
// the state part ads.
void AddAdRows(Registry& registry);
// ProfileCalls.cpp: the profile values a script sets up; the state part
// profile.
void AddProfileRows(Registry& registry);
// LeaderboardCalls.cpp: the leaderboard and the display-name popup.
void AddLeaderboardRows(Registry& registry);
// ShopCalls.cpp: the cosmetics shop, its cells and the colour-set popup; the
// state parts shop, colorSelect and runLook.
void AddShopRows(Registry& registry);

// Every area above.
void AddAllRows(Registry& registry);

}  // namespace chroma::driver

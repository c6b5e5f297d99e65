#pragma once
// The areas of the game the driver reaches, one file each: its calls and its
// parts of the state line.
#include "game/driver/Driver.h"

namespace chroma::driver {

// RunCalls.cpp: GameManager, GameUI, the run's popups; the state parts run,
// tiles, avatar, hud and runPopups.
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
// LobbyCalls.cpp: the lobby's buttons and timers; the state part lobby.
void AddLobbyRows(Registry& registry);
// CoinShopCalls.cpp: the coin shop; the state part coinShop.
void AddCoinShopRows(Registry& registry);
// DailyCalls.cpp: the daily missions and the daily-reward calendar; the state
// parts dailyMission and dailyReward.
void AddDailyRows(Registry& registry);

// OptionCalls.cpp: the options screen; the state parts options, sound,
// language and os.
void AddOptionRows(Registry& registry);
// ShopCalls.cpp: the cosmetics shop, its cells and the colour-set popup; the
// state parts shop, colorSelect and runLook.
void AddShopRows(Registry& registry);

// PictureCalls.cpp: the drawn picture (Picture.h); the state parts window,
// drawn and onTop.
void AddPictureRows(Registry& registry);

// Every area above.
void AddAllRows(Registry& registry);

}  // namespace chroma::driver

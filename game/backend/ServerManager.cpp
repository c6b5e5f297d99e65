#include "game/backend/ServerManager.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/platform/Log.h"
#include "game/platform/Preferences.h"
#include "game/run/ResultPopup.h"
#include "protocol/Records.h"

namespace chroma {

namespace {

// The catalogue the title ships with (assets/seed), which the local stand-in
// serves in place of the backend's.
std::vector<protocol::CatalogItem> BundledCatalog() {
  std::ifstream in(std::string(CHROMA_ASSETS_DIR) + "/seed/catalog-1.00.json");
  if (!in) {
    Debug::LogWarning("ServerManager: no bundled catalogue; signing in with none");
    return {};
  }
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = protocol::Parse<std::vector<protocol::CatalogItem>>(text.str());
  if (!parsed) {
    Debug::LogError("ServerManager: bundled catalogue unreadable: " + parsed.error());
    return {};
  }
  return parsed.value();
}

protocol::DateTime ServerNow() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

}  // namespace

void ServerManager::Awake() {
  if (!KeepAsPersistentSingleton()) return;
  DataManager::Instance()->sendDailyMissionReset = [] { ServerManager::Instance()->SendDailyMissionReset(); };
}

void ServerManager::Start() {
  if (Instance() == this) Login();
}

void ServerManager::Login() {
  if (loggedIn_) return;
  // Local stand-in: a guest account kept under "userId", a fresh profile and
  // the bundled catalogue.
  DataManager* dm = DataManager::Instance();
  std::string id = Prefs::GetString("userId");
  if (id.empty()) {
    // A seeded run keeps its id reproducible; otherwise a random one.
    const unsigned seed = GameSettings::Get().seed;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  seed != 0 ? static_cast<unsigned long long>(seed)
                            : (static_cast<unsigned long long>(std::random_device{}()) << 32) ^ std::random_device{}());
    id = std::string("guest-") + hex;
    Prefs::SetString("userId", id);
  }
  protocol::SignInPayload payload;
  protocol::PlayerProfile profile;
  profile.DisplayName = dm->displayName.empty() ? "Guest" + id.substr(id.size() - 4) : dm->displayName;
  payload.Profile = profile;
  payload.VirtualCurrency["CO"] = dm->coin();
  dm->InitUserData(id, payload);
  protocol::LoginData login;
  login.Time = ServerNow();
  login.Score = dm->score;
  login.Rank = dm->rank;
  login.FeverTicket = dm->feverTicket();
  login.Catalog = BundledCatalog();
  login.CoinTime = protocol::EarliestDateTime();
  login.FeverTime = protocol::EarliestDateTime();
  protocol::DailyMission mission;
  mission.Time = login.Time;
  mission.MissionClear.assign(5, 0);
  login.DailyMission = mission;
  dm->SetLoginData(login);
  loggedIn_ = true;
  GameEventManager::Instance()->OnEventLoginSucess();
}

void ServerManager::SetScore(int score) {
  DataManager* dm = DataManager::Instance();
  dm->score = score;
  // Local stand-in for "NewBestScore": no leaderboard, so the rank stays.
  const int preRank = dm->rank;
  ResultPopup::Instance()->SetResult(score, preRank);
}

void ServerManager::SetRewardCoin(int coin, bool isAd) {
  DataManager* dm = DataManager::Instance();
  if (!isAd) {
    dm->coin(dm->coin() + coin);
    return;
  }
  // Local stand-in for the rewarded "RewardCoin": the run's coins plus the
  // fixed bonus the confirmation shows.
  dm->coin(dm->coin() + coin + AD_REWARD_COIN);
}

void ServerManager::SendStartFever() {
  // Local stand-in: the ticket was already taken off by the caller, which is
  // what "StartFever" answers.
}

void ServerManager::SendCoinRevive() {
  DataManager* dm = DataManager::Instance();
  // Local stand-in for "CoinRevive": the balance after paying.
  dm->coin(dm->coin() - REVIVE_PRICE);
}

void ServerManager::SendPurchaseFeverTicket() {
  DataManager* dm = DataManager::Instance();
  if (dm->coin() < FEVER_TICKET_PRICE) return;
  dm->coin(dm->coin() - FEVER_TICKET_PRICE);
  dm->feverTicket(dm->feverTicket() + 1);
}

void ServerManager::SendCoinReward() {
  // Local stand-in for "TimeRewardCoin": 50 coins, next claim in 10 minutes.
  DataManager* dm = DataManager::Instance();
  dm->coin(dm->coin() + AD_REWARD_COIN);
  dm->coinRewardTime = TimeManager::Instance()->currentTime() + std::chrono::minutes(10);
}

void ServerManager::SendFeverReward() {
  // Local stand-in for "TimeRewardFever": one ticket, next claim in 30 minutes.
  DataManager* dm = DataManager::Instance();
  dm->feverTicket(dm->feverTicket() + 1);
  dm->feverRewardTime = TimeManager::Instance()->currentTime() + std::chrono::minutes(30);
}

void ServerManager::SendDailyMissionReset() {
  // "DailyMissionReset": nothing is done with the reply.
}

void ServerManager::SendDailyReward(bool isAd) {
  // Local stand-in for "DailyReward": marks today's day (or its ad bonus).
  DataManager* dm = DataManager::Instance();
  auto& data = dm->userDailyRewardData;
  int day = -1;
  for (size_t i = 0; i < data.Day.size(); ++i)
    if (data.Day[i] == 1) day = static_cast<int>(i);
  if (!isAd) {
    const size_t next = static_cast<size_t>(day + 1);
    if (next < data.Day.size()) data.Day[next] = 1;
    day = static_cast<int>(next);
  } else if (day >= 0 && static_cast<size_t>(day) < data.AD.size()) {
    data.AD[static_cast<size_t>(day)] = 1;
  }
  data.Time = TimeManager::Instance()->currentTime();
  GameEventManager::Instance()->OnEventDailyReward(day, isAd);
}

void ServerManager::SendDailyMissionClear(eDailyMissionType type) {
  // Local stand-in for "DailyMissionClear": marks the mission claimed.
  DataManager* dm = DataManager::Instance();
  if (dm->dailyMission) {
    const int i = static_cast<int>(type);
    if (type == eDailyMissionType::All)
      dm->dailyMission->MissionAll = true;
    else if (i >= 0 && static_cast<size_t>(i) < dm->dailyMission->MissionClear.size())
      dm->dailyMission->MissionClear[static_cast<size_t>(i)] = 1;
  }
  GameEventManager::Instance()->OnEventDailyMissionClear(type);
}

void ServerManager::SendItemPurchase(std::shared_ptr<ItemData> data, int coin) {
  if (!data) return;
  DataManager* dm = DataManager::Instance();
  if (dm->coin() < coin) return;
  // Local stand-in for the catalogue purchase: one granted entry.
  protocol::InventoryItem granted;
  granted.ItemId = data->itemId();
  granted.UnitPrice = static_cast<uint32_t>(coin);
  dm->userInventory.push_back(granted);
  dm->coin(dm->coin() - coin);
  GameEventManager::Instance()->OnEventItemChanged();
}

void ServerManager::GetLeaderBoard() {
  // Local stand-in: the cached list is all there is.
  DataManager::Instance()->isleaderBoard = true;
}

void ServerManager::SendUpdateDisplay(std::string value) { DataManager::Instance()->displayName = std::move(value); }

void ServerManager::GoogleLinkLogin() {
  if (isCheckGoogleLink) return;
  // No platform sign-in on this build: the link is refused.
  Debug::LogWarning("ServerManager: Google account link is not available");
}

}  // namespace chroma

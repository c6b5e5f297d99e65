// The profile values a script sets up before a run (balances, entitlement,
// control layout), and the profile's part of the state line.
#include <nlohmann/json.hpp>

#include "game/data/DataManager.h"
#include "game/driver/Areas.h"
#include "game/driver/Rows.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

DataManager* Dm() { return DataManager::Instance(); }

json WornItem(const std::shared_ptr<ItemData>& item) {
  if (!item) return nullptr;
  return {{"index", item->index}, {"itemId", item->itemId()}};
}

void ProfileState(json& state) {
  DataManager* dm = Dm();
  state = {
      // Whether an account is signed in, not its id: ids are random, and the
      // same seed and script must print the same lines.
      {"signedIn", !dm->accountId.empty()},
      {"displayName", dm->displayName},
      {"coin", dm->coin()},
      {"feverTicket", dm->feverTicket()},
      {"score", static_cast<int32_t>(dm->score)},
      {"rank", dm->rank},
      {"isAdRemove", static_cast<bool>(dm->isAdRemove)},
      {"color3", dm->color3},
      {"missionPlay", dm->missionPlay()},
      {"missionScore", dm->missionScore()},
      {"missionFever", dm->missionFever()},
      {"missionAd", dm->missionAd()},
      {"body", WornItem(dm->currentBody())},
      {"face", WornItem(dm->currentFace())},
      {"effect", WornItem(dm->currentEffect())},
      {"items",
       {{"body", dm->bodyItems.size()},
        {"face", dm->faceItems.size()},
        {"effect", dm->effectItems.size()},
        {"color", dm->colorItems.size()}}},
      {"inventory", dm->userInventory.size()},
  };
}

}  // namespace

void AddProfileRows(Registry& registry) {
  registry.AddCalls({
      IntCall("DataManager.coin",
              [](int v) {
                Dm()->coin(v);
                return std::string();
              }),
      IntCall("DataManager.feverTicket",
              [](int v) {
                Dm()->feverTicket(v);
                return std::string();
              }),
      BoolCall("DataManager.isAdRemove", [](bool v) { Dm()->isAdRemove = v; }),
      BoolCall("DataManager.isJoystick", [](bool v) { Dm()->isJoystick(v); }),
  });
  registry.AddStates({{"profile", ProfileState}});
}

}  // namespace chroma::driver

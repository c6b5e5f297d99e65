#include "game/screens/LeaderBoardCell.h"

#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/BaseUI.h"
#include "game/framework/ExtendMethod.h"
#include "game/screens/LeaderBoardPopup.h"

namespace chroma {

void LeaderBoardCell::SetFlag(Image* image, const std::string& countryCode) {
  if (!image) return;
  if (countryCode.empty())
    ExtendMethod::SetSprite(image, std::shared_ptr<Sprite>());
  else
    ExtendMethod::SetSprite(image, countryCode);
  // No country, or one without a flag sprite: no flag rather than a blank box.
  image->gameObject()->SetActive(image->sprite != nullptr);
}

void LeaderBoardCell::Awake() {
  if (buttonWatch) buttonWatch->onClick.AddListener([this] { OnClickWatch(1); });
  if (buttonWatchFast) buttonWatchFast->onClick.AddListener([this] { OnClickWatch(4); });
}

void LeaderBoardCell::OnClickWatch(int speed) {
  if (runId.empty()) return;
  protocol::ReplayRequest which;
  which.RunId = runId;
  if (BaseUI<LeaderBoardPopup>::HasInstance()) BaseUI<LeaderBoardPopup>::Instance()->Close();
  ServerManager::Instance()->WatchReplay(which, speed);
}

void LeaderBoardCell::Initialize(const protocol::LeaderboardEntry& entry) {
  // Position 0 is rank 1: odd ranks (even positions) take the odd colour.
  ExtendMethod::SetColor(imageBG, entry.Position % 2 != 0 ? evenNumbersColor : oddnumbersColor);

  const bool isRanker = entry.Position < 3;
  ExtendMethod::SetColor(textRank, isRanker ? rankerColor : userColor, true);
  ExtendMethod::SetActive(objRanker, isRanker);

  ExtendMethod::SetText(textRank, static_cast<long long>(entry.Position) + 1);
  ExtendMethod::SetText(textID, entry.DisplayName.empty() ? entry.AccountId : entry.DisplayName);

  const auto& locations = entry.Profile.Locations;
  SetFlag(imageCountry, locations.empty() ? std::string() : locations.front().CountryCode);

  ExtendMethod::SetText(textScore, entry.StatValue);
  ExtendMethod::SetActive(objPlayer, entry.AccountId == DataManager::Instance()->accountId);
  runId = entry.RunId.value_or("");
  ExtendMethod::SetActive(objWatch, !runId.empty());
}

}  // namespace chroma

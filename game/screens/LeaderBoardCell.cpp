#include "game/screens/LeaderBoardCell.h"

#include <cctype>

#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/BaseUI.h"
#include "game/framework/ExtendMethod.h"
#include "game/platform/Localization.h"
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

std::string LeaderBoardCell::ShownName(const std::string& displayName, const std::string& accountId) {
  if (!displayName.empty()) return displayName;
  // The last four letters or digits of the id, upper case.
  std::string tag;
  for (auto it = accountId.rbegin(); it != accountId.rend() && tag.size() < 4; ++it) {
    const auto c = static_cast<unsigned char>(*it);
    if (std::isalnum(c)) tag.insert(tag.begin(), static_cast<char>(std::toupper(c)));
  }
  const std::string word = Localization::Get().GetTranslation(TERM_UNNAMED);
  return tag.empty() ? word : ExtendMethod::SetParameter(word + " #{0}", "0", tag);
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
  DataManager* dm = DataManager::Instance();
  const bool own = entry.AccountId == dm->accountId;
  ExtendMethod::SetText(textID, ShownName(entry.DisplayName, entry.AccountId));

  // The player's own row shows the country the player is known by, as the
  // own line above the rows does, even before the board has it.
  const auto& locations = entry.Profile.Locations;
  std::string country = locations.empty() ? std::string() : locations.front().CountryCode;
  if (own && country.empty()) country = dm->countryCode;
  SetFlag(imageCountry, country);

  ExtendMethod::SetText(textScore, entry.StatValue);
  ExtendMethod::SetActive(objPlayer, own);
  runId = entry.RunId.value_or("");
  ExtendMethod::SetActive(objWatch, !runId.empty());
}

}  // namespace chroma

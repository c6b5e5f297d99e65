#pragma once
// One row of the leaderboard: rank, name, score and flag of an entry, with
// alternating backgrounds, a marker on the top three and one on the
// player's own row, and, when the server keeps the entry's best run, the
// buttons that watch it at speed 1 and 4. Rows are pooled by the leaderboard's grid, so Initialize
// sets every field a previous entry may have changed.
#include <string>

#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "protocol/Records.h"

namespace chroma {

class LeaderBoardCell : public Component {
 public:
  Text* textRank = nullptr;
  Text* textID = nullptr;
  Text* textScore = nullptr;
  Image* imageBG = nullptr;
  Image* imageCountry = nullptr;
  SceneObject* objPlayer = nullptr;
  SceneObject* objRanker = nullptr;
  SceneObject* objWatch = nullptr;  // holds the two watch buttons
  Button* buttonWatch = nullptr;
  Button* buttonWatchFast = nullptr;
  std::string runId;  // the entry's kept best run, empty when none
  Color evenNumbersColor = Color::White();
  Color oddnumbersColor = Color::White();
  Color rankerColor = Color::White();
  Color userColor = Color::White();

  void Initialize(const protocol::LeaderboardEntry& entry);
  void Awake() override;
  // Closes the leaderboard and plays the row's run back.
  void OnClickWatch(int speed);

  // The flag sprite named by a two-letter country code; the image is hidden
  // when there is no code or no flag of that name.
  static void SetFlag(Image* image, const std::string& countryCode);
  // The name a row shows: the display name, or for a player who has none
  // "Player" and a short tag of the account id, the same on every device
  // ("Player #3F9A"), never the whole id.
  static std::string ShownName(const std::string& displayName, const std::string& accountId);
  static constexpr const char* TERM_UNNAMED = "name_leaderboard_unnamed";
};

}  // namespace chroma

#pragma once
// The global leaderboard: the held top entries in a recycling grid of
// LeaderBoardCell rows, and above them the player's own line (rank, name,
// best score, flag). Opened by the backend front once the list is held; every
// opening reads the profile again. An empty list shows objEmpty, a line
// that says no one has a score yet, instead of a blank grid.
#include <vector>

#include "game/framework/BaseUI.h"
#include "game/platform/GridView.h"
#include "protocol/Records.h"

namespace chroma {

class LeaderBoardPopup : public BaseUI<LeaderBoardPopup> {
 public:
  // Template name of the grid's rows.
  static constexpr const char* CELL_TEMPLATE = "LeaderBoardCell";

  GridView* scrollView = nullptr;
  Text* textUserRank = nullptr;
  Text* textUserID = nullptr;
  Text* textUserScore = nullptr;
  Image* imageCountry = nullptr;
  // Shown while the list is empty.
  SceneObject* objEmpty = nullptr;
  std::vector<protocol::LeaderboardEntry> leaderBoardList;

  void Initialize() override;
  void Open() override;

  // The row for itemIndex from the grid's pool, or null outside the list.
  SceneObject* OnGetItemByRowColumn(GridView& gridView, int itemIndex, int row, int column);
};

}  // namespace chroma

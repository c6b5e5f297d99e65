/*
 * Shows the board from the copy DataManager holds and feeds it to the grid row by row. Initialize
 * gives the grid a callback, Open refreshes the player's own line and copies the list, and the
 * grid then asks OnGetItemByRowColumn for the rows it shows. The copy has to be in place before
 * the grid is told the count, because the callback indexes into it.
 */
#include "game/screens/LeaderBoardPopup.h"

#include <string>

#include "game/data/DataManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/screens/LeaderBoardCell.h"

namespace chroma {

void LeaderBoardPopup::Initialize() {
  BaseUI::Initialize();
  if (!scrollView) return;
  scrollView->Initialize(5, [this](GridView& grid, int itemIndex, int row, int column) {
    return OnGetItemByRowColumn(grid, itemIndex, row, column);
  });
}

void LeaderBoardPopup::Open() {
  BaseUI::Open();
  AnalyticsManager::Instance()->Log("open_leaderboard");
  // This screen always ends at the banner's upper edge.
  ApplyBannerLayout();

  DataManager* dm = DataManager::Instance();
  // Ranks count from 0 and a negative one means no rank: 0 reads "1", 41 reads "42", -1 reads "-".
  ExtendMethod::SetText(textUserRank, dm->rank < 0 ? std::string("-") : std::to_string(static_cast<long long>(dm->rank) + 1));
  ExtendMethod::SetText(textUserID, LeaderBoardCell::ShownName(dm->displayName, dm->accountId));
  ExtendMethod::SetText(textUserScore, static_cast<int>(dm->score));
  LeaderBoardCell::SetFlag(imageCountry, dm->countryCode);

  leaderBoardList = dm->leaderBoardList;
  if (objEmpty) ExtendMethod::SetActive(objEmpty, leaderBoardList.empty());
  if (!scrollView) return;
  const int count = static_cast<int>(leaderBoardList.size());
  if (scrollView->itemCount() == count)
    scrollView->ScrollToFirst();
  else
    scrollView->itemCount(count);
  // Entries can differ while the count stays the same, so the shown rows are filled again in both
  // cases.
  scrollView->RefreshAllShownItem();
}

SceneObject* LeaderBoardPopup::OnGetItemByRowColumn(GridView& gridView, int itemIndex, int, int) {
  if (itemIndex < 0 || itemIndex >= static_cast<int>(leaderBoardList.size())) return nullptr;
  SceneObject* item = gridView.GetPooledItem(CELL_TEMPLATE);
  if (!item) return nullptr;
  if (auto* cell = item->GetComponent<LeaderBoardCell>()) cell->Initialize(leaderBoardList[static_cast<size_t>(itemIndex)]);
  return item;
}

}  // namespace chroma

// The recycling grid: only rows that fit exist, cells come back from the pool
// when the window moves, and a new item count starts from the top.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/platform/Engine.h"
#include "game/platform/GridView.h"
#include "game/platform/Log.h"
#include "game/platform/UI.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

class GridViewTest : public testing::EngineFixture {
 protected:
  GridView* grid = nullptr;
  std::vector<int> asked;  // item indexes the provider was asked for

  void SetUp() override {
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    SceneObject* o = SceneObject::Create("Grid", canvas);
    o->AddComponent<RectTransform>()->sizeDelta = {1000, 600};
    grid = o->AddComponent<GridView>();
    grid->cellSize = {1000, 100};
    grid->spacing = {0, 20};  // rows 120 apart: 5 fit in 600
    grid->AddTemplate("Cell", std::make_shared<Template>("Cell", [] {
                        auto cell = SceneObject::CreateDetached("Cell");
                        cell->AddComponent<RectTransform>();
                        cell->AddComponent<Text>();
                        return cell;
                      }));
  }

  // Labels each cell with its item index; items listed in `skip` get none.
  void Start(int count, std::vector<int> skip = {}) {
    grid->Initialize(count, [this, skip](GridView& g, int index, int, int) -> SceneObject* {
      asked.push_back(index);
      if (std::find(skip.begin(), skip.end(), index) != skip.end()) return nullptr;
      SceneObject* cell = g.GetPooledItem("Cell");
      cell->GetComponent<Text>()->text = std::to_string(index);
      return cell;
    });
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (SceneObject* c : grid->shownCells()) out.push_back(c->GetComponent<Text>()->text);
    return out;
  }
  std::set<SceneObject*> Cells() const {
    auto v = grid->shownCells();
    return {v.begin(), v.end()};
  }
  static std::vector<std::string> Range(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back(std::to_string(i));
    return out;
  }
};

TEST_F(GridViewTest, OnlyTheRowsThatFitAreMadeAndScrollingReusesThem) {
  Start(50);
  EXPECT_EQ(grid->visibleRowCount(), 5);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Labels(), Range(0, 5));
  EXPECT_EQ(grid->pooledCount("Cell"), 5);
  const auto first = Cells();
  // Rows stack down from the top edge of the grid.
  const Rect gridRect = grid->GetComponent<RectTransform>()->WorldRect();
  const Rect top = grid->shownCells()[0]->GetComponent<RectTransform>()->WorldRect();
  const Rect second = grid->shownCells()[1]->GetComponent<RectTransform>()->WorldRect();
  EXPECT_FLOAT_EQ(top.y + top.height, gridRect.y + gridRect.height);
  EXPECT_FLOAT_EQ(top.y - second.y, 120);

  asked.clear();
  grid->ScrollToItem(20);
  EXPECT_EQ(grid->firstShownRow(), 20);
  EXPECT_EQ(asked, (std::vector<int>{20, 21, 22, 23, 24}));
  EXPECT_EQ(Labels(), Range(20, 25));  // the reused cells carry the new items
  EXPECT_EQ(Cells(), first);
  EXPECT_EQ(grid->pooledCount("Cell"), 5);

  // The window stops at the end of the list.
  grid->ScrollToItem(49);
  EXPECT_EQ(Labels(), Range(45, 50));
  grid->ScrollToFirst();
  EXPECT_EQ(Labels(), Range(0, 5));
  EXPECT_EQ(grid->pooledCount("Cell"), 5);
}

TEST_F(GridViewTest, DraggingMovesTheWindowByWholeRowsWithinTheList) {
  Start(12);
  grid->OnPointerDown({500, 500});
  grid->OnDrag({500, 500 + 250});  // two rows and a bit, pulled upwards
  EXPECT_EQ(grid->firstShownRow(), 2);
  EXPECT_EQ(Labels(), Range(2, 7));
  grid->OnDrag({500, 5000});
  EXPECT_EQ(grid->firstShownRow(), 7);  // 12 items, 5 shown
  EXPECT_EQ(Labels(), Range(7, 12));
  grid->OnPointerDown({500, 500});
  grid->OnDrag({500, -5000});
  EXPECT_EQ(grid->firstShownRow(), 0);
  EXPECT_FLOAT_EQ(grid->scrollPosition(), 0);
  // A list shorter than the grid does not scroll at all.
  grid->itemCount(3);
  grid->OnPointerDown({500, 500});
  grid->OnDrag({500, 900});
  EXPECT_FLOAT_EQ(grid->scrollPosition(), 0);
}

TEST_F(GridViewTest, ANewItemCountStartsFromTheTopAndHidesSpareCells) {
  Start(50);
  grid->ScrollToItem(30);
  asked.clear();
  grid->itemCount(3);
  EXPECT_FLOAT_EQ(grid->scrollPosition(), 0);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Labels(), Range(0, 3));
  int hidden = 0;
  for (SceneObject* c : grid->gameObject()->Find("Content")->children()) hidden += c->activeSelf() ? 0 : 1;
  EXPECT_EQ(hidden, 2);
  grid->itemCount(0);
  EXPECT_TRUE(grid->shownCells().empty());
}

TEST_F(GridViewTest, RowsWithoutACellAndColumnsAreLaidOut) {
  Start(6, {1});
  EXPECT_EQ(Labels(), (std::vector<std::string>{"0", "2", "3", "4"}));  // 5 rows fit; item 1 gave none
  grid->columns = 3;
  grid->cellSize = {300, 100};
  grid->itemCount(7);  // rows of 3, 3 and 1
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"0", "2", "3", "4", "5", "6"}));
  const auto cells = grid->shownCells();
  const Rect a = cells[0]->GetComponent<RectTransform>()->WorldRect();  // item 0: row 0, column 0
  const Rect c = cells[3]->GetComponent<RectTransform>()->WorldRect();  // item 4: row 1, column 1
  EXPECT_FLOAT_EQ(c.x - a.x, 300);
  EXPECT_FLOAT_EQ(a.y - c.y, 120);
}

TEST_F(GridViewTest, AnUnknownTemplateGivesNoCell) {
  Debug::SetQuiet(true);
  EXPECT_EQ(grid->GetPooledItem("Missing"), nullptr);
  Debug::SetQuiet(false);
}

}  // namespace
}  // namespace chroma

/*
 * Shows a window of whole rows over a long item list while keeping scene objects just for the rows
 * in view. Changes of count, scroll or drag end in Rebuild, which frees the pooled cells, asks the
 * provider for each visible index, places what it returns and hides the rest. The provider calls
 * back into GetPooledItem during that pass, so the pools' taken flags are what keeps one cell from
 * being handed out twice. The scroll offset stays continuous, and firstShownRow turns it into a
 * row.
 */
#include "game/platform/GridView.h"

#include <algorithm>
#include <cmath>

#include "game/platform/Engine.h"
#include "game/platform/Log.h"

namespace chroma {

void GridView::AddTemplate(const std::string& name, std::shared_ptr<Template> tmpl) {
  templates_[name] = std::move(tmpl);
}

void GridView::Initialize(int count, CellProvider provider) {
  provider_ = std::move(provider);
  // The provider must be stored first, because setting the count rebuilds at once and calls it.
  itemCount(count);
}

void GridView::itemCount(int value) {
  itemCount_ = std::max(0, value);
  scroll_ = 0;
  Rebuild();
}

int GridView::visibleRowCount() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  const float height = rt ? rt->size().y : 0;
  const float pitch = RowPitch();
  if (pitch <= 0) return 1;
  // n rows need only n - 1 gaps, so one spacing is added before dividing. With height 600, no
  // margin, cells of 140 and spacing 12, 612 / 152 gives 4 rows (596 units); 600 / 152 would give
  // 3.
  const int rows = static_cast<int>(std::floor((height - topMargin + spacing.y) / pitch));
  return std::max(1, rows);
}

float GridView::MaxScroll() const {
  return static_cast<float>(std::max(0, rowCount() - visibleRowCount())) * RowPitch();
}

int GridView::firstShownRow() const {
  const float pitch = RowPitch();
  if (pitch <= 0) return 0;
  const int last = std::max(0, rowCount() - visibleRowCount());
  // Rounds to the nearest row: at a pitch of 152, offset 75 still shows row 0 and 76 shows row 1.
  return std::clamp(static_cast<int>(std::lround(scroll_ / pitch)), 0, last);
}

void GridView::scrollPosition(float value) {
  scroll_ = std::clamp(value, 0.0f, MaxScroll());
  // Small moves keep their fraction in scroll_ but skip the rebuild until the rounded row changes.
  if (firstShownRow() != builtFirstRow_) Rebuild();
}

void GridView::ScrollToItem(int itemIndex) {
  if (columns <= 0) return;
  // Integer division picks the row: item 7 in 3 columns is row 2. Negative indices count as item
  // 0.
  scrollPosition(static_cast<float>(std::max(0, itemIndex) / columns) * RowPitch());
}

SceneObject* GridView::Content() {
  if (SceneObject* c = content_.get()) return c;
  SceneObject* c = gameObject()->Find("Content");
  if (!c) {
    c = SceneObject::Create("Content", gameObject());
    c->AddComponent<RectTransform>()->Stretch();
  }
  content_ = Handle<SceneObject>(c);
  return c;
}

SceneObject* GridView::GetPooledItem(const std::string& templateName) {
  auto t = templates_.find(templateName);
  if (t == templates_.end() || !t->second) {
    Debug::LogError("GridView " + gameObject()->name() + ": no cell template \"" + templateName + "\"");
    return nullptr;
  }
  std::vector<Cell>& pool = pools_[templateName];
  // Cells destroyed elsewhere read as empty handles and are dropped before the search for a free
  // one.
  std::erase_if(pool, [](const Cell& c) { return !c.object.get(); });
  for (Cell& cell : pool) {
    if (cell.taken) continue;
    cell.taken = true;
    SceneObject* o = cell.object.get();
    o->SetActive(true);
    return o;
  }
  SceneObject* made = Engine::Get().Instantiate(*t->second, Content());
  if (!made) return nullptr;
  pool.push_back({Handle<SceneObject>(made), true});
  return made;
}

void GridView::Place(SceneObject* cell, int shownRow, int column) {
  auto* rt = cell->GetComponent<RectTransform>();
  if (!rt) rt = cell->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
  rt->pivot = {0.5f, 0.5f};
  rt->sizeDelta = cellSize;
  // Centres the block around x = 0: three columns with a step of 110 land at -110, 0 and 110.
  const float x = (static_cast<float>(column) - static_cast<float>(columns - 1) / 2.0f) * (cellSize.x + spacing.x);
  const float y = -topMargin - cellSize.y / 2 - static_cast<float>(shownRow) * RowPitch();
  rt->anchoredPosition = {x, y};
  cell->transform().localPosition = {};
  cell->transform().localRotation = 0;
  cell->transform().localScale = {1, 1, 1};
  cell->SetActive(true);
}

void GridView::Rebuild() {
  // Freeing every cell before the provider runs lets those now on screen be reused instead of
  // growing the pool.
  for (auto& [name, pool] : pools_)
    for (Cell& cell : pool) cell.taken = false;
  shown_.clear();

  const int first = firstShownRow();
  builtFirstRow_ = first;
  if (provider_ && columns > 0) {
    const int rows = std::min(visibleRowCount(), rowCount() - first);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const int index = (first + r) * columns + c;
        // The last row may be partial: 7 items in 3 columns leave one cell in row 2.
        if (index >= itemCount_) break;
        SceneObject* cell = provider_(*this, index, first + r, c);
        if (!cell) continue;
        Place(cell, r, c);
        shown_.push_back(Handle<SceneObject>(cell));
      }
    }
  }

  // Cells the provider did not hand back this time wait hidden in the pool.
  for (auto& [name, pool] : pools_) {
    for (Cell& cell : pool) {
      SceneObject* o = cell.object.get();
      if (!o) continue;
      const bool isShown = std::any_of(shown_.begin(), shown_.end(), [o](const auto& h) { return h.get() == o; });
      // A cell that the provider took but did not return is released here too.
      cell.taken = isShown;
      if (!isShown) o->SetActive(false);
    }
  }
}

void GridView::RefreshAllShownItem() { Rebuild(); }

std::vector<SceneObject*> GridView::shownCells() const {
  std::vector<SceneObject*> out;
  for (const auto& h : shown_)
    if (SceneObject* o = h.get()) out.push_back(o);
  return out;
}

int GridView::pooledCount(const std::string& templateName) const {
  auto it = pools_.find(templateName);
  if (it == pools_.end()) return 0;
  return static_cast<int>(std::count_if(it->second.begin(), it->second.end(),
                                        [](const Cell& c) { return c.object.get() != nullptr; }));
}

// Drags are measured from this fixed start, not from the previous event, so clamping at a list end
// adds no drift.
void GridView::OnPointerDown(Vec2 canvasPoint) {
  dragStart_ = canvasPoint;
  dragStartScroll_ = scroll_;
}

// y grows upwards: pulling the list up shows later rows.
void GridView::OnDrag(Vec2 canvasPoint) { scrollPosition(dragStartScroll_ + (canvasPoint.y - dragStart_.y)); }

}  // namespace chroma

#pragma once
// A recycling grid: a vertical list of rows of `columns` cells over
// `itemCount` items, of which only the rows that fit the grid's rectangle
// exist as scene objects. The screen supplies each shown cell through the
// cell provider; the provider takes a cell from the grid's pool by template
// name (GetPooledItem), fills it and returns it. A cell scrolled out of view
// goes back to its pool and is handed out again, so a provider must set every
// field of a reused cell.
//
// Scrolling (pointer drag or code) moves the window in whole rows: the
// renderer does not clip, so a half-shown row would draw outside the grid.
//
// Layout: the grid object has a RectTransform; cells hang under its child
// "Content", anchored to the top, rows `cellSize.y + spacing.y` apart below
// `topMargin`, the block of columns centred horizontally.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/Handle.h"
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma {

class GridView : public Component, public PointerHandler {
 public:
  // Returns the cell for itemIndex at (row, column), or null for no cell.
  using CellProvider = std::function<SceneObject*(GridView&, int itemIndex, int row, int column)>;

  int columns = 1;
  Vec2 cellSize{1000, 140};
  Vec2 spacing{0, 12};
  float topMargin = 0;

  // The template cells named `name` are made from.
  void AddTemplate(const std::string& name, std::shared_ptr<Template> tmpl);

  // Sets the item count (scroll back to the top) and the provider, and shows
  // the first rows.
  void Initialize(int itemCount, CellProvider provider);

  int itemCount() const { return itemCount_; }
  // A new count resets the scroll position and rebuilds the shown rows.
  void itemCount(int value);

  // A free cell of the named template (made on demand under "Content"),
  // shown; null when no such template was added.
  SceneObject* GetPooledItem(const std::string& templateName);

  // Asks the provider again for every shown row.
  void RefreshAllShownItem();
  // Scrolls so that the row of itemIndex is the first shown (as far as the
  // list allows).
  void ScrollToItem(int itemIndex);
  void ScrollToFirst() { ScrollToItem(0); }

  // Scroll offset in layout units from the top, clamped to the list.
  float scrollPosition() const { return scroll_; }
  void scrollPosition(float value);

  int rowCount() const { return columns > 0 ? (itemCount_ + columns - 1) / columns : 0; }
  // Rows that fit the rectangle below the top margin (at least 1).
  int visibleRowCount() const;
  int firstShownRow() const;
  // Cells currently shown, in row then column order.
  std::vector<SceneObject*> shownCells() const;
  // Cells made so far for a template, shown or pooled.
  int pooledCount(const std::string& templateName) const;

  void OnPointerDown(Vec2 canvasPoint) override;
  void OnDrag(Vec2 canvasPoint) override;

 private:
  struct Cell {
    Handle<SceneObject> object;
    bool taken = false;
  };
  SceneObject* Content();
  float RowPitch() const { return cellSize.y + spacing.y; }
  float MaxScroll() const;
  void Rebuild();
  void Place(SceneObject* cell, int shownRow, int column);

  int itemCount_ = 0;
  CellProvider provider_;
  float scroll_ = 0;
  int builtFirstRow_ = -1;
  std::map<std::string, std::shared_ptr<Template>> templates_;
  std::map<std::string, std::vector<Cell>> pools_;
  std::vector<Handle<SceneObject>> shown_;
  Handle<SceneObject> content_;
  Vec2 dragStart_{};
  float dragStartScroll_ = 0;
};

}  // namespace chroma

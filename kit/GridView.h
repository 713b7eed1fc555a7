#pragma once
// A scrolling grid of equally sized cells in rows, asked of its data source. Only the cells on screen
// exist; cells that leave the screen wait in a reuse queue by identifier. An edit mode allows selecting
// several items, which the cells show with a glow; a tap selects (or, while editing, toggles) an item and
// tells the delegate. Items are deleted by index; scrolling and dragging reach the delegate as they do for
// any scroll view.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/GridViewCell.h"
#include "platform/ui/ScrollView.h"

namespace kit {

class GridView;

class GridViewDataSource {
public:
    virtual ~GridViewDataSource() = default;
    virtual std::size_t numberOfItemsInGridView(GridView&) = 0;
    virtual std::shared_ptr<GridViewCell> gridViewCellForItemAtIndex(GridView&, std::size_t index) = 0;
    // The size of one cell in portrait.
    virtual platform::Size portraitGridCellSizeForGridView(GridView&) = 0;
};

class GridViewDelegate : public platform::ScrollViewDelegate {
public:
    virtual void gridViewDidSelectItemAtIndex(GridView&, std::size_t) {}
    virtual void gridViewDidDeselectItemAtIndex(GridView&, std::size_t) {}
};

enum class GridViewScrollPosition { None = 0, Top, Middle, Bottom };

class GridView : public platform::ScrollView {
public:
    static std::shared_ptr<GridView> create(const platform::Rect& frame) { return make<GridView>(frame); }
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<GridViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<GridViewDataSource> d) { dataSource_ = std::move(d); }
    std::shared_ptr<GridViewDelegate> gridDelegate() const { return gridDelegate_.lock(); }
    // The delegate is the scroll view's delegate too.
    void setDelegate(std::weak_ptr<GridViewDelegate> d);

    // ---- data ----
    // Asks the data source again; the selection is kept for indexes that still exist.
    void reloadData();
    std::size_t numberOfItems() const { return count_; }
    // Forgets the items and their selection and shifts the later ones down; the data source already
    // answers the new count.
    void deleteItemsAtIndices(const std::set<std::size_t>& indices, bool animated);

    // ---- cells and geometry ----
    std::shared_ptr<GridViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell on screen for the item, or null.
    std::shared_ptr<GridViewCell> cellForItemAtIndex(std::size_t index) const;
    std::vector<std::shared_ptr<GridViewCell>> visibleCells() const;
    std::optional<std::size_t> indexForCell(const GridViewCell* cell) const;
    std::optional<std::size_t> indexForItemAtPoint(platform::Point p) const;
    platform::Rect rectForItemAtIndex(std::size_t index) const;
    std::size_t numberOfColumns() const;
    platform::Size cellSize() const { return cellSize_; }
    void scrollToItemAtIndex(std::size_t index, GridViewScrollPosition position, bool animated);

    // ---- selection ----
    bool allowsMultipleSelectionDuringEditing() const { return multipleDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool a) { multipleDuringEditing_ = a; }
    // Programmatic selection does not call the delegate.
    void selectItemAtIndex(std::size_t index, bool animated, GridViewScrollPosition position);
    void deselectItemAtIndex(std::size_t index, bool animated);
    bool isItemSelected(std::size_t index) const { return selected_.count(index) != 0; }
    std::vector<std::size_t> indicesOfSelectedItems() const { return {selected_.begin(), selected_.end()}; }

    // ---- editing ----
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);

    void layoutSubviews() override;
    void setFrame(const platform::Rect& frame) override;
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, platform::Event* event) override;

protected:
    void contentOffsetDidChange() override;

private:
    void updateContentSize();
    // Makes the cells of the visible items and queues the others.
    void layoutCells();
    void enqueue(const std::shared_ptr<GridViewCell>& cell);
    void applyState(GridViewCell& cell, std::size_t index, bool animated);
    void tapItem(std::size_t index);

    std::weak_ptr<GridViewDataSource> dataSource_;
    std::weak_ptr<GridViewDelegate> gridDelegate_;
    std::size_t count_ = 0;
    platform::Size cellSize_{100, 100};
    std::map<std::size_t, std::shared_ptr<GridViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<GridViewCell>>> reuse_;
    std::set<std::size_t> selected_;
    bool editing_ = false;
    bool multipleDuringEditing_ = true;
    bool laying_ = false;
    std::optional<std::size_t> touchedItem_;
    platform::Point touchStart_;
};

}  // namespace kit

#pragma once
// The two views of a media list screen, each its own data source and delegate, forwarding what happens to
// an action delegate (the screen): VXGridView, the snapshot grid of portrait cells of the layout's grid
// size, and VXTableView, the list of rows of the layout's row height with multiple selection in edit
// mode and the swipe to delete. Both hold the records they show in `items`.
#include <memory>
#include <vector>

#include "kit/GridView.h"
#include "platform/ui/TableView.h"

namespace vexo {

class VXMediaRecord;
class VXGridView;
class VXTableView;

using VXRecordItems = std::vector<std::shared_ptr<VXMediaRecord>>;

class VXGridViewDelegate {
public:
    virtual ~VXGridViewDelegate() = default;
    virtual void gridViewDidSelectItemAtIndex(VXGridView& gridView, long index) = 0;
    virtual void gridViewDidDeselectItemAtIndex(VXGridView& gridView, long index) = 0;
    virtual void gridViewCommitEditingStyleForRowAtIndex(VXGridView& gridView, int style, long index) = 0;
    virtual void gridViewDidScroll(VXGridView& gridView) = 0;
    virtual void gridViewDidEndDraggingWillDecelerate(VXGridView& gridView, bool decelerate) = 0;
    virtual std::shared_ptr<kit::GridViewCell> gridViewCellForItemAtIndex(VXGridView& gridView,
                                                                          long index) = 0;
};

class VXTableViewDelegate {
public:
    virtual ~VXTableViewDelegate() = default;
    virtual void tableViewDidSelectRowAtIndexPath(VXTableView& tableView, const platform::IndexPath& ip) = 0;
    virtual void tableViewDidDeselectRowAtIndexPath(VXTableView& tableView,
                                                    const platform::IndexPath& ip) = 0;
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(VXTableView& tableView, int style,
                                                              const platform::IndexPath& ip) = 0;
    virtual void tableViewDidScroll(VXTableView& tableView) = 0;
    virtual void tableViewDidEndDraggingWillDecelerate(VXTableView& tableView, bool decelerate) = 0;
    virtual std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        VXTableView& tableView, const platform::IndexPath& ip) = 0;
};

class VXGridView : public kit::GridView, public kit::GridViewDataSource, public kit::GridViewDelegate {
public:
    static std::shared_ptr<VXGridView> create(const platform::Rect& frame) { return make<VXGridView>(frame); }
    void initWithFrame(const platform::Rect& frame) override;
    const VXRecordItems& items() const { return _items; }
    void setItems(VXRecordItems items) { _items = std::move(items); }
    void setActionDelegate(std::weak_ptr<VXGridViewDelegate> d) { _actionDelegate = std::move(d); }
    // A delete editing style committed for an item (style 1 deletes).
    void commitEditingStyle(int style, long index);

    std::size_t numberOfItemsInGridView(kit::GridView&) override { return _items.size(); }
    std::shared_ptr<kit::GridViewCell> gridViewCellForItemAtIndex(kit::GridView&, std::size_t index) override;
    platform::Size portraitGridCellSizeForGridView(kit::GridView&) override;
    void gridViewDidSelectItemAtIndex(kit::GridView&, std::size_t index) override;
    void gridViewDidDeselectItemAtIndex(kit::GridView&, std::size_t index) override;
    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool decelerate) override;

private:
    VXRecordItems _items;
    std::weak_ptr<VXGridViewDelegate> _actionDelegate;
};

class VXTableView : public platform::TableView,
                    public platform::TableViewDataSource,
                    public platform::TableViewDelegate {
public:
    static std::shared_ptr<VXTableView> create(const platform::Rect& frame) {
        return make<VXTableView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    const VXRecordItems& items() const { return _items; }
    void setItems(VXRecordItems items) { _items = std::move(items); }
    void setActionDelegate(std::weak_ptr<VXTableViewDelegate> d) { _actionDelegate = std::move(d); }

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override {
        return static_cast<long>(_items.size());
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    bool tableViewCanMoveRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return false;
    }
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView&,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) override;
    void tableViewDidDeselectRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) override;
    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool decelerate) override;

private:
    VXRecordItems _items;
    std::weak_ptr<VXTableViewDelegate> _actionDelegate;
};

}  // namespace vexo

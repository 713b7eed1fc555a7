#pragma once
// The grid menu's view: menu cells in rows of three 94-point columns (types 1, 2 and 3 take one, two and
// three columns), then rows of fixed cells on a grey footer with curved bottom corners. It reports its size
// to its delegate after each layout.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace browser {

class GridView;

// A menu cell of the grid: told each time the menu has been shown.
class PopoverGridViewProtocol {
public:
    virtual ~PopoverGridViewProtocol() = default;
    virtual void onShow() = 0;
};

class GridViewDelegate {
public:
    virtual ~GridViewDelegate() = default;
    virtual void GridViewSizeChanged(GridView& gridView) = 0;
};

class GridViewDataSource {
public:
    virtual ~GridViewDataSource() = default;
    virtual std::vector<std::shared_ptr<platform::View>> getCellArray() = 0;
    virtual std::vector<std::shared_ptr<platform::View>> getCellFixedArray() = 0;
};

// The wrapper of one cell, sized by its type.
class GridViewCell : public platform::View {
public:
    static constexpr double kColumnWidth = 94;
    static std::shared_ptr<GridViewCell> create(unsigned type);
    unsigned type() const { return type_; }
    void setType(unsigned t) { type_ = t; }

private:
    unsigned type_ = 1;
};

class GridView : public platform::View {
public:
    static constexpr double kWidth = 282, kFooterHeight = 75, kFixedCellHeight = 75;
    static std::shared_ptr<GridView> create() { return make<GridView>(); }
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<GridViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GridViewDelegate> d) { delegate_ = std::move(d); }
    // Takes the source and loads its cells at once.
    void setDataSource(std::weak_ptr<GridViewDataSource> source);
    void loadGridViewCells();

    const std::vector<std::shared_ptr<GridViewCell>>& cellArray() const { return cellArray_; }
    const std::vector<std::shared_ptr<GridViewCell>>& cellFixedArray() const { return cellFixedArray_; }
    const std::shared_ptr<platform::View>& bottomBG() const { return bottomBG_; }
    const std::shared_ptr<platform::View>& bottomCorner() const { return bottomCorner_; }

    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<GridViewCell>> cellArray_, cellFixedArray_;
    std::shared_ptr<platform::View> bottomBG_, bottomCorner_;
    std::weak_ptr<GridViewDelegate> delegate_;
    std::weak_ptr<GridViewDataSource> dataSource_;
};

}  // namespace browser

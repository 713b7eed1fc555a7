/*
 * Builds and lays out the menu grid. Loading asks the data source for its views, wraps each in a
 * GridViewCell and ends in a layout pass, which packs the wrappers into rows, places the footer,
 * resizes the grid to fit and reports to the delegate. A delegate set after the data source misses
 * that first report. The footer views are added in initWithFrame(), before the cells, so the cells
 * are drawn over them.
 */
#include "browser/popover/GridView.h"

#include <cmath>

#include "browser/shell/categories/ColorHex.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

using namespace platform;

namespace {

// A type other than 2 or 3 gets the size of one column.
Size sizeForType(unsigned type) {
    switch (type) {
        case 2:
            return {188, 102};
        case 3:
            return {282, 66};
        default:
            return {94, 102};
    }
}

std::shared_ptr<ImageView> line(const char* name, const Rect& frame) {
    auto view = ImageView::create(frame);
    view->setImage(Image::imageNamed(name));
    return view;
}

void wrap(GridViewCell& wrapper, const std::shared_ptr<View>& cell) {
    cell->setFrame(wrapper.bounds());
    cell->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    wrapper.addSubview(cell);
}

}  // namespace

std::shared_ptr<GridViewCell> GridViewCell::create(unsigned type) {
    Size s = type == 3 ? Size{282, 66} : Size{type * kColumnWidth, 102};
    auto cell = make<GridViewCell>(Rect(0, 0, s.width, s.height));
    cell->type_ = type;
    return cell;
}

void GridView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    const Color grey = ColorHex::colorForHex("EEEEEE").value_or(Color::lightGrayColor());
    bottomCorner_ = View::create();
    bottomCorner_->setBackgroundColor(grey);
    addSubview(bottomCorner_);
    bottomBG_ = View::create(Rect(0, 0, kWidth, kFooterHeight));
    bottomBG_->setBackgroundColor(grey);
    bottomBG_->layer().setCornerRadius(5);
    auto dash = line("more_dashline.png", Rect(0, 0, kWidth, 1));
    dash->setAutoresizingMask(FlexibleWidth);
    bottomBG_->addSubview(dash);
    addSubview(bottomBG_);
}

void GridView::setDataSource(std::weak_ptr<GridViewDataSource> source) {
    cellArray_.clear();
    cellFixedArray_.clear();
    dataSource_ = std::move(source);
    loadGridViewCells();
}

void GridView::loadGridViewCells() {
    for (auto& c : cellArray_) c->removeFromSuperview();
    for (auto& c : cellFixedArray_) c->removeFromSuperview();
    cellArray_.clear();
    cellFixedArray_.clear();
    auto source = dataSource_.lock();
    // Without a source both arrays stay empty, but the layout still runs and reports the bare
    // footer's height, 75.
    if (source) {
        auto cells = source->getCellArray();
        for (size_t i = 0; i < cells.size(); ++i) {
            const auto& view = cells[i];
            // The view's tag carries its type, so the source must set it before handing the view
            // over.
            unsigned type = static_cast<unsigned>(view->tag());
            auto wrapper = GridViewCell::create(type);
            Size s = sizeForType(type);
            wrapper->setFrame(Rect(0, 0, s.width, s.height));
            wrap(*wrapper, view);
            if (type == 3 && i != 0) wrapper->addSubview(line("more_dashline.png", Rect(0, 0, s.width, 1)));
            cellArray_.push_back(wrapper);
            addSubview(wrapper);
        }
        auto fixed = source->getCellFixedArray();
        for (size_t i = 0; i < fixed.size(); ++i) {
            auto wrapper = GridViewCell::create(1);
            wrapper->setFrame(Rect(0, 0, GridViewCell::kColumnWidth, kFixedCellHeight));
            wrap(*wrapper, fixed[i]);
            // Dividers stand between columns: cells 0 and 1 get one on their right edge, cell 2
            // ends the row and gets none.
            if ((i + 1) % 3 != 0) {
                Rect b = wrapper->bounds();
                wrapper->addSubview(
                    line("more_dashedline_s.png", Rect(b.width() - 1, 10, 1, b.height() - 20)));
            }
            cellFixedArray_.push_back(wrapper);
            addSubview(wrapper);
        }
    }
    layoutSubviews();
}

void GridView::layoutSubviews() {
    double y = 0;
    unsigned used = 0;
    const GridViewCell* previous = nullptr;
    for (auto& cell : cellArray_) {
        double x = 0;
        unsigned t = cell->type();
        // A cell joins the row while the column total stays within three. Types 1, 2, 3 give x 0
        // and 94 on the first row; then 3 + 3 is too many, so the last cell starts a row at y 102.
        if (used + t <= 3) {
            x = used * GridViewCell::kColumnWidth;
            used += t;
        } else {
            y += previous ? previous->frame().height() : 0;
            used = t;
        }
        cell->setFrame(Rect(std::ceil(x), std::ceil(y), cell->frame().width(), cell->frame().height()));
        previous = cell.get();
    }
    // Moves past the last menu row: 102 + 66 = 168 in the same example.
    y = cellArray_.empty() ? 0 : y + cellArray_.back()->frame().height();
    unsigned slot = 0;
    previous = nullptr;
    for (auto& cell : cellFixedArray_) {
        double x = 0;
        if (slot < 3) {
            x = slot * GridViewCell::kColumnWidth;
            ++slot;
        } else {
            y += previous ? previous->frame().height() : 0;
            slot = 1;
        }
        cell->setFrame(Rect(std::ceil(x), std::ceil(y), cell->frame().width(), cell->frame().height()));
        previous = cell.get();
    }
    // Here y is the top of the last fixed row, not its end, so the footer lies behind that row: a
    // single row at 168 makes the grid 168 + 75 = 243 high.
    bottomBG_->setFrame(Rect(0, std::ceil(y), kWidth, kFooterHeight));
    Rect footer = bottomBG_->frame();
    // The footer's layer rounds all four corners by 5 points; this strip of the same grey squares
    // off the top two.
    bottomCorner_->setFrame(Rect(0, footer.y(), footer.width(), 5));
    setFrame(Rect(0, 0, kWidth, y + kFooterHeight));
    if (auto d = delegate()) d->GridViewSizeChanged(*this);
}

}  // namespace browser

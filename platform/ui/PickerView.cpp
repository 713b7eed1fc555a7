/*
 * Holds a row count and a selected row for each wheel, and both drawing and tap handling work from
 * those. reloadAllComponents() copies the counts from the data source, so a change there shows
 * only after another reload. A tap and a calling program both change a selection through
 * selectRow(), which clamps the row and asks for a redraw; the tap then tells the delegate itself.
 * Titles are not stored: drawRect() asks the delegate for them on each pass.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/Touch.h"

namespace platform {

long PickerView::numberOfComponents() const { return static_cast<long>(rows_.size()); }

// An index outside the wheels gives 0, which lets callers pass a bad component: they test this
// count before indexing selected_.
long PickerView::numberOfRowsInComponent(long component) const {
    if (component < 0 || component >= numberOfComponents()) return 0;
    return rows_[static_cast<std::size_t>(component)];
}

void PickerView::reloadAllComponents() {
    rows_.clear();
    if (auto source = dataSource_.lock()) {
        const long components = std::max(0L, source->numberOfComponentsInPickerView(*this));
        for (long c = 0; c < components; ++c)
            rows_.push_back(std::max(0L, source->pickerViewNumberOfRowsInComponent(*this, c)));
    }
    // Old selections survive the reload and added wheels start at row 0. With row 7 selected and 5
    // rows left, the clamp gives 4. An empty wheel is handled apart because its upper bound would
    // be -1, below the lower one.
    selected_.resize(rows_.size(), 0);
    for (std::size_t c = 0; c < rows_.size(); ++c)
        selected_[c] = rows_[c] == 0 ? 0 : std::clamp(selected_[c], 0L, rows_[c] - 1);
    setNeedsDisplay();
}

long PickerView::selectedRowInComponent(long component) const {
    if (numberOfRowsInComponent(component) == 0) return -1;
    return selected_[static_cast<std::size_t>(component)];
}

void PickerView::selectRow(long row, long component, bool) {
    const long count = numberOfRowsInComponent(component);
    if (count == 0) return;
    selected_[static_cast<std::size_t>(component)] = std::clamp(row, 0L, count - 1);
    setNeedsDisplay();
}

std::string PickerView::titleForRow(long row, long component) {
    auto d = delegate_.lock();
    return d ? d->pickerViewTitleForRow(*this, row, component) : std::string();
}

Rect PickerView::rectForComponent(long component) const {
    // At least 1, so a picker without wheels does not divide by zero.
    const long n = std::max(1L, numberOfComponents());
    const double width = bounds().width() / static_cast<double>(n);
    return {width * static_cast<double>(component), 0, width, bounds().height()};
}

void PickerView::touchesEnded(const TouchSet& touches, Event*) {
    if (touches.empty()) return;
    const Point p = (*touches.begin())->locationInView(this);
    for (long c = 0; c < numberOfComponents(); ++c) {
        if (!rectForComponent(c).containsPoint(p) || numberOfRowsInComponent(c) == 0) continue;
        const double middle = bounds().height() / 2;
        // Distance from the middle in whole rows: at height 216 a tap at y 160 is 52 below the
        // middle, and 52 / 44 rounds to 1, the next row.
        const long offset = std::lround((p.y - middle) / kRowHeight);
        const long row = std::clamp(selectedRowInComponent(c) + offset, 0L, numberOfRowsInComponent(c) - 1);
        selectRow(row, c, true);
        if (auto d = delegate_.lock()) d->pickerViewDidSelectRow(*this, row, c);
        return;
    }
}

void PickerView::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    ctx->setFillColor(Color::colorWithWhite(0.9));
    ctx->fillRect(b);
    const double middle = b.height() / 2;
    const Font font = Font::boldSystemFontOfSize(20);
    for (long c = 0; c < numberOfComponents(); ++c) {
        const Rect wheel = rectForComponent(c).insetBy(4, 0);
        ctx->setFillColor(Color::whiteColor());
        ctx->fillRect(wheel);
        const long selected = selectedRowInComponent(c);
        const long visible = static_cast<long>(std::ceil(middle / kRowHeight));
        // At height 216 visible is 3, but only offsets -1, 0 and 1 pass the whole-row test below.
        // An empty wheel has selected -1 and no row passes the range test.
        for (long r = selected - visible; r <= selected + visible; ++r) {
            if (r < 0 || r >= numberOfRowsInComponent(c)) continue;
            const double y = middle - kRowHeight / 2 + static_cast<double>(r - selected) * kRowHeight;
            if (y < 0 || y + kRowHeight > b.height()) continue;  // only whole rows inside the wheel
            const double lineHeight = sizeWithFont("0", font).height;
            ctx->setFillColor(r == selected ? Color::blackColor() : Color::grayColor());
            drawInRect(ctx, titleForRow(r, c), Rect(wheel.x(), y + (kRowHeight - lineHeight) / 2,
                                                    wheel.width(), lineHeight),
                       font, LineBreakMode::TailTruncation, TextAlignment::Center);
        }
    }
    // Painted last and mostly transparent, so the selected title shows through.
    if (showsIndicator_) {
        ctx->setFillColor(Color::rgba(0.4, 0.5, 0.8, 0.3));
        ctx->fillRect(Rect(0, middle - kRowHeight / 2, b.width(), kRowHeight));
    }
}

}  // namespace platform

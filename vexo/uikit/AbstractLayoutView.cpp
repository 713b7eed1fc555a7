/*
 * Containers that arrange their subviews in a row, a column or a grid. Each layout has one
 * routine, layoutSubviewsEffectively, that computes the total size and, when asked to apply, also
 * moves the children; layoutSubviews calls it with true, while sizeThatFits and the setSize family
 * only measure. Sharing the routine keeps the measured size and the placement in step. In the row
 * and column, alignment 1 means left or top, 2 means right or bottom, and other values centre.
 */
#include "vexo/uikit/AbstractLayoutView.h"

#include <algorithm>

namespace vexo {

using platform::Rect;
using platform::Size;

namespace {

// 32-bit wrap-around arithmetic, as the layouts' totals use it.
std::int32_t wrapAdd(std::int32_t a, std::int64_t b) {
    // Adding as unsigned avoids signed overflow, which is undefined: 2147483647 plus 1 becomes
    // -2147483648. Of b only the low 32 bits count.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Keeps the size, so placing a child does not change what the next measurement finds.
void setOrigin(platform::View& view, double x, double y) {
    const Rect frame = view.frame();
    view.setFrame({x, y, frame.width(), frame.height()});
}

}  // namespace

void AbstractLayoutView::initWithFrame(const Rect& frame) {
    ScrollView::initWithFrame(frame);
    // With scrolling off, the touch handlers below pass touches on instead of keeping them.
    setScrollEnabled(false);
}

// The base has no arrangement of its own: it reports a zero size and moves nothing until a
// subclass overrides this.
Size AbstractLayoutView::layoutSubviewsEffectively(bool) const { return {}; }

void AbstractLayoutView::layoutSubviews() {
    // Both states are read before either indicator is switched off, so they can be put back after
    // the children are placed.
    const bool horizontal = showsHorizontalScrollIndicator(), vertical = showsVerticalScrollIndicator();
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    const Size size = layoutSubviewsEffectively(true);
    setShowsHorizontalScrollIndicator(horizontal);
    setShowsVerticalScrollIndicator(vertical);
    const Rect frame = this->frame();
    // A centred or right-aligned row wider than the frame starts at a negative x. With content 200
    // in a frame of 100, centring gives a left inset of 50 and a right one of -50, which shifts
    // the scroll range to reach that part without lengthening it. Alignment 1 overflows to the far
    // side and needs no inset.
    double insetX = 0, insetY = 0;
    if (frame.width() < size.width && hAlignment() != 1)
        insetX = hAlignment() == 2 ? size.width - frame.width() : (size.width - frame.width()) / 2.0;
    if (frame.height() < size.height && vAlignment() != 1)
        insetY = vAlignment() == 2 ? size.height - frame.height() : (size.height - frame.height()) / 2.0;
    setContentSize(size);
    setContentInset({insetY, insetX, -insetY, -insetX});
}

// The proposed size is ignored; the result comes from children, margins and spacing.
Size AbstractLayoutView::sizeThatFits(Size) const { return layoutSubviewsEffectively(false); }

// Autoresizing is off during the change, so the new frame does not stretch the children it was
// measured from. The saved value is restored, not simply true.
void AbstractLayoutView::setSize() {
    const bool autoresizes = autoresizesSubviews();
    setAutoresizesSubviews(false);
    sizeToFit();
    setAutoresizesSubviews(autoresizes);
}

// The height does not depend on the given width, because these layouts do not wrap their children.
void AbstractLayoutView::setSizeWithWidth(std::int32_t width) {
    const bool autoresizes = autoresizesSubviews();
    setAutoresizesSubviews(false);
    const Rect frame = this->frame();
    setFrame({frame.x(), frame.y(), static_cast<double>(width), sizeThatFits(frame.size).height});
    setAutoresizesSubviews(autoresizes);
}

void AbstractLayoutView::setSizeWithHeight(std::int32_t height) {
    const bool autoresizes = autoresizesSubviews();
    setAutoresizesSubviews(false);
    const Rect frame = this->frame();
    setFrame({frame.x(), frame.y(), sizeThatFits(frame.size).width, static_cast<double>(height)});
    setAutoresizesSubviews(autoresizes);
}

// The fraction is cut off: 101.5 less margins of 10 and 10 gives 81. Margins larger than the frame
// give a negative result.
std::int32_t AbstractLayoutView::availableWidth() const {
    return static_cast<std::int32_t>(frame().width() - leftMargin() - rightMargin());
}

std::int32_t AbstractLayoutView::availableHeight() const {
    return static_cast<std::int32_t>(frame().height() - topMargin() - bottomMargin());
}

void AbstractLayoutView::scrollToShow(const platform::View& view, bool animated) {
    // Converting from the superview's coordinates lets the target sit deeper than a direct child;
    // without a superview its frame is used as it is.
    std::shared_ptr<platform::View> parent = view.superview();
    Rect rect = parent ? parent->convertRectToView(view.frame(), this) : view.frame();
    rect.origin.x += contentInset().left;
    rect.origin.y += contentInset().top;
    scrollRectToVisible(rect, animated);
}

// All four touch handlers apply the same test, so the next responder gets the whole sequence while
// scrolling is off, and none of it while scrolling is on.
void AbstractLayoutView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    if (isScrollEnabled()) return;
    if (platform::Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void AbstractLayoutView::touchesMoved(const platform::TouchSet& touches, platform::Event* event) {
    if (isScrollEnabled()) return;
    if (platform::Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void AbstractLayoutView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    if (isScrollEnabled()) return;
    if (platform::Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void AbstractLayoutView::touchesCancelled(const platform::TouchSet& touches, platform::Event* event) {
    if (isScrollEnabled()) return;
    if (platform::Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

// The method is const yet moves the children when apply is true; only this view's own state stays
// untouched.
Size HLayoutView::layoutSubviewsEffectively(bool apply) const {
    const auto& views = subviews();
    std::int32_t width = leftMargin();
    std::int32_t tallest = 0;
    for (const auto& view : views) {
        width = addTruncated(width, view->frame().width());
        if (view->frame().height() > tallest) tallest = static_cast<std::int32_t>(view->frame().height());
    }
    // One gap fewer than children: margins of 10, three children 50 wide and spacing 5 give 10 +
    // 150 + 10 + 10 = 180.
    width = wrapAdd(width, (static_cast<std::int64_t>(views.size()) - 1) * spacing() + rightMargin());
    if (apply) {
        const Rect frame = this->frame();
        // Middle of the area between the margins: height 100, top 10 and bottom 20 give 45, so a
        // child 30 high lands at y 30.
        const auto centreY =
            static_cast<std::int32_t>((frame.height() - topMargin() - bottomMargin()) / 2.0 + topMargin());
        std::int32_t x;
        if (hAlignment() == 2) {
            // The total includes the left margin, so it is added back: 300 - 180 + 10 = 130, and
            // the last child ends at 290, the right margin's edge.
            x = static_cast<std::int32_t>(frame.width() - width + leftMargin());
        } else if (hAlignment() == 1) {
            x = leftMargin();
        } else {
            // For the same row, 150 - 90 + 10 = 70.
            x = static_cast<std::int32_t>(frame.width() / 2.0 - (width / 2) + leftMargin());
        }
        // The loop adds the spacing before each child, so one is taken off here to keep the first
        // in place.
        x -= spacing();
        for (const auto& view : views) {
            x += spacing();
            const double h = view->frame().height();
            std::int32_t y;
            if (vAlignment() == 2) {
                y = static_cast<std::int32_t>(frame.height() - bottomMargin() - h);
            } else if (vAlignment() == 1) {
                y = topMargin();
            } else {
                y = static_cast<std::int32_t>(centreY - h / 2.0);
            }
            setOrigin(*view, x, y);
            x = addTruncated(x, view->frame().width());
        }
    }
    return {static_cast<double>(width), static_cast<double>(topMargin() + tallest + bottomMargin())};
}

// The row's scheme turned by a quarter: heights add up and the widest child sets the width.
Size VLayoutView::layoutSubviewsEffectively(bool apply) const {
    const auto& views = subviews();
    std::int32_t height = topMargin();
    std::int32_t widest = 0;
    for (const auto& view : views) {
        height = addTruncated(height, view->frame().height());
        if (view->frame().width() > widest) widest = static_cast<std::int32_t>(view->frame().width());
    }
    height = wrapAdd(height, (static_cast<std::int64_t>(views.size()) - 1) * spacing() + bottomMargin());
    if (apply) {
        const Rect frame = this->frame();
        const auto centreX =
            static_cast<std::int32_t>((frame.width() - leftMargin() - rightMargin()) / 2.0 + leftMargin());
        std::int32_t y;
        if (vAlignment() == 2) {
            // Two children 40 high with spacing 6 and margins of 10 total 106; in a frame of 200
            // they start at 104 and end at 190.
            y = static_cast<std::int32_t>(frame.height() - height + topMargin());
        } else if (vAlignment() == 1) {
            y = topMargin();
        } else {
            y = static_cast<std::int32_t>(frame.height() / 2.0 - (height / 2) + topMargin());
        }
        y -= spacing();
        for (const auto& view : views) {
            y += spacing();
            const double w = view->frame().width();
            std::int32_t x;
            if (hAlignment() == 2) {
                x = static_cast<std::int32_t>(frame.width() - rightMargin() - w);
            } else if (hAlignment() == 1) {
                x = leftMargin();
            } else {
                x = static_cast<std::int32_t>(centreX - w / 2.0);
            }
            setOrigin(*view, x, y);
            y = addTruncated(y, view->frame().height());
        }
    }
    return {static_cast<double>(leftMargin() + widest + rightMargin()), static_cast<double>(height)};
}

// Every cell takes the largest child width and height. The total counts all rows and columns, even
// when there are too few children to fill them.
Size GridLayoutView::layoutSubviewsEffectively(bool apply) const {
    const auto& views = subviews();
    std::int32_t height = topMargin(), width = leftMargin();
    std::int32_t cellHeight = 0, cellWidth = 0;
    for (const auto& view : views) {
        cellHeight = static_cast<std::int32_t>(std::max<double>(cellHeight, view->frame().height()));
        cellWidth = static_cast<std::int32_t>(std::max<double>(cellWidth, view->frame().width()));
    }
    height = wrapAdd(height, static_cast<std::int64_t>(cellHeight) * rows());
    width = wrapAdd(width, static_cast<std::int64_t>(cellWidth) * cols());
    // Widened before subtracting, so zero rows give -1 and not a huge unsigned number.
    height = wrapAdd(height, (static_cast<std::int64_t>(rows()) - 1) * spacing() + bottomMargin());
    width = wrapAdd(width, (static_cast<std::int64_t>(cols()) - 1) * spacing() + rightMargin());
    if (apply) {
        std::size_t index = 0;
        std::int32_t y = topMargin();
        for (std::uint32_t row = 0; row < rows(); ++row) {
            std::int32_t x = leftMargin();
            for (std::uint32_t col = 0; col < cols(); ++col) {
                // Filled row by row; children beyond rows times columns keep their position,
                // though they still count towards the cell size.
                if (index < views.size()) {
                    setOrigin(*views[index++], x, y);
                    // The step is the cell's width, not the child's, which keeps columns aligned:
                    // cells of 50, spacing 5 and margin 10 give 10, 65, 120.
                    x += cellWidth + spacing();
                }
            }
            y += cellHeight + spacing();
        }
    }
    return {static_cast<double>(width), static_cast<double>(height)};
}

}  // namespace vexo

/*
 * Works out where a popover bubble and its arrow go beside an anchor rectangle, then draws both
 * and hosts the content view. determineGeometry() tries the permitted sides with the background at
 * the origin and keeps the chosen offset, rectangles and arrow picture. initFrame() turns these
 * into the view's frame and shifts the rectangles so that none starts at a negative coordinate.
 * The two run as a pair, after the margins and the corrected size are set. contentRect() reads the
 * shifted result, so the content can be placed only after both.
 */
#include "browser/popover/PVPopoverContainerView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace browser {

using namespace platform;

namespace {

// The values must stay equal to 1 << i for the picture order up, down, left, right, since
// determineGeometry() uses one index for both.
enum : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

std::shared_ptr<Image> named(const std::string& name) {
    return name.empty() ? nullptr : Image::imageNamed(name);
}

// The smallest rectangle holding both (a zero-size rectangle counts as its point).
Rect unionOf(const Rect& a, const Rect& b) {
    double x1 = std::min(a.minX(), b.minX()), y1 = std::min(a.minY(), b.minY());
    double x2 = std::max(a.maxX(), b.maxX()), y2 = std::max(a.maxY(), b.maxY());
    return {x1, y1, x2 - x1, y2 - y1};
}

}  // namespace

std::shared_ptr<PVPopoverContainerView> PVPopoverContainerView::create(
    Size contentSize, const Rect& anchorRect, const Rect& displayArea, unsigned permittedArrowDirections,
    const PVPopoverContainerViewProperties& p) {
    auto view = make<PVPopoverContainerView>(Rect());
    // The properties come first because the size and geometry steps below read their margins and
    // picture names.
    view->properties_ = p;
    view->setCorrectedSize(contentSize);
    view->determineGeometry(view->correctedSize_, anchorRect, displayArea, permittedArrowDirections);
    view->initFrame();
    view->setBackgroundColor(Color::clearColor());
    if (auto bg = named(p.bgImageName))
        view->bgImage_ = bg->stretchableImage(p.leftBgCapSize, p.topBgCapSize);
    view->setClipsToBounds(!p.notClipToBounds);
    view->setUserInteractionEnabled(true);
    return view;
}

// Grows the content size to the whole background: a width of 200 with side borders of 10 and
// content margins of 5 becomes 230. contentRect() takes the same margins off again.
void PVPopoverContainerView::setCorrectedSize(Size s) {
    const auto& p = properties_;
    correctedSize_ = {
        s.width + p.leftBgMargin + p.rightBgMargin + p.leftContentMargin + p.rightContentMargin,
        s.height + p.topBgMargin + p.bottomBgMargin + p.topContentMargin + p.bottomContentMargin};
}

void PVPopoverContainerView::determineGeometry(Size size, const Rect& anchor, const Rect& display,
                                               unsigned mask) {
    // The inputs are kept so that updateContentSize() can repeat the calculation at the same
    // anchor.
    anchorRect_ = anchor;
    displayArea_ = display;
    permittedArrowDirections_ = mask;
    offset_ = {};
    bgRect_ = {};
    arrowRect_ = {};
    // This value survives only if the mask holds none of the four bits: the first side tried has a
    // surface and margins of at least 0 and is accepted.
    arrowDirection_ = PVPopoverArrowDirectionNone;
    const auto& p = properties_;
    std::shared_ptr<Image> images[4] = {named(p.upArrowImageName), named(p.downArrowImageName),
                                        named(p.leftArrowImageName), named(p.rightArrowImageName)};
    const double w = size.width, h = size.height;
    double bestSurface = 0, bestMargin = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned direction = 1u << i;
        if (!(mask & direction)) continue;
        Rect bg(0, 0, w, h);
        // A side without a picture is still tried, with an arrow of zero size.
        Size arrowSize = images[i] ? images[i]->size() : Size{};
        const double aw = arrowSize.width, ah = arrowSize.height;
        double ax = 0, ay = 0;
        Point off;
        switch (direction) {
            case kUp: {
                Point a{anchor.midX(), anchor.maxY()};
                ax = w / 2 - aw / 2;
                // The arrow overlaps the background's border and its tip touches the anchor. With
                // a top border of 10, an arrow 30 high and an anchor ending at y 100, ay is -20
                // and the offset 120, so the tip lands at 100. The other sides mirror this.
                ay = p.topBgMargin - ah;
                off = {a.x - ax - aw / 2, a.y - ay};
                break;
            }
            case kDown: {
                Point a{anchor.midX(), anchor.minY()};
                ax = w / 2 - aw / 2;
                ay = h - p.bottomBgMargin;
                off = {a.x - ax - aw / 2, a.y - ay - ah};
                break;
            }
            case kLeft: {
                Point a{anchor.maxX(), anchor.midY()};
                ax = p.leftBgMargin - aw;
                ay = h / 2 - ah / 2;
                off = {a.x - ax, a.y - ay - ah / 2};
                break;
            }
            default: {
                Point a{anchor.minX(), anchor.midY()};
                ax = w - p.rightBgMargin;
                ay = h / 2 - ah / 2;
                off = {a.x - ax - aw, a.y - ay - ah / 2};
                break;
            }
        }
        const bool vertical = direction == kUp || direction == kDown;
        // Along the arrow's edge the bubble moves inside the display area, which is in the presenting view's
        // coordinates and so need not start at 0; the arrow keeps to the anchor.
        auto keepInside = [](double& origin, double& arrow, double length, double low, double high) {
            double shift = 0;
            if (origin < low)
                shift = low - origin;
            else if (origin + length > high)
                shift = high - length - origin;
            // Moving the arrow back by the same shift holds it still on screen: a bubble starting
            // 20 before the low edge moves by 20, and an arrow at 90 within it goes to 70.
            origin += shift;
            arrow -= shift;
        };
        if (vertical) {
            keepInside(off.x, ax, w, display.minX(), display.maxX());
            // Keeps the arrow off the bubble's ends, even if it then no longer points at the
            // anchor's middle. The upper limit is applied last and wins when both cannot hold.
            ax = std::max(ax, p.leftBgMargin + p.arrowMargin);
            ax = std::min(ax, w - p.rightBgMargin - p.arrowMargin - aw);
        } else {
            keepInside(off.y, ay, h, display.minY(), display.maxY());
            ay = std::max(ay, p.topBgMargin + p.arrowMargin);
            ay = std::min(ay, h - p.bottomBgMargin - p.arrowMargin - ah);
        }
        // Across it the bubble is cut where it leaves the display area.
        Rect frame = bg.offsetBy(off.x, off.y);
        double left = frame.minX() - display.minX(), right = display.maxX() - frame.maxX();
        double top = frame.minY() - display.minY(), bottom = display.maxY() - frame.maxY();
        // Cutting the left side moves the origin and shortens the width, so the right edge stays
        // put: with left at -30, a width of 200 becomes 170 and the offset grows by 30. An arrow
        // on the right edge must be placed again from the new width.
        if (left < 0) {
            off.x -= left;
            bg.size.width += left;
            left = 0;
            if (direction == kRight) ax = bg.maxX() - p.rightBgMargin;
        }
        if (right < 0) {
            bg.size.width += right;
            right = 0;
            if (direction == kLeft) ax = bg.minX() - aw + p.leftBgMargin;
        }
        if (top < 0) {
            off.y -= top;
            bg.size.height += top;
            top = 0;
            if (direction == kDown) ay = bg.maxY() - p.bottomBgMargin;
        }
        if (bottom < 0) {
            bg.size.height += bottom;
            bottom = 0;
            if (direction == kUp) ay = bg.minY() - ah + p.topBgMargin;
        }
        Rect shown = display.intersection(bg.offsetBy(off.x, off.y));
        double surface = shown.isNull() ? 0 : shown.width() * shown.height();
        double leastMargin = std::min({left, right, top, bottom});
        // A later side replaces the best one only if it is no worse in both surface and least
        // margin, so an equal side wins and one with more surface but a smaller margin loses.
        if (surface >= bestSurface && leastMargin >= bestMargin) {
            bestSurface = surface;
            bestMargin = leastMargin;
            offset_ = off;
            arrowRect_ = Rect(ax, ay, aw, ah);
            bgRect_ = bg;
            arrowDirection_ = direction;
        }
    }
    if (arrowDirection_ != PVPopoverArrowDirectionNone) {
        for (int i = 0; i < 4; ++i)
            if (arrowDirection_ == 1u << i) arrowImage_ = images[i];
    }
}

void PVPopoverContainerView::initFrame() {
    Rect frame = unionOf(bgRect_, arrowRect_).offsetBy(offset_.x, offset_.y);
    // An arrow at y -20 gives an arrow offset of 20: the arrow moves to 0 and the background to
    // 20, while the frame starts 20 above the background's offset. A second run without new
    // geometry would lose this shift and misplace the view.
    arrowOffset_ = {arrowRect_.x() < 0 ? -arrowRect_.x() : 0, arrowRect_.y() < 0 ? -arrowRect_.y() : 0};
    bgRect_ = bgRect_.offsetBy(arrowOffset_.x, arrowOffset_.y);
    arrowRect_ = arrowRect_.offsetBy(arrowOffset_.x, arrowOffset_.y);
    setFrame(frame);
}

// Uses the background's size after any cut, so the content area can be smaller than the size asked
// for.
Rect PVPopoverContainerView::contentRect() const {
    const auto& p = properties_;
    return Rect(
        arrowOffset_.x + p.leftBgMargin + p.leftContentMargin,
        arrowOffset_.y + p.topBgMargin + p.topContentMargin,
        bgRect_.width() - p.leftBgMargin - p.rightBgMargin - p.leftContentMargin - p.rightContentMargin,
        bgRect_.height() - p.topBgMargin - p.bottomBgMargin - p.topContentMargin - p.bottomContentMargin);
}

void PVPopoverContainerView::updatePositionWithAnchorRect(const Rect& anchorRect, const Rect& displayArea,
                                                          unsigned permittedArrowDirections) {
    determineGeometry(correctedSize_, anchorRect, displayArea, permittedArrowDirections);
    initFrame();
}

void PVPopoverContainerView::updateContentSize(Size contentSize) {
    // The content keeps its margins inside the content area (a navigation screen sits below the popover's
    // own title bar), as a view with flexible width and height follows its container.
    const Rect before = contentRect(), f = contentView_ ? contentView_->frame() : Rect();
    // From here on contentRect() describes the new area, so the old one had to be read first.
    setCorrectedSize(contentSize);
    updatePositionWithAnchorRect(anchorRect_, displayArea_, permittedArrowDirections_);
    if (contentView_) {
        const Rect after = contentRect();
        const double left = f.x() - before.x(), top = f.y() - before.y();
        const double right = before.maxX() - f.maxX(), bottom = before.maxY() - f.maxY();
        // With a view 44 below the area's top, a new area 400 high leaves it 356; an area smaller
        // than the insets gives 0, not a negative size.
        contentView_->setFrame(Rect(after.x() + left, after.y() + top, std::max(0.0, after.width() - left - right),
                                    std::max(0.0, after.height() - top - bottom)));
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void PVPopoverContainerView::setContentView(std::shared_ptr<View> view) {
    // Setting the same view again leaves its frame alone; null just removes the old view.
    if (view == contentView_) return;
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (!contentView_) return;
    contentView_->setFrame(contentRect());
    addSubview(contentView_);
}

void PVPopoverContainerView::setProperties(const PVPopoverContainerViewProperties& properties) {
    // New margins count in contentRect() at once, but the frame and arrow follow only at the next
    // geometry pass.
    properties_ = properties;
    setClipsToBounds(!properties_.notClipToBounds);
}

void PVPopoverContainerView::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    if (bgImage_) ctx->drawImage(*bgImage_, bgRect_, BlendMode::Normal, 1.0);
    // Drawn after the background so that the arrow covers the border it overlaps.
    if (arrowImage_) ctx->drawImage(*arrowImage_, arrowRect_, BlendMode::Normal, 1.0);
}

bool PVPopoverContainerView::pointInside(Point p, Event*) const { return contentRect().containsPoint(p); }

}  // namespace browser

/*
 * Keeps a list of segments and one selected index, works out each segment's rectangle from the
 * bounds, and uses the same rectangles for drawing and for hit testing. Changes to the list adjust
 * the selection so that it stays on the same segment or becomes NoSegment. A touch is resolved
 * where it ends: the point is mapped to a segment, the selection is updated and value-changed is
 * sent. Setters that take a segment index ignore one that is out of range.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/StringDrawing.h"

namespace platform {

std::shared_ptr<SegmentedControl> SegmentedControl::withItems(std::vector<Item> items) {
    auto c = create();
    for (auto& item : items) c->segments_.push_back({std::move(item), 0, true});
    // Sized after the segments are in, because the fitting width is summed from them.
    c->setFrame(Rect(Point{}, c->sizeThatFits({})));
    return c;
}

void SegmentedControl::initWithFrame(const Rect& frame) {
    Control::initWithFrame(frame);
    setOpaque(false);
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, size_t index, bool) {
    // An index past the end appends.
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<long>(index), Segment{{title, nullptr}, 0, true});
    // Keeps the same segment selected: with 1 selected, inserting at 1 moves the selection to 2.
    // NoSegment is -1, below any index, so it stays put.
    if (selected_ >= static_cast<long>(index)) ++selected_;
    setNeedsDisplay();
}
void SegmentedControl::insertSegmentWithImage(std::shared_ptr<Image> image, size_t index, bool) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<long>(index), Segment{{"", std::move(image)}, 0, true});
    if (selected_ >= static_cast<long>(index)) ++selected_;
    setNeedsDisplay();
}
void SegmentedControl::removeSegmentAtIndex(size_t index, bool) {
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + static_cast<long>(index));
    // Removing the selected segment clears the selection instead of passing it to a neighbour.
    // Removing an earlier one shifts it down, so 2 becomes 1 after segment 0 goes.
    if (selected_ == static_cast<long>(index))
        selected_ = NoSegment;
    else if (selected_ > static_cast<long>(index))
        --selected_;
    setNeedsDisplay();
}
void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = NoSegment;
    setNeedsDisplay();
}
void SegmentedControl::setTitle(const std::string& title, size_t s) {
    if (s >= segments_.size()) return;
    // Replaces the whole item, so a title drops any image; setImage likewise clears the title.
    segments_[s].item = {title, nullptr};
    setNeedsDisplay();
}
std::string SegmentedControl::titleForSegmentAtIndex(size_t s) const {
    return s < segments_.size() ? segments_[s].item.title : std::string();
}
void SegmentedControl::setImage(std::shared_ptr<Image> image, size_t s) {
    if (s >= segments_.size()) return;
    segments_[s].item = {"", std::move(image)};
    setNeedsDisplay();
}
std::shared_ptr<Image> SegmentedControl::imageForSegmentAtIndex(size_t s) const {
    return s < segments_.size() ? segments_[s].item.image : nullptr;
}
void SegmentedControl::setWidth(double w, size_t s) {
    if (s >= segments_.size()) return;
    // A negative width becomes 0, which puts the segment back among those sharing the space.
    segments_[s].width = std::max(0.0, w);
    setNeedsDisplay();
}
double SegmentedControl::widthForSegmentAtIndex(size_t s) const {
    return s < segments_.size() ? segments_[s].width : 0;
}
void SegmentedControl::setEnabled(bool e, size_t s) {
    if (s >= segments_.size()) return;
    segments_[s].enabled = e;
    setNeedsDisplay();
}
bool SegmentedControl::isEnabledForSegmentAtIndex(size_t s) const {
    return s < segments_.size() && segments_[s].enabled;
}
void SegmentedControl::setSelectedSegmentIndex(long index) {
    // An index outside the list clears the selection. A disabled segment can still be selected
    // here, as only touches check the enabled flag.
    selected_ = index >= 0 && index < static_cast<long>(segments_.size()) ? index : NoSegment;
    setNeedsDisplay();
}
void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle s) {
    style_ = s;
    setNeedsDisplay();
}

// Fixed widths are taken first and the rest is split evenly. In 320 points with one segment fixed
// at 100 and two flexible, each flexible one gets 110. If the fixed widths exceed the bounds,
// flexible segments shrink to 0 and the fixed ones run past the edge. An unknown index gives an
// empty rectangle.
Rect SegmentedControl::rectForSegment(size_t s) const {
    Rect b = bounds();
    double fixed = 0;
    size_t flexible = 0;
    for (const auto& seg : segments_) {
        if (seg.width > 0)
            fixed += seg.width;
        else
            ++flexible;
    }
    double share = flexible ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double x = b.x();
    for (size_t i = 0; i < segments_.size(); ++i) {
        double w = segments_[i].width > 0 ? segments_[i].width : share;
        if (i == s) return {x, b.y(), w, b.height()};
        x += w;
    }
    return {};
}

long SegmentedControl::segmentAtPoint(Point p) const {
    // Goes from left to right, so if two rectangles both contain the point the lower index wins.
    for (size_t i = 0; i < segments_.size(); ++i)
        if (rectForSegment(i).containsPoint(p)) return static_cast<long>(i);
    return NoSegment;
}

void SegmentedControl::endTrackingWithTouch(Touch* touch, Event* event) {
    if (!touch) return;
    long s = segmentAtPoint(touch->locationInView(this));
    // NoSegment must be ruled out first, since casting -1 to size_t would index far outside the
    // list.
    if (s == NoSegment || !segments_[static_cast<size_t>(s)].enabled) return;
    if (momentary_) {
        highlightedSegment_ = s;
        // The index is set only while the actions run, so that handlers can read which segment was
        // tapped. It is cleared afterwards, overwriting any selection a handler made.
        selected_ = s;
        sendActionsForControlEvents(ControlEventValueChanged, event);
        selected_ = NoSegment;
        setNeedsDisplay();
        return;
    }
    // Tapping the segment that is already selected sends no event.
    if (s == selected_) return;
    // Stored before sending, so handlers see the new selection.
    selected_ = s;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged, event);
}

void SegmentedControl::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Color tint = tint_.value_or(style_ == SegmentedControlStyle::Bar ? Color::colorWithWhite(0.5)
                                                                     : Color::rgb255(0, 127, 234));
    // The half-point inset keeps a one-point outline inside the bounds.
    Rect b = bounds().insetBy(0.5, 0.5);
    ctx->setFillColor(Color::whiteColor());
    ctx->setStrokeColor(tint);
    ctx->beginPath();
    ctx->addRoundedRect(b, style_ == SegmentedControlStyle::Plain ? 8 : 5);
    ctx->drawPath(PathDrawingMode::FillStroke);
    for (size_t i = 0; i < segments_.size(); ++i) {
        Rect r = rectForSegment(i);
        bool on = static_cast<long>(i) == selected_;
        if (on) {
            // The segment's fill has square corners, so it is clipped to the control's rounded
            // outline. Restoring the state removes the clip before the divider and the next
            // segments are drawn.
            ctx->saveGState();
            ctx->beginPath();
            ctx->addRoundedRect(b, style_ == SegmentedControlStyle::Plain ? 8 : 5);
            ctx->clip();
            ctx->setFillColor(tint);
            ctx->fillRect(r);
            ctx->restoreGState();
        }
        // Each segment draws the divider on its left edge, so the first has none.
        if (i > 0) {
            ctx->setStrokeColor(tint);
            ctx->strokeLineSegments({{r.x(), r.y()}, {r.x(), r.maxY()}});
        }
        const Item& item = segments_[i].item;
        Color text = on ? Color::whiteColor() : tint;
        // Fades the title when either the segment or the whole control is disabled. Images are
        // drawn without this fading.
        if (!segments_[i].enabled || !isEnabled()) text = text.withAlpha(0.4);
        // An image takes precedence over a title and is centred at its own size, without scaling.
        if (item.image) {
            Size s = item.image->size();
            ctx->drawImage(*item.image,
                           Rect(r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height));
        } else if (!item.title.empty()) {
            ctx->setFillColor(text);
            drawInRect(ctx, item.title,
                       Rect(r.x() + 4, r.midY() - font_.lineHeight() / 2, r.width() - 8, font_.lineHeight()),
                       font_, LineBreakMode::TailTruncation, TextAlignment::Center);
        }
    }
}

Size SegmentedControl::sizeThatFits(Size) const {
    double w = 0;
    for (const auto& s : segments_) {
        double content = s.item.image ? s.item.image->size().width : sizeWithFont(s.item.title, font_).width;
        // Measured content is rounded up and padded by 20, so a title 41.3 wide asks for 62. A
        // fixed width is used as given, with no padding.
        w += s.width > 0 ? s.width : std::ceil(content) + 20;
    }
    return {w, style_ == SegmentedControlStyle::Bar ? 30.0 : 44.0};
}

}  // namespace platform

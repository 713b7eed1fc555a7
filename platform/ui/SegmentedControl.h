/*
 * Declares a control whose segments each hold an item, an optional fixed width and an enabled
 * flag. Selection is a signed index, either NoSegment or a valid position, and the methods that
 * edit the list preserve that. Layout is computed on demand from the bounds and is not stored, so
 * a width change needs just a redraw.
 */
#pragma once
// A row of segments with titles or images; tapping a segment selects it (value-changed). Momentary
// controls do not keep the selection.
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace platform {

class Image;

enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

class SegmentedControl : public Control {
public:
    // Negative so that it compares below every real index, which the insert and remove adjustments
    // rely on.
    static constexpr long NoSegment = -1;
    // The setters fill one member and empty the other. If both are given through withItems,
    // drawing and measuring use the image.
    struct Item {
        std::string title;
        std::shared_ptr<Image> image;
    };
    static std::shared_ptr<SegmentedControl> create(const Rect& frame = {}) {
        return make<SegmentedControl>(frame);
    }
    // Returns a control at the origin, already sized to fit its items.
    static std::shared_ptr<SegmentedControl> withItems(std::vector<Item> items);
    void initWithFrame(const Rect& frame) override;

    size_t numberOfSegments() const { return segments_.size(); }
    void insertSegmentWithTitle(const std::string& title, size_t index, bool animated = false);
    void insertSegmentWithImage(std::shared_ptr<Image> image, size_t index, bool animated = false);
    void removeSegmentAtIndex(size_t index, bool animated = false);
    void removeAllSegments();
    void setTitle(const std::string& title, size_t segment);
    std::string titleForSegmentAtIndex(size_t segment) const;
    void setImage(std::shared_ptr<Image> image, size_t segment);
    std::shared_ptr<Image> imageForSegmentAtIndex(size_t segment) const;
    // 0 means an equal share of the width.
    void setWidth(double width, size_t segment);
    double widthForSegmentAtIndex(size_t segment) const;
    // This overload would hide the one-argument setEnabled of Control, which is why that one is
    // brought back with a using declaration below.
    void setEnabled(bool enabled, size_t segment);
    bool isEnabledForSegmentAtIndex(size_t segment) const;
    using Control::setEnabled;

    long selectedSegmentIndex() const { return selected_; }
    // Programmatic selection sends no event.
    void setSelectedSegmentIndex(long index);
    bool isMomentary() const { return momentary_; }
    // Switching this on does not clear an existing selection.
    void setMomentary(bool m) { momentary_ = m; }
    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle s);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) {
        tint_ = std::move(c);
        setNeedsDisplay();
    }
    // The frame of each segment in the control's bounds.
    Rect rectForSegment(size_t segment) const;
    // Returns NoSegment when the point lies outside every segment.
    long segmentAtPoint(Point p) const;

    void endTrackingWithTouch(Touch* touch, Event* event) override;
    void drawRect(const Rect& rect) override;
    Size sizeThatFits(Size size) const override;

private:
    // Built with brace initialisers in the order item, width, enabled, so the members must keep
    // this order.
    struct Segment {
        Item item;
        double width = 0;
        bool enabled = true;
    };
    std::vector<Segment> segments_;
    // Must be updated together with segments_, because touch handling and drawing compare it with
    // positions in that list.
    long selected_ = NoSegment;
    long highlightedSegment_ = NoSegment;
    bool momentary_ = false;
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
    std::optional<Color> tint_;
    // Used both to measure titles and to draw them, so the fitted width matches the text.
    Font font_ = Font::boldSystemFontOfSize(13);
};

}  // namespace platform

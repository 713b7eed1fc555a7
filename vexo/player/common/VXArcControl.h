#pragma once
// Controls that lay their content out on a circular arc. VXArcControl knows the arc (radius, start angle,
// sweep, centre); VXArcMenuView places buttons on a ring segment with separator strokes between them and
// one view at the arc's centre; VXArcProgressView draws a progress track shaped as a ring segment.
// Angles are radians in view coordinates (y down); the family uses the quadrant from π with a sweep of
// π/2 and the centre at the bottom-right corner, for which the placement formulas hold.
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

namespace platform {
class GraphicsContext;
class Image;
}  // namespace platform

namespace vexo {

// Gives a view's drawing its own backing while it lives, as a layer of its own would: the clear and
// destination blends of the rings then act on the view's own pixels, not on what lies beneath it.
class VXOwnBacking {
public:
    explicit VXOwnBacking(platform::GraphicsContext& context);
    ~VXOwnBacking();
    VXOwnBacking(const VXOwnBacking&) = delete;
    VXOwnBacking& operator=(const VXOwnBacking&) = delete;

private:
    platform::GraphicsContext& _context;
};

class VXArcControl : public platform::Control {
public:
    static std::shared_ptr<VXArcControl> create(const platform::Rect& frame = {}) {
        return make<VXArcControl>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    float radius() const { return _radius; }
    // Makes the view r × r (its frame origin kept) with the arc's centre at its bottom-right corner.
    virtual void setRadius(float r);
    float startRadians() const { return _startRadians; }
    void setStartRadians(float a) { _startRadians = a; }
    float wholeRadians() const { return _wholeRadians; }
    void setWholeRadians(float a) { _wholeRadians = a; }
    // The arc's centre in the view's own coordinates.
    platform::Point origin() const { return _origin; }
    void setOrigin(platform::Point p) { _origin = p; }

protected:
    float _radius = 0;
    float _startRadians = 0;
    float _wholeRadians = 0;
    platform::Point _origin;
};

class VXArcMenuView : public VXArcControl {
public:
    using Items = std::vector<std::shared_ptr<platform::View>>;
    static std::shared_ptr<VXArcMenuView> create() { return make<VXArcMenuView>(); }
    // The items become subviews in their order.
    static std::shared_ptr<VXArcMenuView> initWithButtons(Items buttons);

    const Items& subItems() const { return _subItems; }
    void setSubItems(Items items) { _subItems = std::move(items); }
    const std::shared_ptr<platform::View>& centerView() const { return _centerView; }
    void setCenterView(std::shared_ptr<platform::View> view) { _centerView = std::move(view); }

    // The distance of the items from the point 15 right of and below the arc's centre.
    float buttonRadius() const { return _radius - 150; }
    void layoutSubviews() override;
    void drawRect(const platform::Rect& rect) override;
    // The n − 1 radial strokes between neighbouring items.
    void drawSlitLineInContext(platform::GraphicsContext& context) const;
    // An item, else the centre view, else nothing: touches elsewhere reach the views below.
    std::shared_ptr<platform::View> hitTest(platform::Point p, platform::Event* event) override;
    // Enables or disables the direct subviews tagged 1, 3 and 4 (never the tag-5 centre button).
    void enableControl(bool enabled);
    void enableForwardAndBackwardControl(bool enabled) { enableControl(enabled); }
    virtual void setButtonImagetransForm(bool) {}

private:
    Items _subItems;
    std::shared_ptr<platform::View> _centerView;
};

class VXArcProgressView : public VXArcControl {
public:
    static std::shared_ptr<VXArcProgressView> create(const platform::Rect& frame = {}) {
        return make<VXArcProgressView>(frame);
    }
    void drawRect(const platform::Rect& rect) override;

    float progress() const { return _progress; }
    void setProgress(float p) { _progress = p; }
    float trackWidth() const { return _trackWidth; }
    void setTrackWidth(float w) { _trackWidth = w; }
    const std::optional<platform::Color>& minTrackColor() const { return _minTrackColor; }
    void setMinTrackColor(std::optional<platform::Color> c) { _minTrackColor = c; }
    const std::optional<platform::Color>& maxTrackColor() const { return _maxTrackColor; }
    void setMaxTrackColor(std::optional<platform::Color> c) { _maxTrackColor = c; }
    // Kept for subclasses; this class draws with the colours only.
    const std::shared_ptr<platform::Image>& minTrackImage() const { return _minTrackImage; }
    void setMinTrackImage(std::shared_ptr<platform::Image> i) { _minTrackImage = std::move(i); }
    const std::shared_ptr<platform::Image>& maxTrackImage() const { return _maxTrackImage; }
    void setMaxTrackImage(std::shared_ptr<platform::Image> i) { _maxTrackImage = std::move(i); }

private:
    std::atomic<float> _progress{0};
    std::atomic<float> _trackWidth{0};
    std::optional<platform::Color> _minTrackColor;
    std::optional<platform::Color> _maxTrackColor;
    std::shared_ptr<platform::Image> _minTrackImage;
    std::shared_ptr<platform::Image> _maxTrackImage;
};

}  // namespace vexo

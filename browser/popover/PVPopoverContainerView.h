#pragma once
// The popover bubble: it picks the arrow's side among the permitted ones where the bubble shows most of
// itself with the widest margins, keeps the bubble inside the display area along the arrow's edge, and
// draws the stretched background picture and the arrow. Only its content rectangle takes touches.
#include <memory>

#include "browser/popover/PVPopoverContainerViewProperties.h"
#include "platform/ui/View.h"

namespace browser {

// No side could be chosen.
inline constexpr unsigned PVPopoverArrowDirectionNone = ~0u;

class PVPopoverContainerView : public platform::View {
public:
    static std::shared_ptr<PVPopoverContainerView> create(platform::Size contentSize,
                                                          const platform::Rect& anchorRect,
                                                          const platform::Rect& displayArea,
                                                          unsigned permittedArrowDirections,
                                                          const PVPopoverContainerViewProperties& properties);

    // Geometry and frame again for the unchanged content size.
    void updatePositionWithAnchorRect(const platform::Rect& anchorRect, const platform::Rect& displayArea,
                                      unsigned permittedArrowDirections);
    // Geometry and frame for a new content size at the stored anchor, then layout and drawing.
    void updateContentSize(platform::Size contentSize);

    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    // Puts the view in the content rectangle (replacing the previous one).
    void setContentView(std::shared_ptr<platform::View> view);
    const PVPopoverContainerViewProperties& properties() const { return properties_; }
    // Keeps the record and follows its clipping flag; the background picture stays the one made at
    // creation.
    void setProperties(const PVPopoverContainerViewProperties& properties);

    unsigned arrowDirection() const { return arrowDirection_; }
    platform::Rect contentRect() const;
    platform::Size contentSize() const { return contentRect().size; }
    const platform::Rect& arrowRect() const { return arrowRect_; }
    const platform::Rect& bgRect() const { return bgRect_; }
    platform::Point offset() const { return offset_; }
    platform::Point arrowOffset() const { return arrowOffset_; }
    platform::Size correctedSize() const { return correctedSize_; }

    void drawRect(const platform::Rect& rect) override;
    bool pointInside(platform::Point p, platform::Event* event) const override;
    void touchesBegan(const platform::TouchSet&, platform::Event*) override {}
    void touchesMoved(const platform::TouchSet&, platform::Event*) override {}
    void touchesEnded(const platform::TouchSet&, platform::Event*) override {}
    void touchesCancelled(const platform::TouchSet&, platform::Event*) override {}

private:
    void setCorrectedSize(platform::Size contentSize);
    void determineGeometry(platform::Size size, const platform::Rect& anchorRect,
                           const platform::Rect& displayArea, unsigned permittedArrowDirections);
    void initFrame();

    std::shared_ptr<platform::Image> bgImage_;
    std::shared_ptr<platform::Image> arrowImage_;
    PVPopoverContainerViewProperties properties_;
    unsigned arrowDirection_ = PVPopoverArrowDirectionNone;
    platform::Rect arrowRect_, bgRect_;
    platform::Point offset_, arrowOffset_;
    platform::Size correctedSize_;
    std::shared_ptr<platform::View> contentView_;
    platform::Rect anchorRect_, displayArea_;
    unsigned permittedArrowDirections_ = 0;
};

}  // namespace browser

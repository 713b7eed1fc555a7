#pragma once
// The popover: shows a content controller's view in a floating box beside a rectangle or a bar item,
// on the side the permitted arrow directions allow and where it fits. A tap outside it (except on the
// pass-through views, which keep working) asks the delegate and dismisses it; dismissing in code does not
// call the delegate.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

class BarButtonItem;
class PopoverController;
class View;
class ViewController;

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1 << 0,
    PopoverArrowDirectionDown = 1 << 1,
    PopoverArrowDirectionLeft = 1 << 2,
    PopoverArrowDirectionRight = 1 << 3,
    PopoverArrowDirectionAny = 15,
    PopoverArrowDirectionUnknown = ~0u,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController&) {}
};

class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    static std::shared_ptr<PopoverController> create(std::shared_ptr<ViewController> content);
    explicit PopoverController(std::shared_ptr<ViewController> content);
    ~PopoverController();

    std::shared_ptr<PopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> vc, bool animated = false);
    // The content's size (the content controller's popover size until set).
    Size popoverContentSize() const;
    void setPopoverContentSize(Size size, bool animated = false);
    const std::vector<std::shared_ptr<View>>& passthroughViews() const { return passthrough_; }
    void setPassthroughViews(std::vector<std::shared_ptr<View>> views) { passthrough_ = std::move(views); }

    // `rect` is in `view`'s coordinates.
    void presentPopoverFromRect(const Rect& rect, const std::shared_ptr<View>& view, unsigned arrowDirections,
                                bool animated);
    void presentPopoverFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned arrowDirections,
                                         bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    // The side the arrow points to (Unknown while not shown).
    PopoverArrowDirection popoverArrowDirection() const { return arrow_; }
    // The box that holds the content (null while not shown).
    std::shared_ptr<View> popoverView() const { return box_; }

    // ---- used by the popover's backdrop ----
    bool isPassthrough(const View* hit) const;
    void tappedOutside();

private:
    void place();
    void dismiss(bool animated, std::function<void()> after);

    std::shared_ptr<ViewController> content_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    std::optional<Size> contentSize_;
    std::vector<std::shared_ptr<View>> passthrough_;
    std::vector<std::shared_ptr<View>> extraPassthrough_;
    bool visible_ = false;
    PopoverArrowDirection arrow_ = PopoverArrowDirectionUnknown;
    unsigned permitted_ = PopoverArrowDirectionAny;
    std::weak_ptr<View> anchorView_;
    Rect anchorRect_;
    std::shared_ptr<View> backdrop_;
    std::shared_ptr<View> box_;
    // Kept alive while shown, as the platform keeps a shown popover.
    std::shared_ptr<PopoverController> self_;
};

}  // namespace platform

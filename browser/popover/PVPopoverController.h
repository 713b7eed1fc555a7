#pragma once
// Shows a content controller's view in an arrowed bubble above the whole window, anchored to a rectangle,
// a bar button item or a subview. A clear background over the window takes touches outside the bubble:
// one asks the delegate and dismisses the popover (reported); pass-through views keep their touches.
// Showing and hiding fade over 0.25 s ("FadeIn", "FadeOut"); the popover counts as visible only between
// the two. An interface rotation dismisses it (reported); dismissing in code is not reported.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/popover/PVPopoverContainerView.h"
#include "browser/popover/PVTouchableView.h"
#include "platform/ui/NavigationController.h"

namespace platform {
class BarButtonItem;
class ViewController;
}  // namespace platform

namespace browser {

class PVPopoverController;

class PVPopoverControllerDelegate {
public:
    virtual ~PVPopoverControllerDelegate() = default;
    virtual void popoverControllerDidDismissPopover(PVPopoverController& controller) = 0;
    virtual bool popoverControllerShouldDismissPopover(PVPopoverController& controller) = 0;
};

// A presenting view may name the area popovers keep inside (in its own coordinates).
class PVPopoverParentView {
public:
    virtual ~PVPopoverParentView() = default;
    virtual platform::Rect displayAreaForPopover() = 0;
};

// The tag of the bar the navigation extension adds to the bubble.
inline constexpr long PVPopoverNavigationBarTag = 21273;

class PVPopoverController : public PVTouchableViewDelegate,
                            public platform::NavigationControllerDelegate,
                            public std::enable_shared_from_this<PVPopoverController> {
public:
    static std::shared_ptr<PVPopoverController> create(
        std::shared_ptr<platform::ViewController> content = nullptr);
    ~PVPopoverController() override;

    // ---- presenting ----
    void presentPopoverFromRect(const platform::Rect& rect, const std::shared_ptr<platform::View>& view,
                                unsigned permittedArrowDirections, bool animated);
    void presentPopoverFromBarButtonItem(const platform::BarButtonItem& item,
                                         unsigned permittedArrowDirections, bool animated);
    void presentPopoverFromSubView(const platform::View& subview, unsigned permittedArrowDirections,
                                   bool animated);
    // `rect` in the subview's coordinates.
    void presentPopoverFromSubView(const platform::View& subview, const platform::Rect& rect,
                                   unsigned permittedArrowDirections, bool animated);
    void repositionPopoverFromRect(const platform::Rect& rect, const std::shared_ptr<platform::View>& view,
                                   unsigned permittedArrowDirections);
    // Not reported to the delegate.
    void dismissPopoverAnimated(bool animated);
    // Reported to the delegate.
    void dismissPopoverWithCallbackAnimated(bool animated);

    // ---- content ----
    const std::shared_ptr<platform::ViewController>& contentViewController() const { return content_; }
    // Swaps the stored controller only (its view leaves) and forgets the content size.
    void setContentViewController(std::shared_ptr<platform::ViewController> content);
    // Swaps the content of a shown popover; a non-zero size becomes the content size. The flag is ignored.
    void setContentViewController(std::shared_ptr<platform::ViewController> content, bool animated,
                                  platform::Size newContentSize = {});
    // Zero: the content controller's own popover size.
    platform::Size popoverContentSize() const { return popoverContentSize_; }
    void setPopoverContentSize(platform::Size size, bool animated = false);

    // ---- settings ----
    const std::vector<std::shared_ptr<platform::View>>& passthroughViews() const { return passthroughViews_; }
    void setPassthroughViews(std::vector<std::shared_ptr<platform::View>> views);
    // Null: the default look.
    const std::shared_ptr<PVPopoverContainerViewProperties>& containerViewProperties() const {
        return properties_;
    }
    void setContainerViewProperties(std::shared_ptr<PVPopoverContainerViewProperties> p) {
        properties_ = std::move(p);
    }
    std::shared_ptr<PVPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PVPopoverControllerDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<void>& context() const { return context_; }
    void setContext(std::shared_ptr<void> c) { context_ = std::move(c); }

    // ---- state ----
    bool isPopoverVisible() const { return popoverVisible_; }
    unsigned popoverArrowDirection() const { return popoverArrowDirection_; }
    // The bubble while shown.
    const std::shared_ptr<PVPopoverContainerView>& view() const { return view_; }
    const std::shared_ptr<PVTouchableView>& backgroundView() const { return backgroundView_; }

    static PVPopoverContainerViewProperties defaultContainerViewProperties();
    // The first subview of the application's window (the window itself when it has none).
    static std::shared_ptr<platform::View> keyView();
    // The presenting view's own area, else the screen's application frame in its coordinates.
    static platform::Rect displayAreaForView(const std::shared_ptr<platform::View>& view);

    // ---- navigation extension ----
    void preShow(const std::shared_ptr<platform::ViewController>& controller);
    void preShowUINavigationController(const std::shared_ptr<platform::NavigationController>& navigation);
    void onBackButtonClicked();
    void navigationControllerWillShowViewController(platform::NavigationController&,
                                                    platform::ViewController& vc, bool animated) override;

    void viewWasTouched(PVTouchableView& view) override;

private:
    void show(bool animated);
    void dismissPopoverAnimated(bool animated, bool userInitiated);
    void finishDismissal(bool userInitiated);
    // Recomputes the bubble for a content size and places it in the background's coordinates.
    void resizeBubble(platform::Size contentSize);
    void observeOrientation();
    void stopObservingOrientation();
    PVPopoverContainerViewProperties currentProperties() const;

    std::shared_ptr<platform::ViewController> content_;
    std::shared_ptr<PVPopoverContainerView> view_;
    std::shared_ptr<PVTouchableView> backgroundView_;
    bool popoverVisible_ = false;
    unsigned popoverArrowDirection_ = PVPopoverArrowDirectionNone;
    std::weak_ptr<PVPopoverControllerDelegate> delegate_;
    platform::Size popoverContentSize_;
    std::shared_ptr<PVPopoverContainerViewProperties> properties_;
    std::shared_ptr<void> context_;
    std::vector<std::shared_ptr<platform::View>> passthroughViews_;
    std::optional<std::uint64_t> orientationObserver_;
    // Counts presentations, so a fade that ends after a newer presentation began does nothing.
    std::uint64_t presentation_ = 0;
    // The view the anchor and display area are in: a new content size places the bubble again from it.
    std::weak_ptr<platform::View> presentingView_;
};

}  // namespace browser

#pragma once
// The scroll view: shows a content area larger than itself. The content offset is the bounds origin, so
// subviews placed in content coordinates move under the view. Dragging (through its pan recognizer) moves
// the offset with rubber-banding at the edges, release decelerates on the run loop's clock (or snaps to
// pages), pinching zooms the delegate's view for zooming, and the delegate hears every step.
#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

namespace platform {

class ScrollView;
class PanGestureRecognizer;
class PinchGestureRecognizer;

inline constexpr double ScrollViewDecelerationRateNormal = 0.998;
inline constexpr double ScrollViewDecelerationRateFast = 0.99;

enum class ScrollViewIndicatorStyle { Default = 0, Black = 1, White = 2 };

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The delegate may change where the deceleration ends (content coordinates).
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point* /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*decelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // After an animated setContentOffset or scrollRectToVisible ends.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // Null: the scroll view does not zoom.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(const Rect& frame = {}) { return make<ScrollView>(frame); }
    ScrollView();
    ~ScrollView() override;
    void initWithFrame(const Rect& frame) override;

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

    // ---- content ----
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset) { setContentOffset(offset, false); }
    // Animated: moves there over 0.3 s (scaled by the animation time scale), then tells the delegate.
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);
    // Scrolls the least so the rectangle (content coordinates) is visible.
    void scrollRectToVisible(const Rect& rect, bool animated);
    // The offsets the content may rest at (insets included).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // A mouse wheel's turn of `delta` points (content coordinates): the content moves that far at once,
    // without momentum, within its edges along the axes it scrolls; a paged view turns one page the
    // wheel's way. False when the view takes no wheel that way (it does not scroll along it, or is being
    // dragged or zoomed), so a view around it may take it.
    bool scrollByWheel(Point delta);

    // ---- behaviour ----
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool p) { pagingEnabled_ = p; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool d) { directionalLock_ = d; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    // Scrolls to the top as a tap on the status bar does (when scrollsToTop and the delegate agree).
    void scrollToTop();
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double r);
    // Whether a drag that begins on a control inside cancels the control's touch.
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool c);

    // ---- indicators ----
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle s) { indicatorStyle_ = s; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets i) { indicatorInsets_ = i; }
    // Shows the indicators briefly.
    void flashScrollIndicators();
    // The indicator bars (layers above the content), shown while scrolling; for inspection.
    bool isVerticalScrollIndicatorVisible() const;
    bool isHorizontalScrollIndicatorVisible() const;
    Rect verticalScrollIndicatorFrame() const;

    // ---- state ----
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // True while the view moves by itself: gliding on after a flick, bouncing back or an animated scroll.
    bool isAnimatingScroll() const { return motion_ != nullptr; }
    bool isZooming() const { return zooming_; }
    bool isZoomBouncing() const { return zoomBouncing_; }

    // ---- zoom ----
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale) { setZoomScale(scale, false); }
    void setZoomScale(double scale, bool animated);
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double s) { minimumZoomScale_ = s; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double s) { maximumZoomScale_ = s; }
    bool bouncesZoom() const { return bouncesZoom_; }
    void setBouncesZoom(bool b) { bouncesZoom_ = b; }
    // Zooms so the rectangle (in the zooming view's coordinates) fills the view as far as the limits allow.
    void zoomToRect(const Rect& rect, bool animated);

    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const;
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const;

    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;

    // ---- used by the scroll view's recognizers ----
    // Whether a movement (the scroll view's own coordinates) may begin a drag.
    virtual bool panShouldBegin(Point delta) const;
    void panChanged();
    void pinchChanged();
    void touchDownStopsScrolling();

protected:
    // Called whenever the content offset changed, before the delegate's did-scroll (table views lay out
    // their rows here).
    virtual void contentOffsetDidChange() {}

private:
    struct Motion;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clampOffset(Point p) const;
    // Moves the bounds origin and tells the delegate.
    void applyOffset(Point p);
    void beginDrag();
    void endDrag();
    // Moves the offset towards `target` on the frame timer; `exponential` decelerates, else eases.
    void startMotion(Point target, double lambdaOrDuration, bool exponential, bool decelerating);
    void stopMotion(bool notify);
    void step(std::uint64_t generation);
    void finishMotion();
    void updateIndicators(bool show);
    void scheduleIndicatorHide();
    std::shared_ptr<View> zoomView();
    void applyZoom(double scale, Point anchorInView);
    void finishZoom();

    std::weak_ptr<ScrollViewDelegate> delegate_;
    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool directionalLock_ = false;
    bool scrollsToTop_ = true;
    double decelerationRate_ = ScrollViewDecelerationRateNormal;
    bool canCancelContentTouches_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    EdgeInsets indicatorInsets_;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    bool zoomBouncing_ = false;
    bool scrollingToTop_ = false;
    double zoomScale_ = 1;
    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    bool bouncesZoom_ = true;
    // Drag state: the offset and pan translation at the start, and the locked axis (0 none, 1 x, 2 y).
    Point dragStartOffset_;
    int lockedAxis_ = 0;
    // Zoom state: scale at the pinch's start.
    double pinchStartScale_ = 1;
    Point pinchAnchor_;  // unscaled content point under the pinch's centre when it began
    std::unique_ptr<Motion> motion_;
    std::uint64_t motionGeneration_ = 0;
    std::uint64_t indicatorTimer_ = 0;
    std::shared_ptr<Layer> verticalIndicator_;
    std::shared_ptr<Layer> horizontalIndicator_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
};

}  // namespace platform

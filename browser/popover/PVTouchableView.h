#pragma once
// The clear full-window view behind a popover bubble: a touch on it reports to its delegate (and so
// dismisses the popover), except where a pass-through view, or a view inside one, lies underneath: that
// view gets the touch.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace browser {

class PVTouchableView;

class PVTouchableViewDelegate {
public:
    virtual ~PVTouchableViewDelegate() = default;
    virtual void viewWasTouched(PVTouchableView& view) = 0;
};

class PVTouchableView : public platform::View {
public:
    static std::shared_ptr<PVTouchableView> create(const platform::Rect& frame) {
        return make<PVTouchableView>(frame);
    }

    bool touchForwardingDisabled() const { return touchForwardingDisabled_; }
    void setTouchForwardingDisabled(bool d) { touchForwardingDisabled_ = d; }
    std::shared_ptr<PVTouchableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PVTouchableViewDelegate> d) { delegate_ = std::move(d); }
    const std::vector<std::shared_ptr<platform::View>>& passthroughViews() const { return passthroughViews_; }
    void setPassthroughViews(std::vector<std::shared_ptr<platform::View>> views) {
        passthroughViews_ = std::move(views);
    }
    // The view is a pass-through view or lies inside one.
    bool isPassthroughView(const platform::View* view) const;

    std::shared_ptr<platform::View> hitTest(platform::Point p, platform::Event* event) override;
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;

private:
    bool touchForwardingDisabled_ = false;
    std::weak_ptr<PVTouchableViewDelegate> delegate_;
    std::vector<std::shared_ptr<platform::View>> passthroughViews_;
    bool testHits_ = false;
};

}  // namespace browser

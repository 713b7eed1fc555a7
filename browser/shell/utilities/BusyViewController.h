#pragma once
// A busy panel with a text: a dark rounded panel holding a large spinner and the text under it, centred in
// a rectangle of a host view, which stops taking touches while the panel shows.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace platform {
class ActivityIndicatorView;
class Label;
class View;
}  // namespace platform

namespace browser {

class BusyViewController : public platform::ViewController {
public:
    static std::shared_ptr<BusyViewController> create() { return make<BusyViewController>(); }
    BusyViewController();

    void showOnView(const std::shared_ptr<platform::View>& host, const platform::Rect& rect,
                    const std::string& text);
    // Takes the panel away and lets its host take touches again.
    void hide();
    // Lays the panel out in the rectangle (the host calls it again after rotations).
    void changeFrame(const platform::Rect& rect);

    bool needLockHostView() const { return needLockHostView_; }
    void setNeedLockHostView(bool lock) { needLockHostView_ = lock; }
    const std::shared_ptr<platform::View>& busyView() const { return busyView_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<platform::View>& bgView() const { return bgView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }

private:
    std::shared_ptr<platform::View> busyView_;
    std::shared_ptr<platform::Label> label_;
    bool needLockHostView_ = true;
    std::shared_ptr<platform::View> bgView_;
    std::shared_ptr<platform::ActivityIndicatorView> indicatorView_;
};

}  // namespace browser

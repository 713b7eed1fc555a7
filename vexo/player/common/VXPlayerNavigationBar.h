#pragma once
// The player's top bar: a leave button on the left, the player's logo on the right and the time progress
// as its title. One delegate serves the bar and its progress view.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/NavigationBar.h"
#include "vexo/player/common/VXPlayProgressView.h"

namespace platform {
class BarButtonItem;
class NavigationItem;
}  // namespace platform

namespace vexo {

class UIPlayerNavigationBarDelegate : public VXPlayProgressViewDelegate {
public:
    virtual void doneButtonTouchUpInside() {}
    virtual void listButtonTouchUpInside() {}
};

class VXPlayerNavigationBar : public platform::NavigationBar {
public:
    static std::shared_ptr<VXPlayerNavigationBar> create(const platform::Rect& frame = {}) {
        return make<VXPlayerNavigationBar>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    // The bar's delegate is pnDelegate (the platform bar's own delegate stays unset).
    std::shared_ptr<UIPlayerNavigationBarDelegate> delegate() const { return pnDelegate(); }
    void setDelegate(std::weak_ptr<UIPlayerNavigationBarDelegate> delegate) {
        setPnDelegate(std::move(delegate));
    }
    std::shared_ptr<UIPlayerNavigationBarDelegate> pnDelegate() const { return _pnDelegate.lock(); }
    // Also the progress view's delegate.
    void setPnDelegate(std::weak_ptr<UIPlayerNavigationBarDelegate> delegate);
    void doneAction();

    void setTotalTime(double seconds) { _progressView->setTotalTime(seconds); }
    void setElapsedTime(double seconds) { _progressView->setElapsedTime(seconds); }
    double currentElapsedTime() const { return _progressView->currentElapsedTime(); }
    void setDownloadRecordHash(std::optional<std::string> hash) {
        _progressView->setDownloadRecordHash(std::move(hash));
    }
    void updateDownloadBlock() { _progressView->updateDownloadBlock(); }
    void enableControl(bool enabled) { _progressView->enableSliderControl(enabled); }
    void setControlLocked(bool locked);

    const std::shared_ptr<VXPlayProgressView>& progressView() const { return _progressView; }
    const std::shared_ptr<platform::NavigationItem>& navItem() const { return _navItem; }

private:
    std::shared_ptr<VXPlayProgressView> _progressView;
    std::shared_ptr<platform::NavigationItem> _navItem;
    std::shared_ptr<platform::BarButtonItem> _rightItem;
    bool _bLocked = false;
    std::weak_ptr<UIPlayerNavigationBarDelegate> _pnDelegate;
};

}  // namespace vexo

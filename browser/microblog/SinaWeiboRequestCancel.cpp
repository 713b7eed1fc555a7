/*
 * Runs a one-shot timer on the main run loop and, when it fires, asks whether to keep waiting or
 * give up. Giving up cancels through the provider, turns the window's touches on again and calls
 * the hook; waiting on arms the timer again only while both provider and messageID are set. A
 * _pending of 0 means that no timer is armed.
 */
#include "browser/microblog/SinaWeiboRequestCancel.h"

#include "browser/microblog/DataProvider.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace microblog {

std::shared_ptr<platform::Window> applicationWindow() {
    auto application = platform::Application::sharedApplication();
    if (auto delegate = application->delegate()) {
        if (auto window = delegate->window()) return window;
    }
    return application->keyWindow();
}

SinaWeiboRequestCancel::~SinaWeiboRequestCancel() { cancelScheduledAlert(); }

void SinaWeiboRequestCancel::scheduleAlertAfterDelay(double seconds) {
    cancelScheduledAlert();
    std::weak_ptr<SinaWeiboRequestCancel> weak = weak_from_this();
    _pending = platform::RunLoop::main().postAfter(seconds, [weak] {
        if (auto self = weak.lock()) {
            // Cleared first because this timer has already fired, so isScheduled() reads false
            // while the alert is up.
            self->_pending = 0;
            self->handleRefreshTimeOut();
        }
    });
}

void SinaWeiboRequestCancel::cancelScheduledAlert() {
    if (_pending == 0) return;
    platform::RunLoop::main().cancel(_pending);
    _pending = 0;
}

void SinaWeiboRequestCancel::handleRefreshTimeOut() {
    _alert = platform::AlertView::create("", "网络超时", weak_from_this(), "取消", {"继续等待"});
    _alert->show();
}

void SinaWeiboRequestCancel::alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) {
    if (buttonIndex == alert.cancelButtonIndex()) {
        if (provider) provider->cancelWeiBoOperation();
        if (auto window = applicationWindow()) window->setUserInteractionEnabled(true);
        if (onCancelled) onCancelled();
    } else if (provider && messageID.has_value()) {
        scheduleAlertAfterDelay(kWaitAgainDelay);
    }
}

}  // namespace microblog

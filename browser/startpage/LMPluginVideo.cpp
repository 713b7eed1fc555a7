/*
 * Links the movie page to the host. The full-screen flag starts from the host's tab bar state, and
 * the setter passes it on, so flag and host change together. Opening an item and making a page
 * keep no state here.
 */
#include "browser/startpage/LMPluginVideo.h"

#include "browser/moviepage/VideoStartView.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {

std::shared_ptr<LMPluginVideo> LMPluginVideo::sharedInstance() {
    return platform::Singletons::get<LMPluginVideo>();
}

void LMPluginVideo::onLoad() {
    sharedInstance()->setIsFullScreen(LMPluginBridge::sharedInstance()->mainviewIsTabbarHidden());
}

void LMPluginVideo::setIsFullScreen(bool fullScreen) {
    _isFullScreen = fullScreen;
    LMPluginBridge::sharedInstance()->mainviewSetFullScreen(_isFullScreen);
}

void LMPluginVideo::openVideoItem(const std::string& address) {
    // The tap is counted before the address is parsed, so an address that does not parse is
    // counted but opens nothing.
    ModuleOperationStatistics::getInstance()->operationStatistics(12, 1, 10);
    if (auto url = platform::URL::URLWithString(address))
        LMPluginBridge::sharedInstance()->openUrlAfterCurrentTab(*url, true);
}

std::shared_ptr<platform::View> LMPluginVideo::view(const platform::URL&, const std::string&) {
    // Stays a default rectangle when there is no key window or its root is not a view controller;
    // the resizing mask below lets the page follow its superview later.
    platform::Rect frame;
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        if (auto root = std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()))
            frame = root->view()->bounds();
    auto page = VideoStartView::create(frame);
    page->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    return page;
}

}  // namespace browser

#include "browser/startpage/VideoShowView.h"

#include <cmath>

#include "browser/startpage/ChannelView.h"
#include "browser/startpage/CoverView.h"
#include "platform/ui/Application.h"

namespace browser {

bool videoPagePortrait() {
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    return orientation == platform::InterfaceOrientation::Portrait ||
           orientation == platform::InterfaceOrientation::PortraitUpsideDown;
}

void VideoShowView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _channelView = ChannelView::create();
    _coverView = CoverView::create();
    addSubview(_channelView);
    addSubview(_coverView);
}

void VideoShowView::layoutSubviews() {
    platform::View::layoutSubviews();
    double W = frame().width(), H = frame().height();
    if (videoPagePortrait()) {
        double c = std::ceil((H - 15) / 2);
        _coverView->setFrame(platform::Rect(0, 0, W, c));
        _channelView->setFrame(platform::Rect(0, H - c, W, c));
    } else {
        _coverView->setFrame(platform::Rect(0, 0, 640, H));
        _channelView->setFrame(platform::Rect(645, 0, W - 645, H));
    }
}

void VideoShowView::onShow() { _coverView->onShow(); }

void VideoShowView::onHide() { _coverView->onHide(); }

}  // namespace browser

#include "browser/shell/LMView.h"

#include "browser/shell/categories/ViewExtended.h"
#include "browser/webvideo/LMVideoPlayerViewHolder.h"

namespace browser {

void LMView::didAddSubview(platform::View* subview) {
    platform::View::didAddSubview(subview);
    if (subview && ViewExtended::findViewByName(sharedView(), "LMUIWebView"))
        LMVideoPlayerViewHolder::sharedInstance()->videoViewAddPanel(subview->sharedView());
}

void LMView::willRemoveSubview(platform::View* subview) {
    auto holder = LMVideoPlayerViewHolder::sharedInstance();
    if (holder->isFullScreen() && ViewExtended::findViewByName(sharedView(), "LMUIWebView")) {
        if (auto panel = holder->findPanelViewInView(holder->videoView())) panel->removeFromSuperview();
        holder->setVideoView(nullptr);
    }
    platform::View::willRemoveSubview(subview);
}

}  // namespace browser

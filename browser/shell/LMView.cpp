/*
 * Passes subview changes on to the video holder, but just while a view named LMUIWebView can be
 * found from this view.
 */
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
    if (ViewExtended::findViewByName(sharedView(), "LMUIWebView"))
        LMVideoPlayerViewHolder::sharedInstance()->videoViewWillRemove(subview);
    // The base class runs last here, so the holder hears of the removal first.
    platform::View::willRemoveSubview(subview);
}

}  // namespace browser

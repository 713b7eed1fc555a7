#include "browser/webvideo/LMVideoPlayerViewHolder.h"

#include "platform/foundation/Singletons.h"
#include "platform/ui/View.h"

namespace browser {

std::shared_ptr<LMVideoPlayerViewHolder> LMVideoPlayerViewHolder::sharedInstance() {
    return platform::Singletons::get<LMVideoPlayerViewHolder>();
}

void LMVideoPlayerViewHolder::videoViewAddPanel(const std::shared_ptr<platform::View>& view) {
    if (view) ++_offers;
}

std::shared_ptr<platform::View> LMVideoPlayerViewHolder::findPanelViewInView(
    const std::shared_ptr<platform::View>& view) const {
    auto in = view ? view : videoView();
    if (!in) return nullptr;
    for (const auto& sub : in->subviews())
        if (sub->tag() == kPanelTag) return sub;
    return nullptr;
}

void LMVideoPlayerViewHolder::showOrHiddenPanel() {
    ++_toggles;
    if (auto panel = findPanelViewInView(nullptr)) panel->setHidden(!panel->isHidden());
}

}  // namespace browser

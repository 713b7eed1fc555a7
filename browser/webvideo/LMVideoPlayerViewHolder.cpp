#include "browser/webvideo/LMVideoPlayerViewHolder.h"

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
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

void LMVideoPlayerViewHolder::showDownloadAlertView() {
    ++_downloadAlerts;
    auto localized = [](const char* key) {
        return platform::Bundle::mainBundle()->localizedStringForKey(key);
    };
    _downloadAlert = LMAlertViewController::create();
    _downloadAlert->setDelegate(weak_from_this());
    _downloadAlert->setMaxInputChar(kMaxNameLength);
    _downloadAlert->showWithTitle(localized("KLVideo_Download_Tips"), platform::TextAlignment::Left, "",
                                  localized("KLCommonMsg_Cancel"), localized("KLVideo_Download"));
    _downloadAlert->setText(_videoTitle);
}

void LMVideoPlayerViewHolder::lmAlertViewControllerClickedButtonAtIndex(LMAlertViewController& controller,
                                                                        int index) {
    auto statistics = ModuleOperationStatistics::getInstance();
    if (index != controller.firstOtherButtonIndex()) {
        statistics->operationStatistics(18, 11, 0);
        return;
    }
    statistics->operationStatistics(18, 10, 0);
    std::string name = controller.text();
    if (name.empty()) {
        // The dialog dismisses itself after answering; it opens again on the next turn of the run loop.
        std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->showDownloadAlertView();
        });
        return;
    }
    if (!_downloadUrl.empty()) LMVideoDownLoadEntry::downloadFromUrl(_downloadUrl, name);
}

}  // namespace browser

/*
 * Builds the tool bar's download button and keeps its badge and animation in step with the
 * download list. The factory makes the item and registers it with the data manager, whose status
 * callback then recounts the whole list instead of tracking single changes. Until the first
 * callback the button stands still.
 */
#include "browser/webvideo/LMToolBarVideoDownloadItem.h"

#include <string>
#include <vector>

#include "browser/webvideo/LMVideoDownloadAnimationButton.h"
#include "platform/ui/Image.h"

namespace browser {

std::shared_ptr<LMToolBarVideoDownloadItem> LMToolBarVideoDownloadItem::createBarVideoDownloadItemWithTarget(
    const void* target, std::function<void(platform::Control&)> action, unsigned events) {
    std::vector<std::shared_ptr<platform::Image>> images;
    for (int i = 1; i <= 5; ++i)
        if (auto image = platform::Image::imageNamed("download_" + std::to_string(i)))
            images.push_back(image);
    auto button = LMVideoDownloadAnimationButton::buttonWithAnimationImages(images);
    if (!button) return nullptr;
    button->addTarget(
        target, [action = std::move(action)](platform::Control& sender, platform::Event*) { action(sender); },
        events);
    button->stopAnimating();
    auto item = std::make_shared<LMToolBarVideoDownloadItem>();
    item->setCustomView(2, button);
    LMVideoDownloadDataManager::sharedInstance()->setDataStatusChangeDelegate(item);
    return item;
}

void LMToolBarVideoDownloadItem::LMVideoDownloadDataManagerDataStatusChange(
    LMVideoDownloadDataManager& manager) {
    // Waiting and running items both count, but only a running one animates: two waiting and one
    // downloading give badge 3 and motion, two waiting alone give badge 2 and a still button.
    int count = 0;
    bool running = false;
    for (const auto& item : manager.videoDatas()) {
        int status = item->downloadStatus();
        if (status == VDStatusWaiting || status == VDStatusDownloading) ++count;
        if (status == VDStatusDownloading) running = true;
    }
    auto button = std::dynamic_pointer_cast<LMVideoDownloadAnimationButton>(customView());
    if (!button) return;
    if (running)
        button->startAnimating();
    else
        button->stopAnimating();
    button->setBadgeNumber(count);
}

}  // namespace browser

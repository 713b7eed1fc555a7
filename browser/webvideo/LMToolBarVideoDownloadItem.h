#pragma once
// The tool bar's video list item: an animated download button whose badge counts the waiting and running
// downloads and which animates while one runs. It follows the download data manager.
#include <functional>
#include <memory>

#include "browser/addressbar/LMToolBar.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"

namespace platform {
class Control;
}

namespace browser {

class LMToolBarVideoDownloadItem : public LMToolBarItem,
                                   public LMVideoDownloadDataManagerDataStatusChangeDelegate,
                                   public std::enable_shared_from_this<LMToolBarVideoDownloadItem> {
public:
    // The item around a button made from "download_1" … "download_5" (those that exist), sending `action`
    // for `events`; it becomes the data manager's status delegate. Null without any picture.
    static std::shared_ptr<LMToolBarVideoDownloadItem> createBarVideoDownloadItemWithTarget(
        const void* target, std::function<void(platform::Control&)> action, unsigned events);

    void LMVideoDownloadDataManagerDataStatusChange(LMVideoDownloadDataManager& manager) override;
};

}  // namespace browser

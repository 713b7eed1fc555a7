// The page registry's snapshots: small JPEG pictures of pages, one file per address (letter case and one
// trailing "/" do not count), drawn on the main thread and encoded and written on the normal queue.
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/categories/DigestCategories.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/AsciiText.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"

namespace browser {

std::string LMWebHost::snapshotForUrl(const platform::URL& url) {
    std::string key = url.absoluteString();
    if (!key.empty() && key.back() == '/') key.pop_back();
    key = platform::asciiLower(key);
    return LMHelper::sharedInstance()->webSnapshotPath() + "/" + StringMD5::md5String(key) + ".jpg";
}

// Pictures of kSnapshotMinimumBytes or fewer are dropped before any write, so an earlier file
// stays. The write stands left of "||" so that one success does not skip the later paths.
bool LMWebHost::writeSnapshot(const platform::Data& jpeg, const std::vector<std::string>& paths) {
    if (jpeg.length() <= kSnapshotMinimumBytes) return false;
    bool written = false;
    for (const std::string& path : paths) written = platform::FileManager::writeToFile(jpeg, path, true) || written;
    return written;
}

void LMWebHost::capturePage(LMWeb& web, const std::optional<platform::URL>& url,
                            const std::optional<platform::URL>& href) {
    if (!url && !href) return;
    ++_captureCount;
    auto view = web.uiWebView();
    std::shared_ptr<platform::Image> image = view ? LMWebHelper::imageForView(*view, kSnapshotScale) : nullptr;
    if (!image) return;
    std::vector<std::string> paths;
    for (const auto* address : {&url, &href})
        if (*address) paths.push_back(snapshotForUrl(**address));
    // The block owns the image and a copy of the paths and takes nothing from the page, which may
    // close before it runs.
    LMQueueServer::sharedInstance()->addOperationWithBlock([image, paths] {
        writeSnapshot(image->jpegData(kSnapshotQuality), paths);
    });
}

void LMWebHost::purgeSnapshot() {
    LMQueueServer::sharedInstance()->addOperationWithBlock([] {
        std::string folder = LMHelper::sharedInstance()->webSnapshotPath();
        auto fm = platform::FileManager::defaultManager();
        // With an empty folder text the loop below would build paths such as "/name" at the root.
        if (folder.empty() || !fm->fileExistsAtPath(folder)) return;
        for (const std::string& name : fm->contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{}))
            fm->removeItemAtPath(folder + "/" + name);
        platform::NotificationCenter::defaultCenter()->postNotificationName(LMWebHostSnapshotPurgedNotification,
                                                                            nullptr);
    });
}

}  // namespace browser

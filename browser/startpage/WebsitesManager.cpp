/*
 * Keeps a versioned resource folder in the cache, filled first from the package and later from a
 * downloaded archive. Both routes work alike: the new content is completed in a uniquely named
 * sibling folder, and swapInto then puts it in place. start() tries the seed and then registers
 * for activation; each activation may run one check on a background queue, while removal of the
 * replaced folder and the upgrade notification are posted to the main run loop. A step that fails
 * before the swap leaves the installed folder as it was.
 */
#include "browser/startpage/WebsitesManager.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "browser/startpage/LMPluginStartView.h"
#include "platform/base/Json.h"
#include "platform/base/URL.h"
#include "platform/base/ZipArchive.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"
#include "platform/ui/Application.h"

namespace browser {

namespace {

constexpr const char* kFolderName = "update2";
constexpr const char* kVersionFile = "navi_version.plist";

std::string seedPath() {
    return platform::Bundle::mainBundle()->resourcePath() + "/StartViewResources.bundle/copy";
}

// A new, empty folder beside `path` ("<path>.<tag>-XXXXXX"); empty on failure.
std::string siblingFolder(const std::string& path, const char* tag) {
    // mkdtemp writes the chosen name over the X characters, so the string needs a writable buffer
    // and afterwards holds the real path. Being beside the target keeps both on one file system,
    // which the renames in swapInto need.
    std::string pattern = path + "." + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Puts `fresh` in place of `path` in one step, so that readers of `path` meet one folder or the other.
// Afterwards `fresh` names the old folder (when there was one), which the caller removes.
bool swapInto(const std::string& fresh, const std::string& path) {
    auto fm = platform::FileManager::defaultManager();
    // RENAME_EXCHANGE requires both paths to exist, so the first installation takes a plain
    // rename, after which nothing is left under the name in `fresh`.
    if (!fm->fileExistsAtPath(path)) return ::rename(fresh.c_str(), path.c_str()) == 0;
    return ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
}

bool writeAll(int fd, const platform::Data& data) {
    const auto* p = static_cast<const unsigned char*>(data.bytes());
    std::size_t left = data.length();
    while (left > 0) {
        // write may take fewer bytes than asked. If 4096 of 10000 are taken, the pointer moves on
        // by 4096 and the loop continues with 5904. Empty data succeeds without a write.
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::shared_ptr<WebsitesManager> WebsitesManager::sharedInstance() {
    return platform::Singletons::get<WebsitesManager>([] {
        auto manager = std::make_shared<WebsitesManager>();
        // start() is separate from the constructor because weak_from_this() gives a usable pointer
        // only once a shared_ptr owns the object.
        manager->start();
        return manager;
    });
}

WebsitesManager::WebsitesManager() = default;

WebsitesManager::~WebsitesManager() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void WebsitesManager::start() {
    copyResource();
    std::weak_ptr<WebsitesManager> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->becomeActive();
        },
        this);
}

std::string WebsitesManager::resourcePath() const {
    std::string cache = LMPluginStartView::cachePath();
    return cache.empty() ? std::string() : cache + "/" + kFolderName;
}

// Callers tell "no version" apart from a number: copyResource replaces an installed folder without
// one, while runCheck counts it as version 0.
std::optional<std::int64_t> WebsitesManager::versionOfFolder(const std::string& folder) {
    auto plist = platform::PropertyList::readFile(folder + "/" + kVersionFile);
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const platform::Value* code = plist->find("versionCode");
    if (!code || !(code->isNumber() || code->isString())) return std::nullopt;
    return code->integerValue();
}

std::string WebsitesManager::fileInFolder(const std::string& folder, const std::string& name) {
    // The folder is an extracted archive: a name is taken under the rule its entries were extracted by.
    if (folder.empty() || !platform::ZipArchive::isSafeEntryName(name)) return {};
    return folder + "/" + name;
}

void WebsitesManager::copyResource() {
    std::string path = resourcePath();
    if (path.empty()) return;
    auto fm = platform::FileManager::defaultManager();
    if (fm->fileExistsAtPath(path)) {
        auto installed = versionOfFolder(path);
        auto seed = versionOfFolder(seedPath());
        // Installed 12 against seed 10 or 12 is kept, and against seed 15 it is replaced. A seed
        // without a version counts as 0, so it does not displace an installed folder whose version
        // is 0 or higher.
        if (installed && *installed >= seed.value_or(0)) return;
    }
    // The seed is copied beside the folder and swapped in whole.
    fm->createDirectoryAtPath(LMPluginStartView::cachePath(), true);
    std::string fresh = siblingFolder(path, "seed");
    if (fresh.empty()) return;
    // Only the unique name is wanted here: the empty folder is removed so that the copy can create
    // the destination itself.
    fm->removeItemAtPath(fresh);
    if (fm->copyItemAtPath(seedPath(), fresh)) swapInto(fresh, path);
    // After an exchange this name holds the old folder, and after a failed copy whatever was
    // copied so far; both are to be deleted.
    fm->removeItemAtPath(fresh);
}

void WebsitesManager::becomeActive() {
    if (resourcePath().empty()) return;
    bool idle = false;
    // The exchange succeeds for just one caller while the flag is false. An activation that
    // arrives during a running check is dropped, not queued, and the next one after it tries
    // again.
    if (!_checking.compare_exchange_strong(idle, true)) return;
    // The strong reference keeps the manager alive on the background queue until the flag has been
    // cleared.
    std::shared_ptr<WebsitesManager> self = shared_from_this();
    platform::OperationQueue::globalQueue()->addOperationWithBlock([self] {
        self->runCheck();
        self->_checking = false;
    });
}

void WebsitesManager::dataDownloaderFinishedWithData(DataDownloader&, const std::optional<platform::Data>&) {}

// Runs on the background queue, where the two synchronous requests may block. A reply must be an
// array whose first element is a dictionary with both fields; anything else ends the check
// quietly.
void WebsitesManager::runCheck() {
    DataDownloader downloader(weak_from_this(), kNavigationVersionXType);
    std::optional<std::string> reply = downloader.downloadSynForString();
    if (!reply) return;
    auto json = platform::Json::parse(*reply);
    if (!json || !json->isArray() || json->size() == 0 || !json->at(0).isDictionary()) return;
    const platform::Value& first = json->at(0);
    const platform::Value* vercode = first.find("vercode");
    const platform::Value* resource = first.find("resource_url");
    if (!vercode || !resource || !resource->isString()) return;
    auto url = platform::URL::URLWithString(*resource->string());
    if (!url) return;
    std::string path = resourcePath();
    // Only a strictly higher number goes on to the download: with 7 installed, a reply of 7 stops
    // here and 8 continues. A folder without a version counts as 0, so the server's number must
    // then be at least 1.
    if (versionOfFolder(path).value_or(0) >= vercode->integerValue()) return;

    std::shared_ptr<const platform::URLResponse> response;
    auto body = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(url->absoluteString()),
                                                                &response);
    // The status is not examined: whatever body arrives is tried as the archive.
    if (!body) return;

    // The archive goes to a file of its own unique name, opened exclusively.
    std::string zipPath = platform::FileManager::temporaryDirectory() + "/navigation_resource_tmp-XXXXXX.zip";
    // The 4 is the length of ".zip", which tells mkstemps that the X characters end just before
    // that suffix. The call writes the real name into zipPath, which is used for unpacking and for
    // deletion.
    int fd = mkstemps(zipPath.data(), 4);
    if (fd < 0) return;
    bool written = writeAll(fd, *body);
    ::close(fd);
    // An archive that was only partly written is not unpacked; the temporary file is deleted
    // whatever the outcome.
    bool installed = written && installArchive(zipPath);
    ::unlink(zipPath.c_str());
    // Posting through the main run loop makes observers run there and not on the queue of the
    // check.
    if (installed)
        platform::RunLoop::main().post([] {
            platform::NotificationCenter::defaultCenter()->postNotificationName(
                WebsitesManagerWebsitesUpgradedNotification);
        });
}

bool WebsitesManager::installArchive(const std::string& zipPath) {
    std::string path = resourcePath();
    std::string fresh = siblingFolder(path, "new");
    if (fresh.empty()) return false;
    auto fm = platform::FileManager::defaultManager();
    // The order matters: the swap is tried only after the whole archive has been extracted. If
    // either fails, `fresh` still names the new folder, so removing it leaves the installed one
    // untouched.
    if (!platform::ZipArchive::extractAll(zipPath, fresh) || !swapInto(fresh, path)) {
        fm->removeItemAtPath(fresh);
        return false;
    }
    // The readers of the folder run on the main thread: the old folder goes away there, between them.
    platform::RunLoop::main().post(
        [fresh] { platform::FileManager::defaultManager()->removeItemAtPath(fresh); });
    return true;
}

std::shared_ptr<UtilityWebsiteManager> UtilityWebsiteManager::sharedInstance() {
    return platform::Singletons::get<UtilityWebsiteManager>();
}

// The file is read again on each call and nothing is cached, so a call made after an upgrade
// returns the new list. Asking for the path can create the WebsitesManager, which tries to seed
// the folder before this read.
std::optional<platform::Value> UtilityWebsiteManager::getWebsitesDataArray() const {
    std::string path = resourcePath();
    if (path.empty()) return std::nullopt;
    auto list = platform::PropertyList::readFile(path + "/utility_websites.plist");
    if (!list || !list->isArray()) return std::nullopt;
    return list;
}

}  // namespace browser

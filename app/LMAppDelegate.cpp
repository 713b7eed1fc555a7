/*
 * Runs the start-up on the calling thread and hands the slower imports of older data to the
 * LMQueueServer queue. User defaults carry the state between launches: a flag for each import and
 * the last version seen decide what is queued. While the application runs, becoming active stores
 * a start time, and resigning active turns it into a usage record. Entering the background pauses
 * and saves the downloads, and returning to the foreground resumes them.
 */
#include "app/LMAppDelegate.h"

#include <cmath>

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/settings/LMLinkOpenStyleSettingsSection.h"
#include "browser/settings/UserPlanTableViewController.h"
#include "browser/shell/CacheManager.h"
#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/LMWindow.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/foundation/WallClock.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/webvideo/LMPlayVideoEngine.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoDownloadManager.h"
#include "browser/webvideo/LMWebVideoConfig.h"
#include "kit/ImageCache.h"
#include "platform/base/Log.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Screen.h"

namespace browser {
namespace {

// A file already in the folder is left alone, so data the user has built up survives later
// launches. A name the package lacks is skipped quietly. The copy's result is not looked at; if no
// target came of it, the next launch tries again.
void copyPackageFileIfMissing(const std::string& name, const std::string& folder) {
    auto fm = platform::FileManager::defaultManager();
    std::string target = folder + "/" + name;
    if (fm->fileExistsAtPath(target)) return;
    std::string source = platform::Bundle::mainBundle()->pathForResource(name, "");
    if (source.empty()) return;
    fm->copyItemAtPath(source, target);
}

}  // namespace

bool LMAppDelegate::applicationDidFinishLaunchingWithOptions(platform::Application&,
                                                             const platform::Value& options) {
    didLaunch(options);
    return true;
}

bool LMAppDelegate::didLaunch(const platform::Value& launchOptions) {
    LMVideoDownloadDataManager::sharedInstance();
    // With launch options present this already reaches for LMWebHost, ahead of the window and of
    // the service calls further down.
    doAfterParseUserInfoForLaunch(launchOptions);
    apns();

    auto screen = platform::Screen::mainScreen();
    _window = LMWindow::create(screen ? screen->bounds() : platform::Rect());
    // Taking the root view controller loads its view; the view appears once the window is shown.
    _viewController = LMViewController::sharedInstance();
    _window->setRootViewController(_viewController);
    _window->makeKeyAndVisible();

    DataVersionsUpdateManager::setDataUpgradeCachePath(LMHelper::sharedInstance()->hiddenCachePath());
    copyResources();
    // Downloaded pictures are kept in the cache folder named "ImageCache", wherever it currently is.
    kit::ImageCache::shared().setDiskFolderProvider(
        [] { return CacheManager::sharedInstance()->getCurrentCachePath("ImageCache"); });

    // The returned objects are dropped: the calls are made to bring the services up in this order.
    // LMWebHost may have been reached earlier, for instance by copyResources when the most-visited
    // list is missing.
    LMWebHost::sharedInstance();
    LMViewHost::sharedInstance();
    LMTabHost::sharedInstance();
    LMVEXOHelper::sharedInstance();
    LMVEXOHelper::initializeVexo();
    LMSearchEnginesManager::sharedInstance();
    LMWebVideoConfig::sharedInstance();

    // Comes after the services because the queued imports work on LMWebHost and
    // LMSearchEnginesManager.
    restoreDataFromOldVersionApp();

    // Web audio and video keep playing with the ring/silent switch on; a refusal changes nothing here.
    platform::AudioSession::sharedInstance()->setCategory(platform::AVAudioSessionCategoryPlayback);
    return true;
}

// Runs at each launch and goes by the files present, not by a flag, so a file deleted from the
// hidden folder comes back at the next start. LMMostVisit.plist is not copied here; LMWebHost is
// asked to preset it.
void LMAppDelegate::copyResources() {
    std::string hidden = LMHelper::sharedInstance()->hiddenCachePath();
    copyPackageFileIfMissing("history.v1", hidden);
    copyPackageFileIfMissing("history_collection.v1", hidden);
    if (!platform::FileManager::defaultManager()->fileExistsAtPath(hidden + "/LMMostVisit.plist"))
        LMWebHost::sharedInstance()->presetDefaultMostUsed();
    LMSearchEnginesManager::copyResource();
    LMVEXOHelper::copyResource();
}

// Each import has its own flag, so an installation that has done the first one still gets those
// added later. A flag is set when its block is queued, not when the block ends, so a second call
// cannot queue the same import twice.
void LMAppDelegate::restoreDataFromOldVersionApp() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto queue = LMQueueServer::sharedInstance();

    if (!defaults->boolForKey(kAlreadyRestoredKey)) {
        defaults->setBool(true, kAlreadyRestoredKey);
        // Both objects are fetched here, on the calling thread, so the block does not have to
        // create them on the queue's thread.
        auto bridge = LMPluginBridge::sharedInstance();
        auto webHost = LMWebHost::sharedInstance();
        queue->addOperationWithBlock([bridge, webHost, defaults] {
            bridge->upgradePathSettingFromOldVersionApp();
            LMLinkOpenStyleSettingsSection::upgradeOpenStyleFromOldeVersionApp();
            webHost->upgradeData();
            bridge->upgradeLocalBookmarkFromOldApp();
            UserPlanTableViewController::upgradeUserPlanSetting();
            defaults->synchronize();
        });
    }
    if (!defaults->boolForKey(kAlreadyUpgrated311Key)) {
        defaults->setBool(true, kAlreadyUpgrated311Key);
        queue->addOperationWithBlock([defaults] {
            LMSearchEnginesManager::upgradeFromOlderVersion();
            defaults->synchronize();
        });
    }
    if (!defaults->boolForKey(kAlreadyUpgrated351Key)) {
        defaults->setBool(true, kAlreadyUpgrated351Key);
        queue->addOperationWithBlock([defaults] {
            // Replaces whatever rule was stored, but only once: the flag keeps later launches from
            // overwriting a rule chosen afterwards.
            defaults->setInteger(7, kTabRestoreRuleKey);
            defaults->synchronize();
        });
    }

    // With 5 stored and 7 in the package, 7 is written and the record queued; the next launch
    // compares 7 with 7 and does nothing. An older package, say 6, also does nothing and leaves 7
    // stored.
    long long stored = defaults->integerForKey(kAppVersionKey);
    long long current =
        platform::Bundle::mainBundle()->objectForInfoDictionaryKey("VersionCode").integerValue();
    if (stored < current) {
        defaults->setInteger(current, kAppVersionKey);
        defaults->synchronize();
        // Recorded once the imports queued above have run: on a fresh installation they set the
        // user-experience-plan default, without which the record would be dropped.
        queue->addOperationWithBlock([] {
            // The queued block only holds a place behind the imports, which relies on the queue
            // running its blocks in order. The record itself is made on the main loop, like the
            // delegate's other records.
            platform::RunLoop::main().post(
                [] { ModuleOperationStatistics::getInstance()->operationStatistics(98, 3, 0); });
        });
    }
}

void LMAppDelegate::applicationWillResignActive(platform::Application&) {
    LMPlayVideoEngine::sharedInstance()->closeHttpServer();
    auto statistics = ModuleOperationStatistics::getInstance();
    // Without an earlier activation there is no start time, so no duration is recorded, but the
    // statistics are still saved.
    if (_timeOfBecomeActive) {
        double seconds = platform::WallClock::now().timeIntervalSinceDate(*_timeOfBecomeActive);
        statistics->operationStatistics(90, 0, 11, roundedSeconds(seconds));
    }
    statistics->saveToFile();
}

void LMAppDelegate::applicationDidEnterBackground(platform::Application&) {
    // The pause comes first, so the download data is written after the transfers have been told to
    // stop.
    LMVideoDownloadManager::sharedInstance()->pauseAllDownload();
    LMVideoDownloadDataManager::sharedInstance()->serialize();
    LMTabHost::sharedInstance()->serializePendingTabs();
}

// Undoes the pause made on entering the background. A short inactive spell that never reaches the
// background pauses nothing and does not come through here.
void LMAppDelegate::applicationWillEnterForeground(platform::Application&) {
    LMVideoDownloadManager::sharedInstance()->resumeAllDownload();
}

void LMAppDelegate::applicationDidBecomeActive(platform::Application&) {
    // Each activation replaces the start time, so the seconds counted on resigning cover the
    // latest active spell.
    _timeOfBecomeActive = platform::WallClock::now();
    auto statistics = ModuleOperationStatistics::getInstance();
    statistics->operationStatistics(98, 0, 10);
    statistics->reportOperationStatistics();
    resetAppIconBadgeNumber();
    cleanAppCache();
}

// Called at each activation. Open reader tabs keep the whole cache, not just their own part, until
// an activation finds none of them.
void LMAppDelegate::cleanAppCache() {
    if (!LMPluginBridge::sharedInstance()->hasReaderTabs()) CacheManager::sharedInstance()->clearAllCache();
}

// The source application and the annotation are ignored; the answer is whatever the page registry
// returns for the address.
bool LMAppDelegate::applicationOpenURL(platform::Application& application, const std::string& url,
                                       const std::string&, const platform::Value&) {
    return applicationHandleOpenURL(application, url);
}

bool LMAppDelegate::applicationHandleOpenURL(platform::Application&, const std::string& url) {
    return LMWebHost::sharedInstance()->handleOutterUrl(url);
}

void LMAppDelegate::resetAppIconBadgeNumber() {
    platform::Application::sharedApplication()->setApplicationIconBadgeNumber(0);
}

// 2.5 gives floor(3.0) = 3 and 2.4 gives floor(2.9) = 2. For negative values, possible when the
// wall clock is set back, -2.5 gives -2, where std::round would give -3.
int LMAppDelegate::roundedSeconds(double seconds) { return static_cast<int>(std::floor(seconds + 0.5)); }

}  // namespace browser

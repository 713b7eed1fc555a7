/*
 * Runs the upgrade check from the daily gate to the stored prompt resources. startCheckUpgradeApp
 * sends the usage ping, fetches the server's answer on the calling thread and hands it to
 * loadResource, which compares versions and either clears the "already downloaded" flag, starts a
 * download or shows resources fetched earlier. The download runs on a global queue and ends by
 * setting that flag and giving UpgradeTip the folder. State that outlives the process sits in the
 * user defaults and in two property lists in the documents folder: "CheckUpgrade.ini" for the day
 * of the last check and "ver.ini" for the last answer.
 */
#include "browser/shell/LMCheckUpgradeApp.h"

#include "browser/shell/CipherHelper.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/UpgradeTip.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/ZipArchive.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace browser {

namespace {
std::atomic<int> gForcedPings{0};

// Accepts a number sent as text as well as a real one: "125" and 125 both give 125, and text
// without leading digits gives 0.
long long integerOf(const platform::Value& value) {
    if (value.isString()) return std::atoll(value.stringValue().c_str());
    return value.integerValue();
}
}  // namespace

std::shared_ptr<LMCheckUpgradeApp> LMCheckUpgradeApp::sharedInstance() {
    // The counter lives outside the singleton, so a reset of the singletons would not clear it by
    // itself. The static initializer runs once, so the hook is added a single time.
    static const bool registered = [] {
        platform::Singletons::addResetHook([] { gForcedPings = 0; });
        return true;
    }();
    (void)registered;
    return platform::Singletons::get<LMCheckUpgradeApp>();
}

LMCheckUpgradeApp::LMCheckUpgradeApp() : _downloadPath(platform::FileManager::libraryDirectory() + "/UpgradeTip") {}

void LMCheckUpgradeApp::setDownloadPath(const std::string& path) {
    _downloadPath = path;
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path)) fm->createDirectoryAtPath(path, true);
}

std::string LMCheckUpgradeApp::getCheckUpgradeFilePath() {
    return platform::FileManager::documentsDirectory() + "/CheckUpgrade.ini";
}

std::string LMCheckUpgradeApp::getUpgradeInfoFilePath() {
    return platform::FileManager::documentsDirectory() + "/ver.ini";
}

long long LMCheckUpgradeApp::getCurrentVersionCode() {
    return integerOf(platform::Bundle::mainBundle()->objectForInfoDictionaryKey("VersionCode"));
}

namespace {
// Month and day as four digits, for example "0305" on 5 March; it is only compared for equality.
std::string today() { return platform::WallClock::formatter("MMdd").stringFromDate(platform::WallClock::now()); }
}  // namespace

bool LMCheckUpgradeApp::needCheckUpgreade() const {
    auto file = platform::PropertyList::readDictionaryFile(getCheckUpgradeFilePath());
    return !file || (*file)["LastUpgradeDate"].stringValue() != today();
}

// Starts from the existing content so that other keys in the file survive; only the date is
// replaced.
void LMCheckUpgradeApp::finishCheckUpgrade() {
    auto file = platform::PropertyList::readDictionaryFile(getCheckUpgradeFilePath());
    platform::Value content = file ? *file : platform::Value::dictionary();
    (*content.dictionaryValue())["LastUpgradeDate"] = today();
    platform::PropertyList::writeFile(content, getCheckUpgradeFilePath());
}

void LMCheckUpgradeApp::startCheckUpgradeApp(bool force) {
    _forceCheck = force;
    if (!force && !needCheckUpgreade()) return;
    // Forcing the check skips the daily gate but not the user's consent: the ping is still sent as
    // unforced.
    sendInformatonToLogServerForce(false);
    DataDownloader downloader(weak_from_this(), kUpgradeInfoXType);
    loadResource(downloader.downloadSynForString());
}

// Fire and forget: the request runs asynchronously and its outcome is ignored, so a failed ping
// does not affect the check. Without a current device its fields are sent empty.
void LMCheckUpgradeApp::sendInformatonToLogServerForce(bool force) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (!force && !defaults->boolForKey(kUserAgreeUserExperienceProgramKey)) return;
    // Counts when the ping is issued, whether or not it reaches the server.
    if (force) ++gForcedPings;
    auto bundle = platform::Bundle::mainBundle();
    auto device = platform::Device::currentDevice();
    std::string url = ModuleOperationStatistics::reportURL() + "?urv=1&urt=nort" +
                      "&vern=" + bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue() +
                      "&verc=" + std::to_string(getCurrentVersionCode()) + "&plat=iOS" +
                      "&osver=" + (device ? device->systemVersion() : std::string()) +
                      "&mdl=" + (device ? device->model() : std::string()) +
                      "&chl=" + bundle->objectForInfoDictionaryKey("ChannelID").stringValue() +
                      "&cm=" + CipherHelper::encodeString(device ? device->uniqueIdentifier() : std::string()) +
                      "&sr=&at=";
    platform::URLRequest request(platform::addPercentEscapes(url));
    platform::URLConnection::sendAsynchronousRequest(request, platform::OperationQueue::globalQueue(),
                                                     [](auto, auto, auto) {});
}

int LMCheckUpgradeApp::forcedPings() { return gForcedPings; }

std::string LMCheckUpgradeApp::downloadurl() const {
    std::lock_guard lock(_downloadURLMutex);
    return _downloadURL;
}

void LMCheckUpgradeApp::alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) {
    if (buttonIndex == alert.cancelButtonIndex()) return;
    platform::Application::sharedApplication()->openURL(downloadurl());
    platform::PropertyList::writeFile(platform::Value::dictionary(), getUpgradeInfoFilePath());
}

// An unusable answer returns before finishCheckUpgrade, so the next unforced check asks again the
// same day. Any other answer marks the day as done, even when it leads to no prompt.
bool LMCheckUpgradeApp::loadResource(const std::optional<std::string>& answer) {
    std::optional<platform::Value> parsed = answer ? platform::Json::parse(*answer) : std::nullopt;
    if (!parsed || !parsed->isArray() || parsed->size() == 0) return false;
    const platform::Value& info = parsed->at(0);
    long long vercode = integerOf(info["vercode"]);
    long long interval = integerOf(info["interval"]);
    {
        // Stored before the versions are compared, so downloadurl follows the latest usable answer
        // even when the app is up to date.
        std::lock_guard lock(_downloadURLMutex);
        _downloadURL = info["downloadpath"].stringValue();
    }
    std::string resourceURL = info["resource_url"].stringValue();

    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The installed version has caught up, so resources fetched for an earlier prompt must no
    // longer be shown.
    if (getCurrentVersionCode() >= vercode) {
        defaults->setBool(false, kAlreadyDownloadAndNeedShowUpgradeTip);
        defaults->synchronize();
    } else if (interval > 0) {
        platform::Value last = defaults->objectForKey(kLastDateForPopupUpgradePrompt);
        std::optional<platform::Date> lastShown = last.date();
        // The interval is in days. With an interval of 3, a prompt shown two days ago (172800 s)
        // is below 259200 s and has to wait; with no recorded prompt there is no wait.
        bool passed = !lastShown || platform::WallClock::now().timeIntervalSince1970() -
                                            lastShown->timeIntervalSince1970() >=
                                        static_cast<double>(interval) * 86400;
        bool wanted = false;
        if (passed) {
            platform::PropertyList::writeFile(info, getUpgradeInfoFilePath());
            // Download only when the offered version is above the one recorded under
            // kUpgradeRCVercode: a record of 120 and an offer of 125 start a download, a record of
            // 125 does not.
            wanted = defaults->integerForKey(kUpgradeRCVercode) < vercode;
        }
        if (wanted) {
            checkAppUpgradeFinished(true, resourceURL);
        } else if (defaults->boolForKey(kAlreadyDownloadAndNeedShowUpgradeTip)) {
            auto tip = UpgradeTip::sharedInstance();
            tip->setResourcePath(_downloadPath);
            tip->show();
        }
    }
    finishCheckUpgrade();
    return true;
}

// The counter goes up before the work is queued, so pendingResourceLoads is already above zero
// when this returns. The block holds a strong reference, which keeps the object alive until the
// load has ended.
void LMCheckUpgradeApp::checkAppUpgradeFinished(bool isToUpgrade, const std::string& resourceURL) {
    if (!isToUpgrade) return;
    ++_pendingLoads;
    auto self = shared_from_this();
    platform::OperationQueue::globalQueue()->addOperationWithBlock([self, resourceURL] {
        self->loadResourceArchive(resourceURL);
        --self->_pendingLoads;
    });
}

// Without a response body nothing on disk or in the defaults changes.
void LMCheckUpgradeApp::loadResourceArchive(const std::string& url) {
    platform::Error error;
    std::optional<platform::Data> body =
        platform::URLConnection::sendSynchronousRequest(platform::URLRequest(url), nullptr, &error);
    if (!body) return;
    std::string zip = platform::FileManager::temporaryDirectory() + "/upgrade_resource_tmp.zip";
    auto fm = platform::FileManager::defaultManager();
    if (platform::FileManager::writeToFile(*body, zip, true)) {
        std::string problem;
        // The platform's zip refuses, before writing anything, an archive with an entry leaving the folder.
        bool readable = platform::ZipArchive::entries(zip, &problem).has_value();
        if (readable) {
            // The folder is rebuilt empty so that files of an older prompt do not mix with the new
            // ones.
            if (fm->fileExistsAtPath(_downloadPath)) fm->removeItemAtPath(_downloadPath);
            fm->createDirectoryAtPath(_downloadPath, true);
            if (platform::ZipArchive::extractAll(zip, _downloadPath, &problem)) {
                auto defaults = platform::UserDefaults::standardUserDefaults();
                // Set only after the whole archive was extracted, because loadResource shows the
                // folder on the strength of this flag.
                defaults->setBool(true, kAlreadyDownloadAndNeedShowUpgradeTip);
                defaults->synchronize();
                UpgradeTip::sharedInstance()->setResourcePath(_downloadPath);
            } else {
                platform::log::warn("LMCheckUpgradeApp: the prompt resources could not be extracted: {}", problem);
            }
        } else {
            platform::log::warn("LMCheckUpgradeApp: the prompt resources are no zip archive: {}", problem);
        }
    }
    // Reached after success and failure alike, so the temporary archive does not stay behind.
    if (fm->fileExistsAtPath(zip)) fm->removeItemAtPath(zip);
}

// The check takes its answer from the return value of downloadSynForString, so this callback has
// nothing to do.
void LMCheckUpgradeApp::dataDownloaderFinishedWithData(DataDownloader&, const std::optional<platform::Data>&) {}

}  // namespace browser

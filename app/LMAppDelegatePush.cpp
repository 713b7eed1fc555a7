// The application delegate's push notifications: the device token's upload to the push service and the
// actions a notification carries in its "sk" entry ("<action>|<argument>").
#include <algorithm>
#include <thread>

#include "app/LMAppDelegate.h"
#include "browser/shell/CipherHelper.h"
#include "browser/shell/LMCheckUpgradeApp.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/UpdateServiceSettings.h"
#include "browser/shell/categories/DeviceMacAddress.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/shell/utilities/Tools.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/Log.h"
#include "platform/base/URL.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPBody.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Device.h"

namespace browser {

namespace {

// The application's page in the store, opened by a notification that names a newer version.
constexpr const char* kStorePageURL = "https://apps.kesu.com/lumorahd";

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// The action number and its argument; nullopt without a non-empty "sk".
struct PushAction {
    // Stays 0 for text that does not start with a number; no handler acts on 0.
    int action = 0;
    // Empty optional when there is no bar. "4|" is different: it has an argument, the empty
    // string, and passes the handlers' check.
    std::optional<std::string> argument;
};

// Only the first bar separates, so "3|a|b" gives action 3 with the argument "a|b". Without a bar,
// find returns npos, the whole text is read as the number and the argument stays unset.
std::optional<PushAction> actionOf(const platform::Value& userInfo) {
    const platform::Value& sk = userInfo["aps"]["sk"];
    if (!sk.isString() || sk.stringValue().empty()) return std::nullopt;
    std::string text = sk.stringValue();
    PushAction result;
    std::size_t bar = text.find('|');
    result.action = std::atoi(text.substr(0, bar).c_str());
    if (bar != std::string::npos) result.argument = text.substr(bar + 1);
    return result;
}

void showMessage(const std::string& message) {
    platform::AlertView::create(localized("KLCommonMsg_OruLumora"), message, {}, localized("KLCommonMsg_OK"))->show();
}

}  // namespace

void LMAppDelegate::apns() { platform::PushRegistry::registerForRemoteNotifications(); }

void LMAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application&,
                                                                                const platform::Data& token) {
    updateDeviceToken(token.hexString());
}

std::string LMAppDelegate::deviceTokenFilePath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/deviceToken.plist";
}

// The parts are hashed in this order, so changing it changes the result. The identifier has to be
// the one sent as "m" in the same upload, as registerAPNSDeviceToken does by using one variable
// for both.
std::string LMAppDelegate::pushCheckValue(const std::string& deviceIdentifier, const std::string& token) {
    return Tools::MD5Encode(UpdateServiceSettings::pushCheckText() + deviceIdentifier + token).substr(0, 7);
}

void LMAppDelegate::updateDeviceToken(const std::string& token) {
    if (token.empty()) return;
    auto stored = platform::PropertyList::readDictionaryFile(deviceTokenFilePath());
    // Both conditions must hold. A stored token that was never accepted is uploaded again at the
    // next registration, which apns() requests at each launch.
    if (stored && (*stored)["kDeviceTokenEnabled"].boolValue() && (*stored)["kDeviceToken"].stringValue() == token)
        return;
    // Written before the upload starts because requestDidFinished reads this file back to set the
    // flag. The flag begins as false, so a new token does not inherit the acceptance of the one
    // before it.
    platform::PropertyList::writeFile(
        platform::Value::dictionary({{"kDeviceToken", token}, {"kDeviceTokenEnabled", false}}),
        deviceTokenFilePath());
    registerAPNSDeviceToken(token);
}

void LMAppDelegate::registerAPNSDeviceToken(const std::string& token) {
    auto device = platform::Device::currentDevice();
    auto helper = LMHelper::sharedInstance();
    std::string machine = SysUtils::getDevicePlatform();
    // Takes the commas out of the model name: "iPad4,1" becomes "iPad41".
    machine.erase(std::remove(machine.begin(), machine.end(), ','), machine.end());
    std::string m = DeviceMacAddress::uniqueDeviceIdentifier();
    platform::HTTPBody::Fields fields = {
        {"a", token},
        {"b", platform::Bundle::mainBundle()->bundleIdentifier()},
        {"d", CipherHelper::encodeString(device ? device->uniqueIdentifier() : std::string())},
        {"m", m},
        {"n", machine},
        {"v", (device ? device->systemName() : std::string()) + "_" + std::to_string(helper->systemVersionNumber())},
        {"p", std::to_string(helper->bundleVersionNumber())},
        {"c", pushCheckValue(m, token)},
    };
    platform::URLRequest request(UpdateServiceSettings::pushServiceURL() + "/apns/upload?product=lumorahd");
    platform::HTTPBody::setFormBody(request, fields);
    platform::log::info("LMAppDelegate: requestDidStart:");
    // The answer may come after the delegate is gone, so the callback holds it weakly and locks it
    // only while handling the answer. This needs a delegate owned by a shared_ptr, as create()
    // makes it; otherwise the weak pointer is empty and answers are dropped.
    std::weak_ptr<LMAppDelegate> weak = weak_from_this();
    platform::URLConnection::sendAsynchronousRequest(
        request, nullptr,
        [weak](std::shared_ptr<const platform::URLResponse>, std::optional<platform::Data> data,
               std::optional<platform::Error>) {
            auto self = weak.lock();
            if (!self) return;
            // Nothing is written on failure: the stored flag stays false, and that is what brings
            // the next upload about.
            if (!data) {
                platform::log::info("LMAppDelegate: requestDidFail:");
                return;
            }
            // The length is passed along because the bytes need not end in a zero.
            self->requestDidFinished(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()));
        });
}

// The whole body has to match: "OK" and "Ok" count, while "ok" followed by a line break does not
// and leaves the token unaccepted.
void LMAppDelegate::requestDidFinished(const std::string& body) {
    std::string lower = body;
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != "ok") return;
    auto stored = platform::PropertyList::readDictionaryFile(deviceTokenFilePath());
    // With the file gone there is nothing to mark; the next registration finds no stored token and
    // uploads again.
    if (!stored) return;
    (*stored->dictionaryValue())["kDeviceTokenEnabled"] = true;
    platform::PropertyList::writeFile(*stored, deviceTokenFilePath());
}

// An ordinary start has no launch options and ends after the second statement. Otherwise the
// method calls itself again until the pages have started, with no limit on the tries. If they
// start 0.7 s after launch, the looks at 0 and 0.5 s fail, the one at 1.0 s succeeds and the
// payload is handled at 1.5 s.
void LMAppDelegate::doAfterParseUserInfoForLaunch(const platform::Value& launchOptions) {
    _pendingLaunchNotification = launchOptions[platform::ApplicationLaunchOptionsRemoteNotificationKey];
    if (!launchOptions.isDictionary() || launchOptions.size() == 0) return;
    // Whether the pages have started is judged now; the payload, or the next look, follows half a second later.
    const bool started = LMWebHost::sharedInstance()->applicationStarted();
    std::weak_ptr<LMAppDelegate> weak = weak_from_this();
    // The options are captured by value, since the caller's reference may no longer be valid when
    // the block runs.
    platform::performOnMainThreadAfter(0.5, [weak, launchOptions, started] {
        auto self = weak.lock();
        if (!self) return;
        if (started)
            self->doAfterParseUserInfoForInactive(
                launchOptions[platform::ApplicationLaunchOptionsRemoteNotificationKey]);
        else
            self->doAfterParseUserInfoForLaunch(launchOptions);
    });
}

void LMAppDelegate::applicationDidReceiveRemoteNotification(platform::Application& application,
                                                            const platform::Value& userInfo) {
    switch (application.applicationState()) {
        case platform::ApplicationState::Inactive:
            doAfterParseUserInfoForInactive(userInfo);
            break;
        case platform::ApplicationState::Active:
            doAfterParseUserInfoForActive(userInfo);
            break;
        case platform::ApplicationState::Background:
            break;
    }
}

void LMAppDelegate::doAfterParseUserInfoForInactive(const platform::Value& userInfo) {
    // Recorded before the payload is read, so an opened notification counts even when it carries
    // no usable action. The active handler records the same way, with 1 in place of the first 0.
    ModuleOperationStatistics::getInstance()->operationStatistics(61, 0, 0);
    std::optional<PushAction> push = actionOf(userInfo);
    // An action without its argument has nothing to act on.
    if (!push || !push->argument) return;
    const std::string& argument = *push->argument;
    auto app = platform::Application::sharedApplication();
    switch (push->action) {
        case 1:
            // With bundle version 10, the argument "11" opens the store page and "10" does not.
            // Text that is not a number counts as 0.
            if (LMHelper::sharedInstance()->bundleVersionNumber() < std::atoi(argument.c_str()))
                app->openURL(kStorePageURL);
            break;
        case 2: {
            auto url = platform::URL::URLWithString(argument);
            // An argument that does not parse as an address is dropped without a message.
            if (!url) break;
            auto host = LMWebHost::sharedInstance();
            auto visible = host->visibleWeb();
            // A blank page in front is reused, so no empty page is left behind. With no visible
            // page, or one that has content, a new one is opened.
            if (visible && visible->isBlank()) visible->loadUrl(*url);
            else host->openNewWeb(*url);
            break;
        }
        case 3:
            // Goes to the application's openURL as it stands, not to the page registry as action 2
            // does.
            app->openURL(argument);
            break;
        case 4:
            showMessage(argument);
            break;
        default:
            break;
    }
}

// Only actions 1 and 4 have an effect while the application is in use; 2 and 3, which would open
// an address, are ignored.
void LMAppDelegate::doAfterParseUserInfoForActive(const platform::Value& userInfo) {
    ModuleOperationStatistics::getInstance()->operationStatistics(61, 1, 0);
    std::optional<PushAction> push = actionOf(userInfo);
    if (!push || !push->argument) return;
    // The argument must be present, but its number is not compared here: "1|5" starts the check
    // whatever version is installed.
    if (push->action == 1) {
        // Called directly: the forced check blocks the main thread during its requests.
        LMCheckUpgradeApp::sharedInstance()->startCheckUpgradeApp(true);
    } else if (push->action == 4) {
        showMessage(*push->argument);
    }
}

}  // namespace browser

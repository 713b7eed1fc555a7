/*
 * Turns a stored setting into a registration answer, and injected payloads into delegate calls.
 * Input is checked on the calling thread; the outcome is then posted to the main run loop, where
 * the application and its delegate are looked up when the block runs. JSON text is parsed first
 * and then takes the dictionary route.
 */
#include "platform/device/PushRegistry.h"

#include <algorithm>

#include "platform/base/Data.h"
#include "platform/base/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

namespace platform {

void PushRegistry::registerForRemoteNotifications() {
    std::string text =
        UserDefaults::standardUserDefaults()->stringForKey(kPushDeviceTokenDefaultsKey).value_or("");
    // Tolerate the "<abcd 1234>" form the platform prints tokens in.
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '<' || c == '>' || c == ' '; }),
        text.end());
    std::optional<Data> token;
    if (!text.empty()) token = Data::fromHex(text);
    std::string error;
    // "<abcd 1234>" has become "abcd1234" by now, while "<>" has shrunk to nothing and counts as
    // not configured.
    if (text.empty())
        error = "no device token is configured";
    else if (!token || token->empty())
        error = "the configured device token is not hexadecimal";
    RunLoop::main().post([token, error] {
        auto app = Application::sharedApplication();
        app->registerForRemoteNotifications();
        // The application is marked registered before this lookup, so the mark is set without a
        // delegate and after a bad token too.
        auto delegate = app->delegate();
        if (!delegate) return;
        if (error.empty()) {
            delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*app, *token);
        } else {
            delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(*app, error);
        }
    });
}

bool PushRegistry::deliverRemoteNotification(const Value& payload, std::string* error) {
    if (!payload.isDictionary()) {
        if (error) *error = "a push payload must be a dictionary";
        return false;
    }
    RunLoop::main().post([payload] {
        auto app = Application::sharedApplication();
        if (auto delegate = app->delegate()) delegate->applicationDidReceiveRemoteNotification(*app, payload);
    });
    // True means accepted and queued; without a delegate the posted block drops the payload.
    return true;
}

bool PushRegistry::deliverRemoteNotificationJSON(const std::string& json, std::string* error) {
    auto payload = Json::parse(json, error);
    if (!payload) return false;
    return deliverRemoteNotification(*payload, error);
}

}  // namespace platform

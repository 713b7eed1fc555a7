#pragma once
// Push notifications without a push service: registration answers with the device token from the setting
// "KesuPushDeviceToken" (hexadecimal), and payloads are injected (by tests, or by the program's option)
// and handed to the application delegate on the main thread.
#include <string>

#include "platform/base/Value.h"

namespace platform {

inline constexpr const char* kPushDeviceTokenDefaultsKey = "KesuPushDeviceToken";

class PushRegistry {
public:
    // Answers the application delegate's did-register (token) or did-fail (no or malformed token) call on
    // the main thread's next pass, and marks the application registered.
    static void registerForRemoteNotifications();
    // Hands a payload to the application delegate (on the main thread's next pass). Payloads must be
    // dictionaries; others are refused.
    static bool deliverRemoteNotification(const Value& payload, std::string* error = nullptr);
    // The same from JSON text, as the program's push option passes it.
    static bool deliverRemoteNotificationJSON(const std::string& json, std::string* error = nullptr);
};

}  // namespace platform

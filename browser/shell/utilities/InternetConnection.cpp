/*
 * Translates the platform's current reachability into a number on each call; a status other than
 * cellular or WiFi counts as 0.
 */
#include "browser/shell/utilities/InternetConnection.h"

#include "platform/foundation/Reachability.h"

namespace browser {

int InternetConnection::netWorkStatus() {
    switch (platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus()) {
        case platform::ReachableViaWWAN:
            return 1;
        case platform::ReachableViaWiFi:
            return 2;
        default:
            return 0;
    }
}

}  // namespace browser

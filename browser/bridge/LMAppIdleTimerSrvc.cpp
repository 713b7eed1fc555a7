/*
 * Combines idle-timer requests from several objects into the application's single setting, using a
 * list with one address per requester.
 */
#include "browser/bridge/LMAppIdleTimerSrvc.h"

#include <algorithm>

#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"

namespace browser {

std::shared_ptr<LMAppIdleTimerSrvc> LMAppIdleTimerSrvc::sharedInstance() {
    return platform::Singletons::get<LMAppIdleTimerSrvc>();
}

bool LMAppIdleTimerSrvc::isDisabled() const {
    auto app = platform::Application::sharedApplication();
    return app && app->isIdleTimerDisabled();
}

bool LMAppIdleTimerSrvc::disable(bool disable, const void* key) {
    // The address is only compared, never followed, and does not keep the requester alive.
    auto hash = reinterpret_cast<std::uintptr_t>(key);
    if (hash == 0) return false;
    auto app = platform::Application::sharedApplication();
    auto found = std::find(_reqs.begin(), _reqs.end(), hash);
    if (disable) {
        if (found != _reqs.end()) return true;
        _reqs.push_back(hash);
        if (app) app->setIdleTimerDisabled(true);
        return true;
    }
    if (found == _reqs.end()) return false;
    _reqs.erase(found);
    // With requests from A and B, withdrawing A leaves the timer off; withdrawing B turns it on
    // again.
    if (_reqs.empty() && app) app->setIdleTimerDisabled(false);
    return true;
}

}  // namespace browser

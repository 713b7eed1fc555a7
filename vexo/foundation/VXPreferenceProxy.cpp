/*
 * Answers typed questions about the settings from a VXPreferencesSetup snapshot. The constructor
 * loads the first snapshot and subscribes to the change notice that VXPreferencesSetup::save()
 * posts; each notice leads through preferencesDidChange to setPreferences, which swaps the pointer
 * under _mutex. Two getter calls in a row can fall on either side of a swap, so code that needs
 * several settings to agree should keep one result of preferences() and read from that.
 */
#include "vexo/foundation/VXPreferenceProxy.h"

#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPath.h"
#include "vexo/foundation/VXPreferencesSetup.h"

namespace vexo {

std::shared_ptr<VXPreferenceProxy> VXPreferenceProxy::sharedVXPreferenceProxy() {
    return platform::Singletons::get<VXPreferenceProxy>();
}

VXPreferenceProxy::VXPreferenceProxy() : _preferences(std::make_shared<VXPreferencesSetup>()) {
    // The callback captures a bare this, so the destructor has to remove the token; otherwise a
    // later post would call into a destroyed object.
    _observer = platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_PreferencesDidChange, nullptr,
        [this](const platform::Notification& notification) { preferencesDidChange(notification); }, this);
}

VXPreferenceProxy::~VXPreferenceProxy() {
    platform::NotificationCenter::defaultCenter()->removeObserver(_observer);
}

std::shared_ptr<const VXPreferencesSetup> VXPreferenceProxy::preferences() const {
    // The lock covers only the copy of the pointer. The caller's copy keeps its snapshot alive
    // even if another thread replaces it meanwhile.
    std::lock_guard<std::mutex> lock(_mutex);
    return _preferences;
}

void VXPreferenceProxy::setPreferences(std::shared_ptr<const VXPreferencesSetup> preferences) {
    std::lock_guard<std::mutex> lock(_mutex);
    _preferences = std::move(preferences);
}

void VXPreferenceProxy::preferencesDidChange(const platform::Notification&) {
    // The new model is built as the argument, before setPreferences takes the lock, so readers do
    // not wait while the user defaults are read.
    setPreferences(std::make_shared<VXPreferencesSetup>());
}

std::int64_t VXPreferenceProxy::carouselType() const { return preferences()->carouselType().integerValue(); }
bool VXPreferenceProxy::hideExtension() const { return preferences()->hideExtension().integerValue() != 0; }
bool VXPreferenceProxy::isLockOrientation() const { return preferences()->lockOrientation().boolValue(); }
bool VXPreferenceProxy::isSoftwareDecodeFirst() const {
    return preferences()->softwareDecodeFirst().boolValue();
}
bool VXPreferenceProxy::enableVideoDecodeDeblock() const {
    return preferences()->videoDecodeDeblockEnabled().boolValue();
}
bool VXPreferenceProxy::clearCacheWhenExit() const { return preferences()->clearCacheWhenExit().boolValue(); }

bool VXPreferenceProxy::autoCloudAcceleration() const {
    // Bypasses the snapshot, so a changed value is seen at the next call without any change
    // notice.
    return platform::UserDefaults::standardUserDefaults()->boolForKey("autoCloudAcceleration");
}

bool VXPreferenceProxy::allow3GNetwork() const {
    const platform::Value allowed = preferences()->allow3GNetwork();
    VXLOG(0x10000000, "self.preferences.allow3GNetwork:%@", allowed);
    return allowed.boolValue();
}

// The stored step (corrected at load), so the step picked in the settings screen reaches the players.
std::int64_t VXPreferenceProxy::fastForwardTime() const {
    const platform::Value step = preferences()->fastForwardTime();
    VXLOG(0x08000000, "self.preferences.fastForwardTime:%@\n", step);
    return step.integerValue();
}

std::string VXPreferenceProxy::downloadPath() const {
    // A missing setting was already filled with the cache value at load, so it leads here; any
    // other text falls through to the documents folder.
    if (preferences()->downloadPathType().stringValue() == kSetDownloadPathCache) return VXPath::cachesPath();
    return VXPath::documentPath();
}

std::string VXPreferenceProxy::webHomeUrl() const { return preferences()->webHomeUrl().stringValue(); }

bool VXPreferenceProxy::interfaceOrientationSupport(int orientation) const {
    const std::string setting = preferences()->interfaceOrientation().stringValue();
    // With the landscape setting, 3 and 4 pass and 1 and 2 do not. The automatic setting, or an
    // unrecognised text, accepts whatever is asked.
    if (setting == kInterfaceOrientationPortrait) return orientation == 1 || orientation == 2;
    if (setting == kInterfaceOrientationLandscape) return orientation == 3 || orientation == 4;
    return true;
}

}  // namespace vexo

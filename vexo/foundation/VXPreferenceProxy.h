#pragma once
// The process-wide, typed, read-only view of the component's settings. It holds a settings snapshot and
// replaces it with a fresh one whenever VXNoti_PreferencesDidChange is posted; the swap is atomic, so a
// reader on another thread sees the old or the new snapshot whole.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace vexo {

class VXPreferencesSetup;

class VXPreferenceProxy {
public:
    // The one instance (made on first use; reset with the singletons).
    static std::shared_ptr<VXPreferenceProxy> sharedVXPreferenceProxy();

    VXPreferenceProxy();
    ~VXPreferenceProxy();
    VXPreferenceProxy(const VXPreferenceProxy&) = delete;
    VXPreferenceProxy& operator=(const VXPreferenceProxy&) = delete;

    std::shared_ptr<const VXPreferencesSetup> preferences() const;
    void setPreferences(std::shared_ptr<const VXPreferencesSetup> preferences);
    // Reads every key again.
    void preferencesDidChange(const platform::Notification& notification);

    std::int64_t carouselType() const;
    bool hideExtension() const;
    bool isLockOrientation() const;
    bool isSoftwareDecodeFirst() const;
    bool enableVideoDecodeDeblock() const;
    bool allow3GNetwork() const;
    bool clearCacheWhenExit() const;
    // Whether cloud acceleration is switched on as a task starts (user default "autoCloudAcceleration", NO
    // when missing).
    bool autoCloudAcceleration() const;
    // The stored step, corrected at load (15 when missing or out of 15…30000).
    std::int64_t fastForwardTime() const;
    // The caches folder for "SetDownloadPathCache", the documents folder otherwise.
    std::string downloadPath() const;
    std::string webHomeUrl() const;
    // Whether the chosen orientation setting allows this interface orientation (1…4).
    bool interfaceOrientationSupport(int orientation) const;

private:
    mutable std::mutex _mutex;
    std::shared_ptr<const VXPreferencesSetup> _preferences;
    platform::NotificationCenter::Token _observer = 0;
};

}  // namespace vexo

#pragma once
// The component's settings model: one user-defaults key per setting, read into a property of the same
// name, with defaults and corrections applied in memory; save() writes every key back, synchronises and
// posts VXNoti_PreferencesDidChange. A model is a snapshot: it does not see later changes.
#include <array>
#include <map>
#include <string>

#include "platform/base/Value.h"

namespace vexo {

inline constexpr const char* VXNoti_PreferencesDidChange = "VXNoti_PreferencesDidChange";
// A setting that changes how files are listed (their extensions) changed; the cellular permission changed.
inline constexpr const char* VXNoti_HideFileExtension = "VXNoti_HideFileExtension";
inline constexpr const char* VXNoti_Allow3GNetworkDidChange = "VXNoti_Allow3GNetworkDidChange";

// Values of `interfaceOrientation` and `downloadPathType`.
inline constexpr const char* kInterfaceOrientationAuto = "InterfaceOrientationAuto";
inline constexpr const char* kInterfaceOrientationPortrait = "InterfaceOrientationPortrait";
inline constexpr const char* kInterfaceOrientationLandscape = "InterfaceOrientationLandscape";
inline constexpr const char* kSetDownloadPathCache = "SetDownloadPathCache";
inline constexpr const char* kSetDownloadPathDocument = "SetDownloadPathDocument";

// The built-in home address of the component's browser, and the earlier one that loading replaces. Both
// are settings (user-defaults keys below) with these defaults.
inline constexpr const char* kVXDefaultWebHomeUrlKey = "VXDefaultWebHomeUrl";
inline constexpr const char* kVXPreviousWebHomeUrlKey = "VXPreviousDefaultWebHomeUrl";
inline constexpr const char* kVXDefaultWebHomeUrl = "http://m.vexo.kesu.com/";
inline constexpr const char* kVXPreviousWebHomeUrl = "http://vexo.kesu.com/";

class VXPreferencesSetup {
public:
    // The keys in reading order, and in writing order.
    static const std::array<const char*, 15>& loadOrder();
    static const std::array<const char*, 15>& saveOrder();

    static std::string defaultWebHomeUrl();
    static std::string previousWebHomeUrl();

    // Reads every key and applies the defaults.
    VXPreferencesSetup();

    // Writes every key (an empty property removes its key), synchronises and posts the change.
    bool save();
    // One key from the user defaults into its property; one property into the user defaults.
    void getObjectForKey(const std::string& key);
    void saveObjectForKey(const std::string& key);
    void setDefaultValue();

    // Any property by its key (null when empty).
    platform::Value objectForKey(const std::string& key) const;
    void setObjectForKey(platform::Value value, const std::string& key);

#define VX_PREFERENCE(name, setter)                              \
    platform::Value name() const { return objectForKey(#name); } \
    void setter(platform::Value value) { setObjectForKey(std::move(value), #name); }
    VX_PREFERENCE(fastForwardTime, setFastForwardTime)
    VX_PREFERENCE(softwareDecodeFirst, setSoftwareDecodeFirst)
    VX_PREFERENCE(singleHand, setSingleHand)
    VX_PREFERENCE(lockOrientation, setLockOrientation)
    VX_PREFERENCE(showAllFiles, setShowAllFiles)
    VX_PREFERENCE(hideExtension, setHideExtension)
    VX_PREFERENCE(carouselType, setCarouselType)
    VX_PREFERENCE(allow3GNetwork, setAllow3GNetwork)
    VX_PREFERENCE(hide3GNetworkAlert, setHide3GNetworkAlert)
    VX_PREFERENCE(videoDecodeDeblockEnabled, setVideoDecodeDeblockEnabled)
    VX_PREFERENCE(interfaceOrientation, setInterfaceOrientation)
    VX_PREFERENCE(clearCacheWhenExit, setClearCacheWhenExit)
    VX_PREFERENCE(downloadPathType, setDownloadPathType)
    VX_PREFERENCE(webHomeUrl, setWebHomeUrl)
    VX_PREFERENCE(maxDownloadNum, setMaxDownloadNum)
#undef VX_PREFERENCE

private:
    std::map<std::string, platform::Value> _properties;
};

}  // namespace vexo

/*
 * Loads the settings from the user defaults into a map, repairs them there, and writes them back
 * on request. The constructor reads the keys of loadOrder() and then calls setDefaultValue(), so a
 * fresh model already holds corrected values while the store is still unchanged. save() walks
 * saveOrder(), and thereby makes the defaults and corrections permanent along with the user's own
 * changes. A null value stands for an absent setting throughout, both in the map and in the store.
 */
#include "vexo/foundation/VXPreferencesSetup.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {
namespace {

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

// An empty stored text counts as missing and gives the fallback.
std::string settingOrDefault(const char* key, const char* fallback) {
    std::optional<std::string> value = defaults()->stringForKey(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

// Both order lists hold the same 15 names. A new setting needs an entry in each: left out here it
// is not read at construction, left out of saveOrder() it is not written by save(). The array size
// must grow with the names, because an unfilled slot is a null pointer that the loops would turn
// into a std::string.
const std::array<const char*, 15>& VXPreferencesSetup::loadOrder() {
    static const std::array<const char*, 15> keys{"fastForwardTime",      "softwareDecodeFirst",
                                                  "singleHand",           "lockOrientation",
                                                  "showAllFiles",         "hideExtension",
                                                  "carouselType",         "allow3GNetwork",
                                                  "hide3GNetworkAlert",   "videoDecodeDeblockEnabled",
                                                  "interfaceOrientation", "clearCacheWhenExit",
                                                  "downloadPathType",     "webHomeUrl",
                                                  "maxDownloadNum"};
    return keys;
}

const std::array<const char*, 15>& VXPreferencesSetup::saveOrder() {
    static const std::array<const char*, 15> keys{"carouselType",        "hideExtension",
                                                  "showAllFiles",        "lockOrientation",
                                                  "singleHand",          "softwareDecodeFirst",
                                                  "fastForwardTime",     "allow3GNetwork",
                                                  "hide3GNetworkAlert",  "videoDecodeDeblockEnabled",
                                                  "maxDownloadNum",      "webHomeUrl",
                                                  "downloadPathType",    "clearCacheWhenExit",
                                                  "interfaceOrientation"};
    return keys;
}

std::string VXPreferencesSetup::defaultWebHomeUrl() {
    return settingOrDefault(kVXDefaultWebHomeUrlKey, kVXDefaultWebHomeUrl);
}

std::string VXPreferencesSetup::previousWebHomeUrl() {
    return settingOrDefault(kVXPreviousWebHomeUrlKey, kVXPreviousWebHomeUrl);
}

VXPreferencesSetup::VXPreferencesSetup() {
    // Reading comes first because setDefaultValue() judges what was loaded; in the other order, a
    // missing key would erase the default just set.
    for (const char* key : loadOrder()) getObjectForKey(key);
    setDefaultValue();
}

platform::Value VXPreferencesSetup::objectForKey(const std::string& key) const {
    auto it = _properties.find(key);
    return it == _properties.end() ? platform::Value() : it->second;
}

void VXPreferencesSetup::setObjectForKey(platform::Value value, const std::string& key) {
    // Null is not kept as an entry: it erases the property, so objectForKey answers null for it
    // again and saveObjectForKey removes its key.
    if (value.isNull()) {
        _properties.erase(key);
    } else {
        _properties[key] = std::move(value);
    }
}

void VXPreferencesSetup::getObjectForKey(const std::string& key) {
    platform::Value stored = defaults()->objectForKey(key);
    if (key == "webHomeUrl") {
        VXLOG(0x01, "主页默认设置是: %@", stored);
        const std::string previous = previousWebHomeUrl();
        // A match at position 0 means the stored address begins with the previous home address.
        // The whole text is then replaced, including any path after that prefix. The emptiness
        // check matters because an empty prefix would match every text. The change stays in memory
        // until save().
        if (const std::string* text = stored.string();
            text && !previous.empty() && text->rfind(previous, 0) == 0)
            stored = platform::Value(defaultWebHomeUrl());
    }
    setObjectForKey(std::move(stored), key);
}

void VXPreferencesSetup::saveObjectForKey(const std::string& key) {
    platform::Value value = objectForKey(key);
    // Removing the key makes the next load see the setting as missing, so its default applies
    // again where it has one.
    if (value.isNull()) {
        defaults()->removeObjectForKey(key);
    } else {
        defaults()->setObject(value, key);
    }
}

void VXPreferencesSetup::setDefaultValue() {
    struct BoolDefault {
        const char* key;
        bool value;
    };
    static const BoolDefault booleans[] = {{"softwareDecodeFirst", true},
                                           {"singleHand", false},
                                           {"lockOrientation", false},
                                           {"hideExtension", false},
                                           {"allow3GNetwork", false},
                                           {"hide3GNetworkAlert", false},
                                           {"videoDecodeDeblockEnabled", false},
                                           {"clearCacheWhenExit", false}};
    // Only a null is filled, so a stored false for softwareDecodeFirst survives although its
    // default is true.
    for (const BoolDefault& entry : booleans)
        if (objectForKey(entry.key).isNull()) setObjectForKey(platform::Value(entry.value), entry.key);

    const platform::Value fastForward = fastForwardTime();
    // Both limits are allowed values. Anything outside falls back to 15 and is not clamped to the
    // nearer limit: 14 becomes 15, and 30001 becomes 15 too, not 30000.
    if (fastForward.isNull() || fastForward.integerValue() < 15 || fastForward.integerValue() > 30000)
        setFastForwardTime(platform::Value(15));
    const platform::Value maxDownloads = maxDownloadNum();
    if (maxDownloads.isNull() || maxDownloads.integerValue() == 0) setMaxDownloadNum(platform::Value(2));
    const platform::Value home = webHomeUrl();
    // This runs after the replacement in getObjectForKey, so it only acts on an address that is
    // missing or empty.
    if (home.isNull() || home.stringValue().empty()) setWebHomeUrl(platform::Value(defaultWebHomeUrl()));
    // carouselType and showAllFiles get no default in this method; when missing they stay null,
    // and save() then removes their keys.
    if (downloadPathType().isNull()) setDownloadPathType(platform::Value(kSetDownloadPathCache));
    if (interfaceOrientation().isNull()) setInterfaceOrientation(platform::Value(kInterfaceOrientationAuto));
}

bool VXPreferencesSetup::save() {
    VXLOG(0x10000000, "allow3GNetwork:%@", allow3GNetwork());
    for (const char* key : saveOrder()) saveObjectForKey(key);
    defaults()->synchronize();
    // Posting must come after the writes: VXPreferenceProxy answers the notice by building a new
    // model from the user defaults, and an earlier post would let it load the old values.
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_PreferencesDidChange);
    return true;
}

}  // namespace vexo

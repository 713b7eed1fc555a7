#pragma once
// The quick-action menu's catalogue of actions and the user's selection, two property lists in the hidden
// cache folder seeded from the package. Each is read once into one shared in-memory array of entries (see
// the keys below) that every caller sees and changes; writes are atomic and tried twice.
#include <string>

#include "platform/base/Value.h"

namespace browser {

// Keys of an entry.
inline constexpr const char* kPathOnlyKey = "onlyKey";
inline constexpr const char* kPathSelector = "selector";
inline constexpr const char* kPathName = "name";
inline constexpr const char* kPathMenuNormal = "menuNormal";
inline constexpr const char* kPathMenuPressed = "menuPressed";
inline constexpr const char* kPathMenuDisabled = "menuDisabled";
inline constexpr const char* kPathChangeNormal = "changeNormal";
inline constexpr const char* kPathChangePressed = "changePressed";
inline constexpr const char* kPathMenuId = "menuId";
inline constexpr const char* kPathMenuEnable = "menuEnable";

class PathShortKeyModel {
public:
    // The most actions the selection holds.
    static constexpr std::size_t kMaxSelected = 10;

    // Copies the catalogue, then the selection, into place; no selection without a catalogue.
    static bool copyPathMenuSettingsPlistToCachesDirectory();
    // Copies the package's `resource`.plist (a path below the package) to `path` unless a file is there.
    static bool copyPathMenuPlistToCachesDirectory(const std::string& resource, const std::string& path);
    static std::string getPathResources();
    static std::string getShortKeyPlistPath();
    static std::string getSelctedShortKeyPlistPath();

    // The shared arrays, read from their files when absent or when `reload` is set; null when the file is
    // missing or is not an array.
    static platform::Value* getPathShortKeys(bool reload);
    static platform::Value* selectedPathShortKeys(bool reload);

    // Writes `array` as the catalogue (and keeps it as the shared copy).
    static bool changePathShortKeyForArray(const platform::Value& array);
    // Appends the entry to the selection (on) or removes the first entry with its key, else the last
    // entry (off), then writes the selection.
    static bool changeSelctedShortKeyForDict(const platform::Value& entry, bool isShow);
};

}  // namespace browser

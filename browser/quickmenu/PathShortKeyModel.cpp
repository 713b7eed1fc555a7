#include "browser/quickmenu/PathShortKeyModel.h"

#include <optional>

#include "browser/shell/LMHelper.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace browser {

namespace {

struct PathShortKeyCaches {
    std::optional<platform::Value> catalogue, selection;
};

PathShortKeyCaches& caches() { return *platform::Singletons::get<PathShortKeyCaches>(); }

std::optional<platform::Value> readArray(const std::string& path) {
    auto value = platform::PropertyList::readFile(path);
    if (!value || !value->isArray()) return std::nullopt;
    return value;
}

bool writeTwice(const platform::Value& array, const std::string& path) {
    std::string error;
    if (platform::PropertyList::writeFile(array, path, platform::PropertyList::Format::XML, &error))
        return true;
    platform::log::warn("quick menu: writing {} failed ({}), trying again", path, error);
    return platform::PropertyList::writeFile(array, path, platform::PropertyList::Format::XML);
}

}  // namespace

std::string PathShortKeyModel::getPathResources() { return LMHelper::sharedInstance()->hiddenCachePath(); }
std::string PathShortKeyModel::getShortKeyPlistPath() {
    return getPathResources() + "/PathMenuSettings.plist";
}
std::string PathShortKeyModel::getSelctedShortKeyPlistPath() {
    return getPathResources() + "/PathMenuSelected.plist";
}

bool PathShortKeyModel::copyPathMenuPlistToCachesDirectory(const std::string& resource,
                                                           const std::string& path) {
    auto fm = platform::FileManager::defaultManager();
    if (fm->fileExistsAtPath(path)) return true;
    std::string directory, name = resource;
    if (auto slash = resource.find_last_of('/'); slash != std::string::npos) {
        directory = resource.substr(0, slash);
        name = resource.substr(slash + 1);
    }
    std::string source = platform::Bundle::mainBundle()->pathForResource(name, "plist", directory);
    if (source.empty()) return false;
    if (fm->copyItemAtPath(source, path)) return true;
    return fm->copyItemAtPath(source, path);
}

bool PathShortKeyModel::copyPathMenuSettingsPlistToCachesDirectory() {
    const char* catalogue = "PathResources.bundle/PathMenuSettings";
    if (!copyPathMenuPlistToCachesDirectory(catalogue, getShortKeyPlistPath()) &&
        !copyPathMenuPlistToCachesDirectory(catalogue, getShortKeyPlistPath()))
        return false;
    const char* selection = "PathResources.bundle/PathMenuSelected";
    return copyPathMenuPlistToCachesDirectory(selection, getSelctedShortKeyPlistPath()) ||
           copyPathMenuPlistToCachesDirectory(selection, getSelctedShortKeyPlistPath());
}

platform::Value* PathShortKeyModel::getPathShortKeys(bool reload) {
    auto& c = caches();
    if (reload || !c.catalogue) c.catalogue = readArray(getShortKeyPlistPath());
    return c.catalogue ? &*c.catalogue : nullptr;
}

platform::Value* PathShortKeyModel::selectedPathShortKeys(bool reload) {
    auto& c = caches();
    if (reload) c.selection.reset();
    if (!c.selection) c.selection = readArray(getSelctedShortKeyPlistPath());
    return c.selection ? &*c.selection : nullptr;
}

bool PathShortKeyModel::changePathShortKeyForArray(const platform::Value& array) {
    auto& c = caches();
    // A caller's copy becomes the shared one: otherwise later reads would see the old catalogue and the next
    // switch would write it back over the file.
    if (!c.catalogue || &*c.catalogue != &array) c.catalogue = array;
    return writeTwice(*c.catalogue, getShortKeyPlistPath());
}

bool PathShortKeyModel::changeSelctedShortKeyForDict(const platform::Value& entry, bool isShow) {
    // Without a readable selection there is nothing to change: the file stays as it is and the caller
    // learns that nothing was written.
    platform::Value* selection = selectedPathShortKeys(false);
    if (!selection) return false;
    platform::Value::Array& items = *selection->arrayValue();
    if (isShow) {
        items.push_back(entry);
    } else if (!items.empty()) {
        const std::string key = entry[kPathOnlyKey].stringValue();
        auto it = items.begin();
        while (it != items.end() && (*it)[kPathOnlyKey].stringValue() != key) ++it;
        items.erase(it != items.end() ? it : items.end() - 1);
    }
    return writeTwice(*selection, getSelctedShortKeyPlistPath());
}

}  // namespace browser

/*
 * Loads a packaged list of names once, when the shared instance is built, and afterwards answers
 * lookups by position. Without a readable list the table stays empty and each lookup gives
 * nullopt.
 */
#include "browser/tabs/LMPAPIHelper.h"

#include "platform/base/Compression.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMPAPIHelper> LMPAPIHelper::sharedInstance() { return platform::Singletons::get<LMPAPIHelper>(); }

LMPAPIHelper::LMPAPIHelper() {
    std::string path = platform::Bundle::mainBundle()->pathForResource("papi", "gz");
    // Each step hands nullopt on to the next, so a missing file, bad gzip data or an unreadable
    // property list all end in the one warning below.
    std::optional<platform::Data> packed = path.empty() ? std::nullopt : platform::FileManager::contentsAtPath(path);
    std::optional<platform::Data> list = packed ? platform::Compression::gunzip(*packed) : std::nullopt;
    std::optional<platform::Value> names = list ? platform::PropertyList::read(*list) : std::nullopt;
    if (!names || !names->isArray()) {
        platform::log::warn("LMPAPIHelper: the page-API list is missing or unreadable");
        return;
    }
    std::vector<std::string> entries;
    for (const platform::Value& v : *names->arrayValue()) entries.push_back(v.stringValue());
    fill(entries);
}

void LMPAPIHelper::fill(const std::vector<std::string>& names) {
    _methodArray = names;
    // Cleared first so that a shorter list leaves no names of an earlier one behind. With 30 names
    // the table takes the first 26, while methodArray() returns all 30.
    _table.fill({});
    for (std::size_t i = 0; i < names.size() && i < kPlaces; ++i) _table[i] = names[i];
}

std::optional<std::string> LMPAPIHelper::selector(unsigned index) const {
    if (index >= kPlaces || _table[index].empty()) return std::nullopt;
    return _table[index];
}

}  // namespace browser

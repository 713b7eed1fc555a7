/*
 * Answers whether an address belongs to a listed host, using a map from host key to entry. Making
 * the shared instance refreshes the working copy from the package if needed and then reads its
 * entries into the map. Entries and queried addresses both go through httpsWhiteHostKey, so the
 * two sides compare alike, and an empty key means no match throughout.
 */
#include "browser/safety/LMHttpsWhiteListManager.h"

#include "browser/shell/LMHelper.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace browser {
namespace {

constexpr const char* kVersionKey = "KWhiteListVersion";
constexpr const char* kListKey = "KWhiteList";

// A file that is missing or unreadable counts as version 0, so a packaged list with a version
// above 0 replaces it.
long long versionOf(const std::string& path) {
    std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(path);
    return list ? (*list)[kVersionKey].integerValue() : 0;
}

}  // namespace

std::string httpsWhiteHostKey(const std::string& address) {
    std::optional<platform::URL> url = platform::URL::URLWithString(address);
    if (!url) return {};
    if (!url->host().empty()) return url->host();
    // A bare host text parses as a path and keys by itself, path and all: "plain.test/path" does not
    // vouch for every address of plain.test.
    if (!url->hasScheme()) return url->path();
    return {};
}

LMHttpsWhiteUrl::LMHttpsWhiteUrl(const std::string& text) {
    // Escaping first lets an entry with characters such as spaces still parse. If parsing fails,
    // the host stays empty and the entry neither matches nor gets added.
    _whiteUrl = platform::URL::URLWithString(platform::addPercentEscapes(text));
    if (_whiteUrl) _whiteHost = httpsWhiteHostKey(_whiteUrl->absoluteString());
}

bool LMHttpsWhiteUrl::whiteUrlMatches(const std::string& address) const {
    return !_whiteHost.empty() && _whiteHost == httpsWhiteHostKey(address);
}

std::shared_ptr<LMHttpsWhiteListManager> LMHttpsWhiteListManager::sharedInstance() {
    return platform::Singletons::get<LMHttpsWhiteListManager>([] {
        auto manager = std::make_shared<LMHttpsWhiteListManager>();
        manager->loadWhiteList();
        return manager;
    });
}

std::string LMHttpsWhiteListManager::workingCopyPath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/httpsWhiteList.plist";
}

bool LMHttpsWhiteListManager::perpareWhiteList(const std::string& path) {
    if (path.empty()) return false;
    std::string shipped = platform::Bundle::mainBundle()->pathForResource("httpsWhiteList", "plist");
    auto fm = platform::FileManager::defaultManager();
    // Equal versions keep the working copy: 3 against a packaged 4 is replaced, 4 against 4 is
    // not. The old file is removed first so that the copy goes to a free path.
    if (!shipped.empty() && versionOf(path) < versionOf(shipped)) {
        fm->removeItemAtPath(path);
        fm->copyItemAtPath(shipped, path);
    }
    return true;
}

void LMHttpsWhiteListManager::loadWhiteList() {
    std::string path = workingCopyPath();
    if (!perpareWhiteList(path)) return;
    std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(path);
    // A list without a version key is ignored as a whole, even if it has entries.
    if (!list || !list->contains(kVersionKey)) return;
    const platform::Value::Array* entries = (*list)[kListKey].arrayValue();
    if (!entries) return;
    for (const platform::Value& entry : *entries)
        if (entry.isString()) addHttpsWihteList(LMHttpsWhiteUrl(entry.stringValue()));
}

void LMHttpsWhiteListManager::addHttpsWihteList(const LMHttpsWhiteUrl& entry) {
    if (entry.whiteHost().empty()) return;
    _whiteList.insert_or_assign(entry.whiteHost(), entry);
}

bool LMHttpsWhiteListManager::whiteUrl(const std::string& address) const {
    std::string key = httpsWhiteHostKey(address);
    return !key.empty() && _whiteList.count(key) > 0;
}

}  // namespace browser

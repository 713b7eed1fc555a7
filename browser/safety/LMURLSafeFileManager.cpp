/*
 * Keeps two things on disk for the URL check, a white list of address digests and a cache of
 * recent results, and reads the package's domain suffixes. The white list is seeded from the
 * package, loaded into memory when the shared instance is built, and can be replaced or rebuilt on
 * disk through static methods. Cached results go through the instance, which holds the parsed file
 * in memory and compares a stamp of size and time before every lookup or store. Expired results
 * are left out when read and leave the file at the next store.
 */
#include "browser/safety/LMURLSafeFileManager.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <filesystem>

#include "browser/shell/LMHelper.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"

namespace browser {
namespace {

constexpr const char* kCheckFolder = "check";
constexpr const char* kWhiteListFile = "good";
constexpr const char* kCacheFile = "knowed.plist";
// Entries more than this many whole minutes old are asked again.
constexpr long long kCacheMinutes = 10;

// `substr` clamps to the text's length, so a text shorter than the prefix compares unequal and
// does not throw.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Every space ends a part, so empty parts are kept: " a b" gives "", "a" and "b", and an empty
// text gives one empty part. The result thus has at least one element.
std::vector<std::string> splitAtSpaces(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t space = text.find(' ', start);
        parts.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return parts;
}

// The "url" texts of every entry of every category of the start page's site list.
void addNavigationSites(std::vector<std::string>& out) {
    std::string path = platform::Bundle::mainBundle()->pathForResource("NavHolder", "plist");
    std::optional<platform::Value> list = path.empty() ? std::nullopt : platform::PropertyList::readDictionaryFile(path);
    // A missing or unreadable list adds nothing; the rebuild goes on with the other source.
    if (!list) return;
    const platform::Value::Array* categories = (*list)["category"].arrayValue();
    if (!categories) return;
    for (const platform::Value& category : *categories) {
        const platform::Value::Array* entries = category["entry"].arrayValue();
        if (!entries) continue;
        for (const platform::Value& entry : *entries)
            if (entry["url"].isString()) out.push_back(entry["url"].stringValue());
    }
}

// The text of the "string" child of every "dict" child of the root of "websites.xml".
void addWebsites(std::vector<std::string>& out) {
    std::string path = platform::Bundle::mainBundle()->resourcePath() + "/websites.xml";
    std::optional<platform::Data> data = platform::FileManager::contentsAtPath(path);
    if (!data) return;
    // Network access is off for the parser and its messages are silenced, so a malformed file
    // shows only as a null document, which adds no addresses.
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data->bytes()), static_cast<int>(data->length()),
                                  nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // Siblings include the whitespace text between elements, hence the node type test before each
    // name comparison.
    for (xmlNodePtr dict = root ? root->children : nullptr; dict; dict = dict->next) {
        if (dict->type != XML_ELEMENT_NODE || xmlStrcmp(dict->name, BAD_CAST "dict") != 0) continue;
        for (xmlNodePtr child = dict->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, BAD_CAST "string") != 0) continue;
            // libxml2 hands over an allocated string that the caller must free, so the text is
            // copied into `out` first.
            xmlChar* content = xmlNodeGetContent(child);
            if (content) out.emplace_back(reinterpret_cast<const char*>(content));
            xmlFree(content);
            // Only the first "string" child of a "dict" counts; later ones are not read.
            break;
        }
    }
    xmlFreeDoc(doc);
}

}  // namespace

std::string urlSafeLookupKey(std::string_view address) {
    if (startsWith(address, "http://"))
        address.remove_prefix(7);
    else if (startsWith(address, "https://"))
        address.remove_prefix(8);
    if (!address.empty() && address.back() == '/') address.remove_suffix(1);
    return std::string(address);
}

// The order inside matters: on a first run the working copy must be in place before
// `getDocWhiteList` reads it. A list that cannot be read becomes an empty array. The arrays are
// filled only here, so the static methods that replace or rebuild the file do not change an
// instance already built.
std::shared_ptr<LMURLSafeFileManager> LMURLSafeFileManager::sharedInstance() {
    return platform::Singletons::get<LMURLSafeFileManager>([] {
        auto manager = std::make_shared<LMURLSafeFileManager>();
        copyBundleWhiteListToDocIfNeed();
        manager->_whiteListArray = getDocWhiteList().value_or(std::vector<std::string>{});
        manager->_suffixArray = getSpecialDomainSuffixList().value_or(std::vector<std::string>{});
        return manager;
    });
}

std::string LMURLSafeFileManager::createFolder(const std::string& name) {
    std::string folder = LMHelper::sharedInstance()->hiddenCachePath() + "/" + name;
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(folder)) fm->createDirectoryAtPath(folder, false);
    return folder;
}

std::string LMURLSafeFileManager::getWhitListFileDocPath() { return createFolder(kCheckFolder) + "/" + kWhiteListFile; }

std::string LMURLSafeFileManager::getWhiteListFileBundlePath() {
    return platform::Bundle::mainBundle()->bundlePath() + "/" + kWhiteListFile;
}

// Asking for the path also makes the "check" folder when it is missing, so a writer can use the
// result at once.
std::string LMURLSafeFileManager::cacheFilePath() { return createFolder(kCheckFolder) + "/" + kCacheFile; }

// A working copy already in place wins over the packaged one, so a list that was replaced or
// rebuilt survives the next start. A failed copy is only logged; the list then loads as empty.
void LMURLSafeFileManager::copyBundleWhiteListToDocIfNeed() {
    std::string doc = getWhitListFileDocPath();
    auto fm = platform::FileManager::defaultManager();
    if (fm->fileExistsAtPath(doc)) return;
    platform::FileError error;
    if (!fm->copyItemAtPath(getWhiteListFileBundlePath(), doc, &error))
        platform::log::warn("copyWhiteListToDocPathWithFile error:{}", error.message);
}

bool LMURLSafeFileManager::copyWhiteListFileToDocPathFormPath(const std::string& folder) {
    std::string doc = getWhitListFileDocPath();
    std::string source = folder + "/" + kWhiteListFile;
    auto fm = platform::FileManager::defaultManager();
    platform::FileError error;
    // The copy refuses an existing destination, so the working copy goes first; a missing source keeps it.
    if (fm->fileExistsAtPath(source)) fm->removeItemAtPath(doc);
    if (fm->copyItemAtPath(source, doc, &error)) return true;
    platform::log::warn("copyWhiteListToDocPathWithFile error:{}", error.message);
    return false;
}

// Returns nullopt only when the file cannot be read. A readable but empty file gives a list with
// one empty string, as `splitAtSpaces` does.
std::optional<std::vector<std::string>> LMURLSafeFileManager::getDocWhiteList() {
    platform::FileError error;
    std::optional<platform::Data> data = platform::FileManager::contentsAtPath(getWhitListFileDocPath(), &error);
    if (!data) {
        platform::log::warn("getWhiteListFromFile error:{}", error.message);
        return std::nullopt;
    }
    return splitAtSpaces(data->toString());
}

// The suffixes are the keys of the dictionary; its values are not used.
std::optional<std::vector<std::string>> LMURLSafeFileManager::getSpecialDomainSuffixList() {
    std::string path = platform::Bundle::mainBundle()->bundlePath() + "/SpecialDomainSuffix.plist";
    std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(path);
    if (!list) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& [key, value] : *list->dictionaryValue()) keys.push_back(key);
    return keys;
}

std::optional<platform::Value> LMURLSafeFileManager::getDocCacheDict() {
    std::optional<platform::Value> cache = platform::PropertyList::readDictionaryFile(cacheFilePath());
    if (!cache) return std::nullopt;
    platform::Date now = platform::WallClock::now();
    platform::Value::Dictionary kept;
    for (auto& [key, entry] : *cache->dictionaryValue()) {
        if (entry.size() > 1 && entry.isArray()) {
            std::optional<platform::Date> stored = entry.at(1).date();
            // Age is counted in whole minutes and must exceed 10: at 659 seconds it is 10 and the
            // entry stays, at 660 it is 11 and the entry goes. An entry without a readable date
            // counts as 0 minutes old and is kept.
            double minutes = stored ? std::floor(now.timeIntervalSinceDate(*stored) / 60.0) : 0;
            if (minutes > kCacheMinutes) continue;
        }
        kept.emplace(key, std::move(entry));
    }
    return platform::Value(std::move(kept));
}

bool LMURLSafeFileManager::saveCacheToFile(const platform::Value& cache) {
    return platform::PropertyList::writeFile(cache, cacheFilePath());
}

namespace {

// Follows the same age rule as `getDocCacheDict`, so the two must change together. An entry that
// is not an array of at least two items, or has no date, does not expire.
bool isExpired(const platform::Value& entry, const platform::Date& now) {
    if (!entry.isArray() || entry.size() < 2) return false;
    std::optional<platform::Date> stored = entry.at(1).date();
    return stored && std::floor(now.timeIntervalSinceDate(*stored) / 60.0) > kCacheMinutes;
}

// The file's size and modification time: a change means another writer or a removal.
std::string fileStamp(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // An empty stamp stands for a file that cannot be examined; `refreshCache` never treats it as
    // unchanged.
    if (ec) return {};
    auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

}  // namespace

// Brings `_cache` up to date and must run before any use of it. Without a readable file it leaves
// an empty dictionary, not an empty value, which `storeCacheEntry` relies on when it walks the
// entries.
void LMURLSafeFileManager::refreshCache() {
    std::string path = cacheFilePath();
    // The stamp is taken before the file is read. If the file changes in between, the next call
    // sees a different stamp and reads again; a stamp taken afterwards could hide that change.
    std::string stamp = fileStamp(path);
    if (!stamp.empty() && stamp == _cacheStamp) return;
    _cacheStamp = stamp;
    _cache = platform::PropertyList::readDictionaryFile(path).value_or(platform::Value(platform::Value::Dictionary{}));
}

// Returns a copy, so the caller's value outlasts a later reload. An expired entry is reported as
// absent but stays in memory until a store or reload replaces the cache.
std::optional<platform::Value> LMURLSafeFileManager::cacheEntry(const std::string& digest) {
    refreshCache();
    const platform::Value* entry = _cache.find(digest);
    if (!entry || isExpired(*entry, platform::WallClock::now())) return std::nullopt;
    return *entry;
}

bool LMURLSafeFileManager::storeCacheEntry(const std::string& digest, int code) {
    // Picks up entries another writer has put in the file, which the write below would otherwise
    // overwrite.
    refreshCache();
    platform::Date now = platform::WallClock::now();
    platform::Value::Dictionary kept;
    // The values are moved out of `_cache`, which is therefore not usable again until it is
    // assigned from `kept` below.
    for (auto& [key, entry] : *_cache.dictionaryValue())
        if (!isExpired(entry, now)) kept.emplace(key, std::move(entry));
    // Whole seconds, as the property-list file keeps dates, so the copy in memory ages like the file.
    platform::Date stored(std::floor(now.timeIntervalSince1970()));
    // Replaces an earlier result for the same digest; a plain insert would keep the old code and
    // date.
    kept.insert_or_assign(digest, platform::Value::array({platform::Value(code), platform::Value(stored)}));
    _cache = platform::Value(std::move(kept));
    bool saved = saveCacheToFile(_cache);
    // Stamps the file just written, so the next `refreshCache` does not take this write for a
    // foreign one and parse the file again.
    _cacheStamp = fileStamp(cacheFilePath());
    return saved;
}

bool LMURLSafeFileManager::createWhiteListFileToDocPath() {
    std::vector<std::string> addresses;
    addNavigationSites(addresses);
    addWebsites(addresses);
    std::string text;
    // The space goes before each digest, so the file begins with one: two addresses give " d1 d2",
    // which loads as "", "d1" and "d2". Hashing the lookup key and not the raw address lets both
    // schemes match one digest.
    for (const std::string& address : addresses) text += " " + Tools::MD5Encode(urlSafeLookupKey(address));
    return platform::FileManager::writeToFile(platform::Data::fromString(text), getWhitListFileDocPath(), true);
}

}  // namespace browser

#pragma once
// The files behind the URL safety check, in the hidden cache folder's "check": the white list "good"
// (digests of addresses that count as safe, copied from the package once), the package's special domain
// suffixes and the result cache "knowed.plist" (digest -> [code, date], entries older than 10 whole
// minutes dropped when read).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Value.h"

namespace browser {

// The key under which an address is looked up: without a leading "http://" or "https://" and without one
// trailing "/".
std::string urlSafeLookupKey(std::string_view address);

class LMURLSafeFileManager {
public:
    static std::shared_ptr<LMURLSafeFileManager> sharedInstance();

    // <hidden cache>/<name>, made when missing.
    static std::string createFolder(const std::string& name);
    static std::string getWhitListFileDocPath();
    static std::string getWhiteListFileBundlePath();
    static std::string cacheFilePath();
    static void copyBundleWhiteListToDocIfNeed();
    static bool copyWhiteListFileToDocPathFormPath(const std::string& folder);
    static std::optional<std::vector<std::string>> getDocWhiteList();
    static std::optional<std::vector<std::string>> getSpecialDomainSuffixList();
    // The cache with expired entries left out; nullopt without a readable file. The file is not rewritten.
    static std::optional<platform::Value> getDocCacheDict();
    static bool saveCacheToFile(const platform::Value& cache);
    // One fresh cache entry by digest, from a copy held in memory and read again only when the file
    // changed, so a page load costs no parse of the whole cache.
    std::optional<platform::Value> cacheEntry(const std::string& digest);
    // Stores [code, now] under the digest, leaving out expired entries, and writes the file.
    bool storeCacheEntry(const std::string& digest, int code);
    // Rebuilds "good" from the package's site lists ("NavHolder.plist" and "websites.xml").
    static bool createWhiteListFileToDocPath();

    const std::vector<std::string>& whiteListArray() const { return _whiteListArray; }
    const std::vector<std::string>& suffixArray() const { return _suffixArray; }

private:
    void refreshCache();

    std::vector<std::string> _whiteListArray;
    platform::Value _cache;
    std::string _cacheStamp;
    std::vector<std::string> _suffixArray;
};

}  // namespace browser

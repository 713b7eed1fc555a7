#pragma once
// The URL data cache's folder manager. Stand-in: counts the clearing passes the browser asks for; the
// cache folders and their rotation come with the URL data cache.
#include <memory>

namespace browser {

class CacheManager {
public:
    static std::shared_ptr<CacheManager> sharedInstance();
    void clearAllCache() { ++_clearCount; }
    int clearCount() const { return _clearCount; }

private:
    int _clearCount = 0;
};

}  // namespace browser

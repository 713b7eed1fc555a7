#pragma once
// The web-video download store. Stand-in until web-video downloads are built: it counts the saves that
// the life-cycle steps ask for.
#include <memory>

namespace browser {

class LMVideoDownloadDataManager {
public:
    static std::shared_ptr<LMVideoDownloadDataManager> sharedInstance();
    void serialize() { ++_serializeCount; }
    int serializeCount() const { return _serializeCount; }

private:
    int _serializeCount = 0;
};

}  // namespace browser

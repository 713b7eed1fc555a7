#pragma once
// The user's quick links: at most 14 sites kept in "startview_quicklink.plist" in the start page's cache
// folder (seeded from the package), compared by normalised address, saved on a serial queue after every
// change. Main thread only, apart from the queued saves, which write a copy taken when they were queued.
#include <memory>
#include <string>

#include "browser/startpage/NavData.h"
#include "platform/base/Value.h"

namespace platform {
class OperationQueue;
}

namespace browser {

class CategoryCollection;

class QuickLinkData : public NavData, public std::enable_shared_from_this<QuickLinkData> {
public:
    static constexpr std::size_t kMaxLinks = 14;
    static constexpr const char* kFileName = "startview_quicklink";

    QuickLinkData();
    ~QuickLinkData() override;

    // {"category": "QuickLink", "content": a copy of the links}.
    platform::Value getNavData() override;
    bool navDataExists(const platform::Value& link) override;
    int addNavData(const platform::Value& link) override;
    // Removes the first link with the given title and, when the given link has an address, that address.
    void deleteNavData(const platform::Value& link) override;
    void updateNavData(const platform::Value&) override {}
    void moveNavDataFromIndex(int from, int to) override;
    std::shared_ptr<platform::Image> getImage(const std::string& name) override;
    // The file in the cache folder; with `seed`, a missing file is copied from the package first, and the
    // package's own file is answered when that copy fails.
    std::string plistPath(bool seed) override;

    void readFromPlist();
    // Blocks until every queued save has been written (their notices still come on the main thread).
    void waitUntilSaved();
    // The last link, or null when there is none.
    platform::Value lastData();
    // The catalogue with every site that a stored link names (same title and address) selected.
    std::shared_ptr<CategoryCollection> categoryCollection();

    // The address as compared: without leading "http://" (every one), then "www." (every one), then one
    // trailing "/".
    static std::string normalizedUrl(const std::string& url);
    static std::string seedPath();

private:
    void ensureRead();
    void saveToPlist();

    bool _read = false;
    platform::Value _linkItems = platform::Value::array();
    std::shared_ptr<platform::OperationQueue> _operationQueue;
};

}  // namespace browser

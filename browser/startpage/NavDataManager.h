#pragma once
// The single entry point of the start page's link data: one store per category (0: the quick links), every
// request routed to the store of its category, and listeners told after each saved change. Also locates the
// catalogue of suggested sites. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/NavData.h"
#include "platform/base/Value.h"

namespace browser {

class CategoryCollection;
class NavDataManager;

inline constexpr int kQuickLinkCategory = 0;

class NavDataNotifier {
public:
    virtual ~NavDataNotifier() = default;
    virtual void navDataChanged(NavDataManager& manager, int category) = 0;
};

class NavDataManager : public OperationDoneDelegate, public std::enable_shared_from_this<NavDataManager> {
public:
    NavDataManager();
    static std::shared_ptr<NavDataManager> getInstance();
    // The catalogue file in the cache folder, copied from the package once and never replaced; empty when
    // it is missing and cannot be copied.
    static std::string getNavHolderPlistFilePath();

    // Listeners are held (and kept alive) until they remove themselves; each is held once.
    void addDelegate(std::shared_ptr<NavDataNotifier> listener);
    void removeDelegate(const std::shared_ptr<NavDataNotifier>& listener);
    void operationDone(NavData& store, int category) override;
    void notify(int category);

    platform::Value getNavData(int category);
    bool navDataExists(const platform::Value& link, int category);
    int addNavData(const platform::Value& link, int category);
    void deleteNavData(const platform::Value& link, int category);
    void moveNavDataFromIndex(int from, int to, int category);
    void updateNavData(const platform::Value& link, int category);
    std::shared_ptr<platform::Image> getImage(const std::string& name, int category);
    std::shared_ptr<CategoryCollection> categoryCollection(int category);
    std::string plistPath(bool seed, int category);

    std::shared_ptr<NavData> store(int category) const;

private:
    void attachStores();

    std::map<int, std::shared_ptr<NavData>> _navDataDic;
    std::vector<std::shared_ptr<NavDataNotifier>> _delegates;
    bool _attached = false;
};

}  // namespace browser

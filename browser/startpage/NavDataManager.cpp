/*
 * Routes every request for link data to the store registered for its category and carries each
 * store's saved changes back to the listeners. The constructor fills the map of stores, and
 * getInstance attaches the manager to them as their delegate, so callers should obtain it there. A
 * store then reports through operationDone, which passes the category on to notify. Requests for a
 * category without a store get a neutral answer instead of failing.
 */
#include "browser/startpage/NavDataManager.h"

#include <algorithm>

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/QuickLinkData.h"
#include "browser/subscribe/CategoryCollection.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Singletons.h"

namespace browser {

namespace {
const char* const kNavHolderName = "startview_nav_holder";
}

// The stores cannot be given their delegate here: weak_from_this is empty until a shared_ptr owns
// the manager, so attachStores does it later.
NavDataManager::NavDataManager() { _navDataDic[kQuickLinkCategory] = std::make_shared<QuickLinkData>(); }

std::shared_ptr<NavDataManager> NavDataManager::getInstance() {
    auto manager = platform::Singletons::get<NavDataManager>();
    manager->attachStores();
    return manager;
}

void NavDataManager::attachStores() {
    if (_attached) return;
    _attached = true;
    for (auto& [category, store] : _navDataDic) store->setDoneDelegate(weak_from_this());
}

// A copy already in the cache wins over the packaged one. An empty result covers three cases: no
// cache folder, no packaged file, or a failed copy.
std::string NavDataManager::getNavHolderPlistFilePath() {
    std::string cache = LMPluginStartView::cachePath();
    if (cache.empty()) return {};
    std::string path = cache + "/" + kNavHolderName + ".plist";
    auto fm = platform::FileManager::defaultManager();
    if (fm->fileExistsAtPath(path)) return path;
    std::string seed = platform::Bundle::mainBundle()->pathForResource(
        std::string("StartViewResources.bundle/Misc/") + kNavHolderName, "plist");
    if (seed.empty() || !fm->copyItemAtPath(seed, path)) return {};
    return path;
}

void NavDataManager::addDelegate(std::shared_ptr<NavDataNotifier> listener) {
    if (!listener || std::ranges::find(_delegates, listener) != _delegates.end()) return;
    _delegates.push_back(std::move(listener));
}

void NavDataManager::removeDelegate(const std::shared_ptr<NavDataNotifier>& listener) {
    std::erase(_delegates, listener);
}

void NavDataManager::operationDone(NavData&, int category) { notify(category); }

void NavDataManager::notify(int category) {
    // A listener may add or remove listeners while it is told.
    auto listeners = _delegates;
    // Walking the copy also keeps the listeners alive for this round: one removed midway is still
    // told, and one added midway waits for the next change.
    for (const auto& listener : listeners) listener->navDataChanged(*this, category);
}

std::shared_ptr<NavData> NavDataManager::store(int category) const {
    auto found = _navDataDic.find(category);
    return found == _navDataDic.end() ? nullptr : found->second;
}

platform::Value NavDataManager::getNavData(int category) {
    auto s = store(category);
    return s ? s->getNavData() : platform::Value();
}

// An unknown category answers true, which matches addNavData reporting such a link as already
// present; a null link answers false.
bool NavDataManager::navDataExists(const platform::Value& link, int category) {
    if (link.isNull()) return false;
    auto s = store(category);
    return s ? s->navDataExists(link) : true;
}

int NavDataManager::addNavData(const platform::Value& link, int category) {
    if (link.isNull()) return NavData::kNotTaken;
    auto s = store(category);
    if (!s || s->navDataExists(link)) return NavData::kAlreadyPresent;
    return s->addNavData(link);
}

void NavDataManager::deleteNavData(const platform::Value& link, int category) {
    if (link.isNull()) return;
    if (auto s = store(category)) s->deleteNavData(link);
}

void NavDataManager::moveNavDataFromIndex(int from, int to, int category) {
    if (auto s = store(category)) s->moveNavDataFromIndex(from, to);
}

void NavDataManager::updateNavData(const platform::Value& link, int category) {
    if (link.isNull()) return;
    if (auto s = store(category)) s->updateNavData(link);
}

std::shared_ptr<platform::Image> NavDataManager::getImage(const std::string& name, int category) {
    if (name.empty()) return nullptr;
    auto s = store(category);
    return s ? s->getImage(name) : nullptr;
}

// The cast yields null both for a category without a store and for a store of another type.
std::shared_ptr<CategoryCollection> NavDataManager::categoryCollection(int category) {
    auto quickLinks = std::dynamic_pointer_cast<QuickLinkData>(store(category));
    return quickLinks ? quickLinks->categoryCollection() : nullptr;
}

std::string NavDataManager::plistPath(bool seed, int category) {
    auto s = store(category);
    return s ? s->plistPath(seed) : std::string();
}

}  // namespace browser

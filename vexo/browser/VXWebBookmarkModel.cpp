/*
 * Keeps an in-memory list of bookmarks in step with the stored ones. Lookups go through itemAt,
 * and changes are made to the list and the database under one lock. The lock is recursive because
 * the methods call each other while holding it: addItemWithUrl uses maxClickCount and
 * countClickItem, which in turn uses itemAt and sort. An index is good only until the next sort,
 * removal or reload.
 */
#include "vexo/browser/VXWebBookmarkModel.h"

#include <algorithm>

#include "platform/base/Log.h"

namespace vexo {

namespace {
const platform::log::Logger kLog("bookmarks");

// A failed save is logged and otherwise ignored, so the list keeps the item.
void saveLogged(const VXWebBookmarkModel::ItemPtr& item) {
    if (!item->save()) kLog.error("cannot store the bookmark {}", item->url());
}
}  // namespace

VXWebBookmarkModel::VXWebBookmarkModel() { reloadData(); }

long VXWebBookmarkModel::count() const { return bookmarkCount(); }

long VXWebBookmarkModel::bookmarkCount() {
    VXBookmarkItem prototype;  // makes sure the default database is chosen
    return static_cast<long>(platform::PersistentObject::countObjects<VXBookmarkItem>());
}

VXWebBookmarkModel::ItemPtr VXWebBookmarkModel::itemAt(long index) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // An index outside the list gives null, which the callers turn into nullopt or into doing
    // nothing.
    if (index < 0 || index >= static_cast<long>(_bookmarks.size())) return nullptr;
    return _bookmarks[static_cast<std::size_t>(index)];
}

std::optional<std::string> VXWebBookmarkModel::itemNameWithIndex(long index) const {
    if (auto item = itemAt(index)) return item->name();
    return std::nullopt;
}

std::optional<std::string> VXWebBookmarkModel::itemUrlStringWithIndex(long index) const {
    if (auto item = itemAt(index)) return item->url();
    return std::nullopt;
}

std::shared_ptr<platform::Image> VXWebBookmarkModel::itemImageWithIndex(long) const { return nullptr; }

int VXWebBookmarkModel::addItemWithUrl(const std::optional<std::string>& url,
                                       const std::optional<std::string>& siteName) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (url)
        for (const auto& item : _bookmarks)
            if (item->url() == *url) return 0;
    auto item = VXBookmarkItem::bookmarkItemWithName(siteName, url);
    if (!item) return -1;
    // The new item starts at the largest count and countClickItem adds one. With counts 7 and 3 it
    // goes to 7, then 8, ahead of both; in an empty list it gets 1.
    item->setClickTimes(maxClickCount());
    _bookmarks.push_back(item);
    // The item was just appended, so the last index names it; this must run before any sorting
    // moves it.
    countClickItem(static_cast<long>(_bookmarks.size()) - 1);
    sort();
    saveLogged(item);
    return 1;
}

int VXWebBookmarkModel::addItemForTestWithUrl(const std::optional<std::string>& url,
                                              const std::optional<std::string>& siteName) {
    auto item = VXBookmarkItem::bookmarkItemWithName(siteName, url, -1);
    if (!item) return -1;
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _bookmarks.push_back(item);
    saveLogged(item);
    return 1;
}

void VXWebBookmarkModel::countClickItem(long index) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto item = itemAt(index);
    if (!item) return;
    // The item is held by pointer, so it is still the right one to save after sort has moved it.
    item->setClickTimes(item->clickTimes() + 1);
    sort();
    saveLogged(item);
}

void VXWebBookmarkModel::removeItemAtIndex(long index) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto item = itemAt(index);
    if (!item) return;
    // An item that was never stored needs no delete. If the delete fails, the item still leaves
    // the list, but a later reloadData can bring it back.
    if (item->existsInDatabase() && !item->deleteObject())
        kLog.error("cannot delete the bookmark {}", item->url());
    _bookmarks.erase(_bookmarks.begin() + index);
}

void VXWebBookmarkModel::removeAllItems() {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    for (auto it = _bookmarks.rbegin(); it != _bookmarks.rend(); ++it)
        if ((*it)->existsInDatabase() && !(*it)->deleteObject())
            kLog.error("cannot delete the bookmark {}", (*it)->url());
    _bookmarks.clear();
}

int VXWebBookmarkModel::maxClickCount() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    int largest = 0;
    for (const auto& item : _bookmarks) largest = std::max(largest, item->clickTimes());
    return largest;
}

void VXWebBookmarkModel::sort() {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_bookmarks.size() < 2) return;
    // The stable sort keeps bookmarks with equal counts in their present order.
    std::stable_sort(_bookmarks.begin(), _bookmarks.end(),
                     [](const ItemPtr& a, const ItemPtr& b) { return a->compareClickTimes(b.get()) < 0; });
}

void VXWebBookmarkModel::reloadData() {
    VXBookmarkItem prototype;  // makes sure the default database is chosen
    // The database is read before the lock is taken, so other threads can use the old list
    // meanwhile.
    auto stored = platform::PersistentObject::allObjects<VXBookmarkItem>();
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _bookmarks = std::move(stored);
    sort();
}

void VXWebBookmarkModel::save() {
    // Works on a copy of the list, so the lock is not held while the items are written.
    for (const auto& item : bookmarks()) saveLogged(item);
}

std::vector<VXWebBookmarkModel::ItemPtr> VXWebBookmarkModel::bookmarks() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _bookmarks;
}

// Takes the list as given, without sorting or saving it.
void VXWebBookmarkModel::setBookmarks(std::vector<ItemPtr> bookmarks) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _bookmarks = std::move(bookmarks);
}

}  // namespace vexo

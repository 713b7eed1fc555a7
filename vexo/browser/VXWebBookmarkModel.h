#pragma once
// The bookmarks of the default database, most opened first. A model reads the database when made and on
// reloadData, and writes through at once on every add, count and delete. Several models may exist; the
// database is what they share.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vexo/browser/VXBookmarkItem.h"

namespace platform {
class Image;
}

namespace vexo {

class VXWebBookmarkModel {
public:
    using ItemPtr = std::shared_ptr<VXBookmarkItem>;
    static std::shared_ptr<VXWebBookmarkModel> create() { return std::make_shared<VXWebBookmarkModel>(); }
    // Loads and sorts the stored bookmarks.
    VXWebBookmarkModel();

    // Rows of the bookmark table in the database (not the list).
    long count() const;
    static long bookmarkCount();

    std::optional<std::string> itemNameWithIndex(long index) const;
    std::optional<std::string> itemUrlStringWithIndex(long index) const;
    // Bookmarks have no icon of their own.
    std::shared_ptr<platform::Image> itemImageWithIndex(long index) const;

    // 1 added (counted one more than the largest count), 0 the address is in the list already, −1 no
    // address.
    int addItemWithUrl(const std::optional<std::string>& url, const std::optional<std::string>& siteName);
    // Appends a bookmark counted −1 without the duplicate test or sorting: 1, or −1 for no address.
    int addItemForTestWithUrl(const std::optional<std::string>& url,
                              const std::optional<std::string>& siteName);
    // One more opening of the bookmark at the index; sorts and saves it.
    void countClickItem(long index);
    void removeItemAtIndex(long index);
    void removeAllItems();
    // The largest count, and 0 for an empty list or when every count is negative.
    int maxClickCount() const;
    void sort();
    void reloadData();
    void save();

    std::vector<ItemPtr> bookmarks() const;
    void setBookmarks(std::vector<ItemPtr> bookmarks);

private:
    ItemPtr itemAt(long index) const;
    mutable std::recursive_mutex _lock;
    std::vector<ItemPtr> _bookmarks;
};

}  // namespace vexo

/*
 * Builds the one-line log texts of the bookmark classes and gives folders their sorted view and
 * the removal of a child.
 */
#include "browser/bookmarks/BookmarkComponent.h"

#include <fmt/format.h>

#include <algorithm>

namespace browser {

std::string AbstractBookmark::description() const {
    return fmt::format("bookmark bookmarkID: {}, title: {}, url: {}", bookmarkID(), title(), url());
}

std::string LocalBookmark::description() const {
    return fmt::format("local bookmark bookmarkID: {}, title: {}, url: {}", bookmarkID(), title(), url());
}

std::string ServerBookmark::description() const {
    // weak_from_this() reads the number of shared owners without adding one, as shared_from_this()
    // would.
    return fmt::format("ServerBookmark bookmarkID: {}, title: {}, url: {}, parentID: {}, retainCount: {}",
                       bookmarkID(), title(), url(), parentID(), weak_from_this().use_count());
}

std::string BookmarkComposite::description() const {
    return fmt::format("BookmarkComposite bookmarkID: {}, title: {}, parentID: {} pos: {}", bookmarkID(),
                       title(), parentID(), position());
}

std::string ServerBookmarkComposite::description() const {
    return fmt::format("ServerBookmarkComposite bookmarkID: {}, title: {}, parentID: {} retainCount: {}",
                       bookmarkID(), title(), parentID(), weak_from_this().use_count());
}

std::vector<std::shared_ptr<BookmarkComponent>> BookmarkComposite::sortedChildren() const {
    // Sorting a copy leaves _children in insertion order. Positions 2, 0, 2 come back as 0, 2, 2,
    // with the two equal items in the order they were added.
    auto sorted = _children;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->position() < b->position(); });
    return sorted;
}

void BookmarkComposite::removeChildrenObject(const std::shared_ptr<BookmarkComponent>& child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    // Only the list entry goes; the child's parent link stays for the caller to clear. A child not
    // in the list changes nothing.
    if (it != _children.end()) _children.erase(it);
}

}  // namespace browser

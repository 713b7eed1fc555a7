#pragma once
// The owner of both bookmark trees. It enforces the tree's rules (ids, positions, titles unique per folder
// and kind), writes every change to the store, refreshes the upload list after each cloud change, replaces
// the cloud tree after a download and imports the previous version's bookmarks once. The trees and the flat
// lists change only on the main thread. Inserts and edits, the cloud merge's and the log-out's store work
// run on the manager's serial queue, in the order of the changes; deletions and position changes reach the
// store at once, on the caller's thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/bookmarks/BookmarkComponent.h"
#include "browser/bookmarks/LMBookMarkDataBase.h"

namespace platform {
class OperationQueue;
class RunLoop;
}  // namespace platform

namespace browser {

class KestoServicesManagerDelegate;

// Posted with no object after every change of a tree; after a cloud merge the user info holds kSyncOk YES.
inline constexpr const char* KSBookmarkDataChangedNotifification = "KSBookmarkDataChangedNotifification";
inline constexpr const char* kSyncOk = "kSyncOk";
inline constexpr const char* kBookmarkDatabaseFileName = "Bookmark.sqlite";
inline constexpr const char* kOldVersionDatabaseFileName = "KestoBrowser.sqlite";

class BookmarkManager : public std::enable_shared_from_this<BookmarkManager> {
public:
    using Components = std::vector<std::shared_ptr<BookmarkComponent>>;
    // The classes findBookmarkWithTitle looks for: bookmarks, or folders (cloud folders included).
    enum class ClassType { AbstractBookmark, BookmarkComposite };

    // The left panel plug-in's cache folder, which holds "Bookmark.sqlite"; the plug-in hands it over.
    static void setLeftPanelCachePath(const std::string& path);
    static std::string leftPanelCachePath();
    // The singleton, loading both trees from "Bookmark.sqlite" in the left panel's cache folder.
    static std::shared_ptr<BookmarkManager> instance();
    static std::shared_ptr<BookmarkComposite> localBookmarks();
    static std::shared_ptr<BookmarkComposite> serverBookmarks();

    // The first child of the folder, in insertion order, of the class whose title equals `title` exactly.
    static std::shared_ptr<BookmarkComponent> findBookmarkWithTitle(
        const std::string& title, const std::shared_ptr<BookmarkComposite>& folder, ClassType type);
    // Refused silently (nullptr) for an empty title or URL, no folder, or a bookmark of that title there.
    static std::shared_ptr<AbstractBookmark> createBookmarkForTitle(
        const std::string& title, const std::string& url, const std::shared_ptr<BookmarkComposite>& folder);
    // Refused silently (nullptr) when the folder holds a folder of that title.
    static std::shared_ptr<BookmarkComposite> createBookmarkCompositeForTitle(
        const std::string& title, const std::shared_ptr<BookmarkComposite>& folder);
    // False, with nothing changed, when refused.
    static bool modifyBookmark(const std::shared_ptr<AbstractBookmark>& bookmark, const std::string& title,
                               const std::string& url, const std::shared_ptr<BookmarkComposite>& folder);
    static bool modifyBookmarkComposite(const std::shared_ptr<BookmarkComposite>& composite,
                                        const std::string& title,
                                        const std::shared_ptr<BookmarkComposite>& folder);
    // Stores the position the caller has set; cloud changes upload once, 1 s after the last of a run.
    static void modifyBookmarkPositionForBookmark(const std::shared_ptr<BookmarkComponent>& component);
    static void deleteBookmark(const std::shared_ptr<BookmarkComponent>& component);
    static void deleteOneBookmark(const std::shared_ptr<BookmarkComponent>& bookmark);
    static void deleteAllServerBookmarks();
    static void deleteAllServerBookmarksForLogout();
    // One row record per cloud component (the root left out), in flat-list order.
    static std::vector<BookmarkRecord> allServerBookmarksUpload();
    // Replaces the cloud tree by the downloaded rows.
    static void syncServerBookmarks();
    static void downloadNetBookmarkForController(
        const std::shared_ptr<KestoServicesManagerDelegate>& listener);
    static void logOutNetBookmark();
    // Imports the previous version's local bookmarks from "KestoBrowser.sqlite" in Documents.
    static void upgradeDataFromOldAppVersion();

    BookmarkManager();
    ~BookmarkManager();

    void addOperationWithBlock(std::function<void()> work);
    std::shared_ptr<BookmarkComposite> localBookmarkRoot();
    std::shared_ptr<BookmarkComposite> serverBookmarkRoot();
    void setDbCachePath(const std::string& path);
    const std::string& dbCachePath() const { return _dbCachePath; }
    const std::shared_ptr<LMBookMarkDataBase>& bookmarkDB() const { return _bookmarkDB; }
    void fetchAllLocalBookmarks();
    void fetchAllServerBookmarks();
    const Components& allLocalBookmarks();
    const Components& allServerBookmarks();
    void setAllServerBookmarks(Components list);
    // Links components into their trees: under the root of their kind for parent id 0, else under the
    // first listed folder with that id; self-parented, bookmark-parented and orphaned ones stay unlinked.
    void setBookmarkRelation(const Components& components);
    void uploadNetBookmark();
    void uploadNetBookmarkAsync();
    void deleteBookmarkComposite(const std::shared_ptr<BookmarkComposite>& composite);
    void deleteComposite(const std::shared_ptr<BookmarkComposite>& composite);
    void deleteOneItem(const std::shared_ptr<BookmarkComponent>& component);
    void deleteBookmarkCompositeForDB(const std::shared_ptr<BookmarkComposite>& composite);
    std::vector<BookmarkRecord> loadOldVersionData();
    // Blocks until the queued store work is done (the application's exit and tests).
    void waitUntilQueueIsEmpty();

private:
    Components& flatListFor(const BookmarkComponent& component);
    std::int64_t nextBookmarkID(const BookmarkComponent& component);
    enum class StoreWork { insert, update, remove, removeContent };
    void queueStoreWork(const BookmarkComponent& component, StoreWork work, bool upload);
    void clearServerTree();
    static void postChanged(bool syncOk = false);

    std::shared_ptr<LMBookMarkDataBase> _bookmarkDB;
    std::string _dbCachePath;
    Components _allLocalBookmarks;
    Components _allServerBookmarks;
    bool _serverListLoaded = false;
    std::shared_ptr<BookmarkComposite> _localBookmarkRoot;
    std::shared_ptr<BookmarkComposite> _serverBookmarkRoot;
    std::shared_ptr<platform::OperationQueue> _queue;
    platform::RunLoop* _uploadLoop = nullptr;
    std::uint64_t _uploadTimer = 0;
};

}  // namespace browser

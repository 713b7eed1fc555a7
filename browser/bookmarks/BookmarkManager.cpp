/*
 * Keeps the local and the cloud bookmark trees in memory and carries changes on to the bookmark
 * database and, for cloud items, to the account's upload. Each tree exists twice: as folders
 * linked from a root, and as a flat list that starts with the root and serves for ids and uploads.
 * A create or edit changes the tree first, then queues a row record on a serial queue and posts a
 * notification. Tree work belongs on the main thread; queued blocks carry records and return to it
 * before touching the tree.
 */
#include "browser/bookmarks/BookmarkManager.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "browser/account/KestoServicesManager.h"
#include "browser/account/SqliteAssist.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"

namespace browser {

namespace {

// The previous version kept dates as seconds since 2001-01-01 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// The left panel plug-in's cache folder, handed over by the plug-in as the host gives it.
struct CacheFolder {
    std::mutex lock;
    std::string path;
};

CacheFolder& cacheFolder() {
    static CacheFolder* folder = [] {
        // Never deleted, so the pointer held by the reset hook stays valid. The hook empties the
        // path, which brings the default folder back.
        auto* made = new CacheFolder;
        platform::Singletons::addResetHook([made] {
            std::lock_guard guard(made->lock);
            made->path.clear();
        });
        return made;
    }();
    return *folder;
}

// Returns a copy made under the lock. An empty path counts as not set and gives the
// LMPluginLeftPanel folder inside the caches directory.
std::string cachePathOrDefault() {
    auto& folder = cacheFolder();
    std::lock_guard guard(folder.lock);
    if (folder.path.empty())
        return (std::filesystem::path(platform::FileManager::cachesDirectory()) / "LMPluginLeftPanel")
            .string();
    return folder.path;
}

}  // namespace

// The database path is worked out when instance() creates the manager, so a folder set later does
// not move the open database; uploads and downloads read it anew each time.
void BookmarkManager::setLeftPanelCachePath(const std::string& path) {
    auto& folder = cacheFolder();
    std::lock_guard guard(folder.lock);
    folder.path = path;
}

std::string BookmarkManager::leftPanelCachePath() { return cachePathOrDefault(); }

std::shared_ptr<BookmarkManager> BookmarkManager::instance() {
    return platform::Singletons::get<BookmarkManager>([] {
        // The manager has to be owned by a shared pointer before setDbCachePath() runs, because
        // weak_from_this() yields nothing inside a constructor.
        auto manager = std::make_shared<BookmarkManager>();
        std::filesystem::path folder = cachePathOrDefault();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        manager->setDbCachePath((folder / kBookmarkDatabaseFileName).string());
        return manager;
    });
}

BookmarkManager::BookmarkManager() : _queue(platform::OperationQueue::create("BookmarkManager", 1)) {}

BookmarkManager::~BookmarkManager() {
    // The timer is cancelled first, then the queued store work is allowed to finish, so rows
    // already handed over are not lost. Blocks that reach the main thread afterwards find the weak
    // pointer expired.
    if (_uploadLoop && _uploadTimer) _uploadLoop->cancel(_uploadTimer);
    _queue->waitUntilAllOperationsAreFinished();
}

void BookmarkManager::waitUntilQueueIsEmpty() { _queue->waitUntilAllOperationsAreFinished(); }

void BookmarkManager::addOperationWithBlock(std::function<void()> work) {
    _queue->addOperationWithBlock(std::move(work));
}

std::shared_ptr<BookmarkComposite> BookmarkManager::localBookmarks() {
    return instance()->localBookmarkRoot();
}
std::shared_ptr<BookmarkComposite> BookmarkManager::serverBookmarks() {
    return instance()->serverBookmarkRoot();
}

// Made on first use and then kept as the same object, even when the tree is emptied. Its id stays
// 0, which is the parent id that top-level items carry.
std::shared_ptr<BookmarkComposite> BookmarkManager::localBookmarkRoot() {
    if (!_localBookmarkRoot) {
        _localBookmarkRoot = BookmarkComposite::create();
        _localBookmarkRoot->setTitle(
            platform::Bundle::mainBundle()->localizedStringForKey("KLCommonMsg_Fav"));
    }
    return _localBookmarkRoot;
}

std::shared_ptr<BookmarkComposite> BookmarkManager::serverBookmarkRoot() {
    if (!_serverBookmarkRoot) {
        _serverBookmarkRoot = ServerBookmarkComposite::create();
        _serverBookmarkRoot->setTitle(
            platform::Bundle::mainBundle()->localizedStringForKey("KLCommonMsg_Web_Fav"));
    }
    return _serverBookmarkRoot;
}

void BookmarkManager::setDbCachePath(const std::string& path) {
    _dbCachePath = path;
    // A weak pointer, so the callback the database receives does not keep its own manager alive.
    std::weak_ptr<BookmarkManager> weak = weak_from_this();
    _bookmarkDB = LMBookMarkDataBase::create(path, [weak](const Components& components) {
        if (auto me = weak.lock()) me->setBookmarkRelation(components);
    });
    fetchAllLocalBookmarks();
    fetchAllServerBookmarks();
}

void BookmarkManager::fetchAllLocalBookmarks() {
    // The root leads the list, so a loaded list is not empty; allLocalBookmarks() relies on that
    // to tell whether it has been fetched.
    Components list{localBookmarkRoot()};
    auto loaded = _bookmarkDB->fetchLocalBookmarks();
    list.insert(list.end(), loaded.begin(), loaded.end());
    _allLocalBookmarks = std::move(list);
}

void BookmarkManager::fetchAllServerBookmarks() {
    Components list{serverBookmarkRoot()};
    auto loaded = _bookmarkDB->fetchServerBookmarks();
    list.insert(list.end(), loaded.begin(), loaded.end());
    _allServerBookmarks = std::move(list);
    _serverListLoaded = true;
}

const BookmarkManager::Components& BookmarkManager::allLocalBookmarks() {
    if (_allLocalBookmarks.empty()) fetchAllLocalBookmarks();
    return _allLocalBookmarks;
}

const BookmarkManager::Components& BookmarkManager::allServerBookmarks() {
    if (!_serverListLoaded) fetchAllServerBookmarks();
    return _allServerBookmarks;
}

void BookmarkManager::setAllServerBookmarks(Components list) {
    _allServerBookmarks = std::move(list);
    _serverListLoaded = true;
}

// The getters are called for their loading; they return const references, so the live member is
// handed back for editing.
BookmarkManager::Components& BookmarkManager::flatListFor(const BookmarkComponent& component) {
    if (component.isCloud()) {
        allServerBookmarks();
        return _allServerBookmarks;
    }
    allLocalBookmarks();
    return _allLocalBookmarks;
}

// Links a flat set of components into a tree by their stored parent ids. With ids 5 (parent 0) and
// 7 (parent 5), 5 goes under the root and 7 under 5, whichever comes first. A component whose
// parent is not in the set, or is not a folder, stays unlinked and no folder holds it.
void BookmarkManager::setBookmarkRelation(const Components& components) {
    for (const auto& c : components) {
        if (c->bookmarkID() == 0) continue;
        if (c->parentID() == 0) {
            auto root = c->isCloud() ? serverBookmarkRoot() : localBookmarkRoot();
            c->setParent(root);
            root->addChildrenObject(c);
            continue;
        }
        // A folder listed as its own child would own itself and send deleteComposite() into
        // endless recursion.
        if (c->parentID() == c->bookmarkID()) continue;
        auto found = std::find_if(components.begin(), components.end(),
                                  [&](const auto& p) { return p->bookmarkID() == c->parentID(); });
        if (found == components.end()) continue;
        if (auto folder = std::dynamic_pointer_cast<BookmarkComposite>(*found)) {
            c->setParent(folder);
            folder->addChildrenObject(c);
        }
    }
}

// One more than the largest id in the component's own list: ids 0, 3 and 8 give 9, and a list with
// just the root gives 1. A deleted largest id can be given out again; the queue's order keeps the
// old delete ahead of the new insert.
std::int64_t BookmarkManager::nextBookmarkID(const BookmarkComponent& component) {
    std::int64_t largest = 0;
    for (const auto& c : flatListFor(component)) largest = std::max(largest, c->bookmarkID());
    return largest + 1;
}

void BookmarkManager::postChanged(bool syncOk) {
    platform::Value info;
    if (syncOk) info = platform::Value::dictionary({{kSyncOk, true}});
    platform::NotificationCenter::defaultCenter()->postNotificationName(KSBookmarkDataChangedNotifification,
                                                                        nullptr, info);
}

// Store work on the serial queue runs in the order the tree changed (a queued delete never runs before the
// insert it undoes). The row record is taken now, on the main thread, so the queue never reads a component
// that the main thread may be changing.
void BookmarkManager::queueStoreWork(const BookmarkComponent& component, StoreWork work, bool upload) {
    auto record = LMBookMarkDataBase::dictForBookmarkComponent(component);
    std::string table = component.isCloud() ? kNetFavTable : kLocalFavTable;
    auto db = _bookmarkDB;
    std::weak_ptr<BookmarkManager> weak = weak_from_this();
    addOperationWithBlock([db, record, table, work, upload, weak] {
        switch (work) {
            case StoreWork::insert:
                db->insertOneFavItem(record, table);
                break;
            case StoreWork::update:
                db->updateOneFavItem(record, table);
                break;
            case StoreWork::remove:
                db->deleteOneFavItem(record, table);
                break;
            case StoreWork::removeContent:
                db->deleteForFolderID(record["id"].integerValue(), table);
                break;
        }
        if (!upload) return;
        // The upload reads the live list, so it goes back to the main thread, after the row work
        // is done.
        platform::performOnMainThread(
            [weak] {
                if (auto me = weak.lock()) me->uploadNetBookmark();
            },
            false);
    });
}

// Looks at the folder's direct children only and returns the first exact match. Folders and
// bookmarks are compared separately, so a folder "News" and a bookmark "News" can share a parent.
std::shared_ptr<BookmarkComponent> BookmarkManager::findBookmarkWithTitle(
    const std::string& title, const std::shared_ptr<BookmarkComposite>& folder, ClassType type) {
    if (!folder) return nullptr;
    for (const auto& child : folder->children()) {
        bool matches = type == ClassType::BookmarkComposite ? child->isFolder() : !child->isFolder();
        if (matches && child->title() == title) return child;
    }
    return nullptr;
}

std::shared_ptr<AbstractBookmark> BookmarkManager::createBookmarkForTitle(
    const std::string& title, const std::string& urlText, const std::shared_ptr<BookmarkComposite>& folder) {
    if (title.empty() || urlText.empty() || !folder) return nullptr;
    std::string url = urlText;
    // Drops one trailing slash at most: "a/b/" becomes "a/b" and "a//" becomes "a/".
    if (url.back() == '/') url.pop_back();
    if (findBookmarkWithTitle(title, folder, ClassType::AbstractBookmark)) return nullptr;
    auto me = instance();
    std::shared_ptr<AbstractBookmark> bookmark;
    std::shared_ptr<ServerBookmark> cloud;
    if (folder->isCloud())
        bookmark = cloud = ServerBookmark::create();
    else
        bookmark = LocalBookmark::create();
    bookmark->setCreationDate(platform::WallClock::now());
    bookmark->setTitle(title);
    // Counted before the bookmark is added to the folder, so with three children already there it
    // gets position 3.
    bookmark->setPosition(static_cast<std::int64_t>(folder->children().size()));
    bookmark->setUrl(url);
    bookmark->setParent(folder);
    bookmark->setParentID(folder->bookmarkID());
    folder->addChildrenObject(bookmark);
    bookmark->setBookmarkID(me->nextBookmarkID(*bookmark));
    if (cloud) {
        if (auto account = KestoServicesManager::getInstance()->currentAccount())
            cloud->setUserName(account->userName);
    }
    me->flatListFor(*bookmark).push_back(bookmark);
    // Queued last, because the row record is taken from the bookmark during this call and needs
    // its id, parent and position.
    me->queueStoreWork(*bookmark, StoreWork::insert, bookmark->isCloud());
    postChanged();
    return bookmark;
}

std::shared_ptr<BookmarkComposite> BookmarkManager::createBookmarkCompositeForTitle(
    const std::string& title, const std::shared_ptr<BookmarkComposite>& folder) {
    if (!folder) return nullptr;
    if (findBookmarkWithTitle(title, folder, ClassType::BookmarkComposite)) return nullptr;
    auto me = instance();
    std::shared_ptr<BookmarkComposite> composite;
    std::shared_ptr<ServerBookmarkComposite> cloud;
    if (folder->isCloud() || folder == me->serverBookmarkRoot())
        composite = cloud = ServerBookmarkComposite::create();
    else
        composite = BookmarkComposite::create();
    composite->setCreationDate(platform::WallClock::now());
    composite->setTitle(title);
    composite->setPosition(static_cast<std::int64_t>(folder->children().size()));
    composite->setParent(folder);
    folder->addChildrenObject(composite);
    composite->setParentID(folder->bookmarkID());
    composite->setBookmarkID(me->nextBookmarkID(*composite));
    if (cloud) {
        if (auto account = KestoServicesManager::getInstance()->currentAccount())
            cloud->setUserName(account->userName);
    }
    me->flatListFor(*composite).push_back(composite);
    me->queueStoreWork(*composite, StoreWork::insert, composite->isCloud());
    postChanged();
    return composite;
}

namespace {
// Moves the component between folders, changing both child lists, the parent link and the stored
// parent id together. For the same folder it does nothing, which keeps the component's place in
// the child list.
void moveInto(const std::shared_ptr<BookmarkComponent>& component,
              const std::shared_ptr<BookmarkComposite>& folder) {
    if (component->parent() == folder) return;
    if (auto old = component->parent()) old->removeChildrenObject(component);
    folder->addChildrenObject(component);
    component->setParent(folder);
    component->setParentID(folder->bookmarkID());
}
}  // namespace

bool BookmarkManager::modifyBookmark(const std::shared_ptr<AbstractBookmark>& bookmark,
                                     const std::string& title, const std::string& url,
                                     const std::shared_ptr<BookmarkComposite>& folder) {
    if (title.empty() || url.empty() || !folder || !bookmark) return false;
    auto same = findBookmarkWithTitle(title, folder, ClassType::AbstractBookmark);
    // The bookmark itself does not count as a duplicate, so its address can change while title and
    // folder stay. The checks come before the first change, and a false result leaves the bookmark
    // as it was.
    if (same && same != bookmark) return false;
    auto me = instance();
    bookmark->setTitle(title);
    moveInto(bookmark, folder);
    bookmark->setUrl(url);
    me->queueStoreWork(*bookmark, StoreWork::update, bookmark->isCloud());
    postChanged();
    return true;
}

// Only the folder's own row is rewritten: its contents refer to it by id, which a new title or
// parent does not alter.
bool BookmarkManager::modifyBookmarkComposite(const std::shared_ptr<BookmarkComposite>& composite,
                                              const std::string& title,
                                              const std::shared_ptr<BookmarkComposite>& folder) {
    if (!composite || !folder) return false;
    if (findBookmarkWithTitle(title, folder, ClassType::BookmarkComposite)) return false;
    auto me = instance();
    composite->setTitle(title);
    moveInto(composite, folder);
    me->queueStoreWork(*composite, StoreWork::update, composite->isCloud());
    postChanged();
    return true;
}

// Stores a position the caller has already set on the component. Cloud uploads are held back for
// one second after the latest call, so moves at 0, 0.4 and 0.8 seconds lead to one upload at about
// 1.8 seconds.
void BookmarkManager::modifyBookmarkPositionForBookmark(const std::shared_ptr<BookmarkComponent>& component) {
    if (!component) return;
    auto me = instance();
    // The row is stored at once, on the caller's thread.
    me->_bookmarkDB->updateBookmarkItem(*component);
    if (!component->isCloud()) return;
    // The old timer is cancelled on the loop it was posted to, so this has to precede the change
    // of _uploadLoop.
    if (me->_uploadLoop && me->_uploadTimer) me->_uploadLoop->cancel(me->_uploadTimer);
    me->_uploadLoop = &platform::RunLoop::current();
    std::weak_ptr<BookmarkManager> weak = me;
    me->_uploadTimer = me->_uploadLoop->postAfter(1.0, [weak] {
        if (auto m = weak.lock()) {
            // Zero marks the timer as spent, so neither a later move nor the destructor cancels
            // it.
            m->_uploadTimer = 0;
            m->uploadNetBookmarkAsync();
        }
    });
}

void BookmarkManager::deleteBookmark(const std::shared_ptr<BookmarkComponent>& componentRef) {
    // A copy: the caller may pass an element of the flat list this removes.
    auto component = componentRef;
    if (!component) return;
    auto me = instance();
    if (component->isFolder())
        me->deleteBookmarkComposite(std::static_pointer_cast<BookmarkComposite>(component));
    else
        deleteOneBookmark(component);
    // One upload covers the whole deletion, which is why the deletes queue their store work with
    // upload off. Emptying the cloud root itself starts no upload.
    if (component->isCloud() && component != me->serverBookmarkRoot()) me->uploadNetBookmark();
    postChanged();
}

void BookmarkManager::deleteOneBookmark(const std::shared_ptr<BookmarkComponent>& bookmarkRef) {
    auto bookmark = bookmarkRef;
    if (!bookmark) return;
    auto me = instance();
    auto& list = me->flatListFor(*bookmark);
    std::erase(list, bookmark);
    // The row goes at once, on the caller's thread. The same delete also queues behind any insert of this
    // bookmark still waiting there, which would otherwise bring the deleted row back.
    me->_bookmarkDB->deleteBookmarkItem(*bookmark);
    me->queueStoreWork(*bookmark, StoreWork::remove, false);
    if (auto parent = bookmark->parent()) parent->removeChildrenObject(bookmark);
    bookmark->setParent(nullptr);
}

void BookmarkManager::deleteBookmarkComposite(const std::shared_ptr<BookmarkComposite>& composite) {
    deleteComposite(composite);
    deleteBookmarkCompositeForDB(composite);
}

// Takes a folder and everything linked below it out of the tree and the flat list, contents before
// the folder. Rows in the database are not touched. A root is emptied but stays, so it can be
// filled again.
void BookmarkManager::deleteComposite(const std::shared_ptr<BookmarkComposite>& composite) {
    // A copy, because deleteOneItem() removes each child from the list being walked.
    auto children = composite->children();
    for (const auto& child : children) {
        if (child->isFolder())
            deleteComposite(std::static_pointer_cast<BookmarkComposite>(child));
        else
            deleteOneItem(child);
    }
    if (composite != _localBookmarkRoot && composite != _serverBookmarkRoot) deleteOneItem(composite);
}

void BookmarkManager::deleteOneItem(const std::shared_ptr<BookmarkComponent>& componentRef) {
    // A copy: the caller may pass an element of the flat list this removes.
    auto component = componentRef;
    std::erase(flatListFor(*component), component);
    if (auto parent = component->parent()) parent->removeChildrenObject(component);
    component->setParent(nullptr);
}

void BookmarkManager::deleteBookmarkCompositeForDB(const std::shared_ptr<BookmarkComposite>& composite) {
    // At once, as for one bookmark, and again behind the inserts still queued for the folder's rows.
    _bookmarkDB->deleteBookmarksInFolder(*composite);
    _bookmarkDB->deleteBookmarkItem(*composite);
    queueStoreWork(*composite, StoreWork::removeContent, false);
    queueStoreWork(*composite, StoreWork::remove, false);
}

std::vector<BookmarkRecord> BookmarkManager::allServerBookmarksUpload() {
    auto me = instance();
    std::vector<BookmarkRecord> list;
    for (const auto& c : me->allServerBookmarks()) {
        // The root is not a stored bookmark; top-level items refer to it through parent id 0.
        if (c == me->_serverBookmarkRoot) continue;
        list.push_back(LMBookMarkDataBase::dictForBookmarkComponent(*c));
        // Unlinked rows keep their stored parent id in the upload.
        list.back().set("parent_id", static_cast<long long>(c->parentID()));
    }
    return list;
}

void BookmarkManager::uploadNetBookmark() {
    auto client = KestoServicesManager::getInstance();
    // The client learns the folder before the list is written: the upload database's path follows it, and
    // the first upload of a run would otherwise go to a file the transfer never reads.
    client->setCachePath(leftPanelCachePath());
    // The whole cloud list is written on each upload, not just the change. The client is told only
    // after that, when the list is ready to send.
    SqliteAssist().pushLocalDataToDB(allServerBookmarksUpload());
    client->updateNetBookMark();
}

void BookmarkManager::uploadNetBookmarkAsync() {
    std::weak_ptr<BookmarkManager> weak = weak_from_this();
    platform::performOnMainThread(
        [weak] {
            if (auto me = weak.lock()) me->uploadNetBookmark();
        },
        true);
}

void BookmarkManager::downloadNetBookmarkForController(
    const std::shared_ptr<KestoServicesManagerDelegate>& listener) {
    auto client = KestoServicesManager::getInstance();
    // Subscribed before the download starts, so the listener cannot miss its result.
    client->subscribe(listener);
    client->setCachePath(leftPanelCachePath());
    client->downloadNetBookMark();
}

// Empties the cloud tree in memory only and marks the list as not loaded, so the next
// allServerBookmarks() reads the table again. Callers who want it to stay empty must clear the
// table too.
void BookmarkManager::clearServerTree() {
    deleteComposite(serverBookmarkRoot());
    _allServerBookmarks.clear();
    _serverListLoaded = false;
}

void BookmarkManager::deleteAllServerBookmarks() {
    auto me = instance();
    me->clearServerTree();
    // The table is emptied at once, so a reader that fetches the cloud tree again (on this notification,
    // say) finds it empty; and again behind any cloud insert still queued.
    auto db = me->_bookmarkDB;
    db->deleteAllBookmarkForType(1);
    me->addOperationWithBlock([db] { db->deleteAllBookmarkForType(1); });
    postChanged();
}

// Replaces the cloud table with the rows SqliteAssist returns, then rebuilds the tree from it. The
// table work runs on the queue, behind earlier store work; the tree work runs on the main thread.
void BookmarkManager::syncServerBookmarks() {
    auto me = instance();
    auto db = me->_bookmarkDB;
    std::weak_ptr<BookmarkManager> weak = me;
    me->addOperationWithBlock([db, weak] {
        auto rows = SqliteAssist().getAllBookmarks();
        db->deleteAllBookmarkForType(1);
        db->setBookmarks(rows, kNetFavTable);
        // Read back from the table, so the tree shows what was actually stored.
        auto stored = db->selectAllBookmarksForType(1);
        // The tree is rebuilt from the stored rows on the main thread.
        platform::performOnMainThread(
            [weak, stored] {
                auto m = weak.lock();
                if (!m) return;
                m->clearServerTree();
                // Tells listeners that the old components are gone; a second notification, with
                // kSyncOk, follows once the new list is set.
                postChanged();
                Components list{m->serverBookmarkRoot()};
                auto loaded = m->_bookmarkDB->bookmarkComponentsFromArray(stored, 1);
                list.insert(list.end(), loaded.begin(), loaded.end());
                m->setAllServerBookmarks(std::move(list));
                postChanged(true);
            },
            false);
    });
}

// Here the cloud table is emptied on the queue alone, behind any insert still waiting, together
// with SqliteAssist's table. The tree follows on the main thread, so it can outlive this call for
// a moment.
void BookmarkManager::deleteAllServerBookmarksForLogout() {
    auto me = instance();
    auto db = me->_bookmarkDB;
    std::weak_ptr<BookmarkManager> weak = me;
    me->addOperationWithBlock([db, weak] {
        db->deleteAllBookmarkForType(1);
        SqliteAssist().deleteFavTableContent();
        platform::performOnMainThread(
            [weak] {
                if (auto m = weak.lock()) {
                    m->clearServerTree();
                    postChanged();
                }
            },
            false);
    });
}

void BookmarkManager::logOutNetBookmark() {
    auto client = KestoServicesManager::getInstance();
    // Pending changes are written out while the tree is still full; the clean-up below empties it.
    if (client->dataUploadPending()) SqliteAssist().pushLocalDataToDB(allServerBookmarksUpload());
    client->logout();
    deleteAllServerBookmarksForLogout();
}

// Reads the earlier database without changing it and returns its bookmarks as records for the
// local table. A missing file, a failed open or a failed query gives an empty list.
std::vector<BookmarkRecord> BookmarkManager::loadOldVersionData() {
    std::vector<BookmarkRecord> records;
    auto path =
        (std::filesystem::path(platform::FileManager::documentsDirectory()) / kOldVersionDatabaseFileName);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return records;
    auto db = platform::SQLiteDatabase::openReadOnly(path.string());
    if (!db) return records;
    auto st = db->prepare(
        "SELECT Z_PK, ZGROUP, ZISGROUP, ZPOSTION, ZTITLE, ZURL,ZCREATEDATETIME,ZEDITDATETIME,ZUSERNAME FROM "
        "ZBOOKMARK");
    if (!st) return records;
    // Turns a column of the current row into milliseconds since 1970, with NULL as 0. A stored
    // 86400, one day into 2001, becomes (86400 + 978307200) * 1000 = 978393600000.
    auto millisSince1970 = [&](int column) -> double {
        if (st->columnIsNull(column)) return 0;
        return (st->columnDouble(column) + kSecondsFrom1970To2001) * 1000.0;
    };
    while (st->step() == platform::SQLiteStatement::kRow) {
        // Column numbers follow the SELECT order, so 8 is ZUSERNAME: rows with a user name are
        // left out.
        if (!st->columnIsNull(8)) continue;
        bool folder = st->columnInt64(2) != 0;
        auto url = st->columnText(5);
        // Folders may lack an address, bookmarks may not; this also guarantees that *url below has
        // a value.
        if (!folder && !url) continue;
        BookmarkRecord r = platform::Value::dictionary();
        // The old keys are kept as ids, so the parent ids still point to the right folders.
        r.set("id", static_cast<long long>(st->columnInt64(0)));
        r.set("parent_id", static_cast<long long>(st->columnInt64(1)));
        r.set("is_folder", folder);
        r.set("pos", static_cast<long long>(st->columnInt64(3)));
        r.set("title", st->columnText(4).value_or(""));
        r.set("url", folder ? std::string() : *url);
        r.set("create_time", millisSince1970(6));
        r.set("last_modify_time", millisSince1970(7));
        r.set("reserved", 0);
        r.set("is_best", false);
        records.push_back(std::move(r));
    }
    return records;
}

void BookmarkManager::upgradeDataFromOldAppVersion() {
    auto me = instance();
    // The tree is reloaded from the table below: inserts still queued land first, or a bookmark added just
    // before would drop out of the tree until the next start.
    me->waitUntilQueueIsEmpty();
    me->_bookmarkDB->setBookmarks(me->loadOldVersionData(), kLocalFavTable);
    // Reloaded from an emptied root, so top-level items do not show twice.
    me->deleteComposite(me->localBookmarkRoot());
    // The rows written above are still in the table, as deleteComposite() works in memory only;
    // this reads them back into the tree.
    me->fetchAllLocalBookmarks();
    postChanged();
}

}  // namespace browser

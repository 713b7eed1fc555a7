/*
 * Stores timelines in one SQLite file and answers quick questions about them from three maps.
 * Appends, clears, favourite marks and announced page reads are queued and run one at a time,
 * while the direct reads run at once on the caller's thread over the same connection. Appending
 * and clearing change the maps immediately and the table later, so the maps can be ahead of the
 * file until the queue has drained. weiboMessageCacheSetupWithUID fills the maps from the table
 * and belongs before the first use of a timeline's count or boundary posts. Opening may replace
 * the whole file with the packaged seed, and if it fails the object stays usable but empty.
 */
#include "browser/microblog/DataCache.h"

#include <filesystem>

#include "browser/shell/LMHelper.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"

#include <sqlite3.h>

namespace microblog {

namespace {

// The function-local static is built on first use, and C++ makes that initialisation thread-safe,
// which matters because both callers and queued jobs log.
const platform::log::Logger& logger() {
    static const platform::log::Logger instance("microblog.cache");
    return instance;
}

// The same file name is used for the packaged list and for the copy in the hidden cache folder;
// openDatabase compares the two.
constexpr const char* kChannelList = "startview_reader_channels.plist";
constexpr const char* kSeedFolder = "ReaderLibraryResources.bundle/database";

// Names 21 columns for 21 placeholders. The bind calls in appendWeiboInternal follow this order,
// so a column added here needs its bind at the same place. The order differs from the one
// postFromRow reads, which is the table's own: link_title is 11th here but at position 18 there.
const char* kInsertHome =
    "insert into timeline (weibo_id, username, user_icon, text, created_date, SinaWeiBoMessageType, "
    "thumbnail_pic_url, middle_pic_url, large_pic_url, link_url, link_title,  t_weibo_id, t_username, "
    "t_user_icon, t_text, t_created_date, t_thumbnail_pic_url, t_middle_pic_url, t_large_pic_url,t_link_url, "
    "isFavorited) values( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Also 21 columns, but without the message type in sixth place and with uid and screen_name at the
// end instead of isFavorited.
const char* kInsertUser =
    "insert into usertimeline (weibo_id, username, user_icon, text, created_date, thumbnail_pic_url, "
    "middle_pic_url, large_pic_url, link_url, link_title,  t_weibo_id, t_username, t_user_icon, t_text, "
    "t_created_date, t_thumbnail_pic_url, t_middle_pic_url, t_large_pic_url,t_link_url, uid, screen_name) "
    "values( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// A null user id means the home timeline, so null and "0" share one map entry and one table.
std::string normalised(const OptionalText& uid) { return uid ? *uid : std::string("0"); }
bool isHome(const std::string& uid) { return uid == "0"; }

// Gives 0 for an unreadable list, a missing key or a value that is not a number. A device without
// a channel list therefore counts as older than any package with a positive version.
int versionIn(const std::string& path, const char* key) {
    std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(path);
    if (!list || !(*list)[key].isNumber()) return 0;
    return static_cast<std::int32_t>((*list)[key].integerValue());
}

// Positions 0 to 8 (or 9 to 17) of a row: id, author, avatar, text, date, three pictures, link.
std::shared_ptr<WeiboMessage> postFromColumns(const platform::SQLiteStatement& row, int first) {
    auto message = std::make_shared<WeiboMessage>();
    message->weibo_id = row.columnText(first);
    // The profile hangs on the name: without one no profile is made and a stored avatar is not
    // read.
    if (auto name = row.columnText(first + 1)) {
        auto profile = std::make_shared<WeiboUserProfile>();
        profile->name = name;
        profile->profile_image_url = row.columnText(first + 2);
        message->profile = profile;
    }
    // A setter is called only for a column that holds a value, so a null column leaves the new
    // message's default in place.
    if (auto text = row.columnText(first + 3)) message->setText(text);
    message->created_date = row.columnText(first + 4);
    if (auto url = row.columnText(first + 5)) message->setThumbnail_pic(url);
    if (auto url = row.columnText(first + 6)) message->setMiddle_pic(url);
    if (auto url = row.columnText(first + 7)) message->setLarge_pic(url);
    if (auto link = row.columnText(first + 8)) message->link_url = link;
    return message;
}

std::shared_ptr<WeiboMessage> postFromRow(const platform::SQLiteStatement& row, bool homeMapping) {
    auto message = postFromColumns(row, 0);
    // The id of the repeated post decides whether there is one; if column 9 is null, columns 10 to
    // 17 are ignored.
    if (!row.columnIsNull(9)) message->setRetweet(postFromColumns(row, 9));
    message->link_title = row.columnText(18);
    // Columns 19 and 20 mean different things in the two tables: type and favourite mark in the
    // home table, user id and screen name in the other. Positions come from "select *", so the
    // seed's column order must match them.
    if (homeMapping) {
        message->SinaWeiBoMessageType = static_cast<std::int32_t>(row.columnInt64(19));
        message->isFavorited = row.columnInt64(20) != 0;
    } else {
        message->uid = row.columnText(19);
        message->screenName = row.columnText(20);
    }
    return message;
}

// A post without a profile gives an absent name, as authorIcon does for the avatar, so the insert
// can bind either without a check of its own.
OptionalText authorName(const WeiboMessage& m) { return m.profile ? m.profile->name : std::nullopt; }
OptionalText authorIcon(const WeiboMessage& m) { return m.profile ? m.profile->profile_image_url : std::nullopt; }

}  // namespace

// The cache is created through make_shared because queueCommand calls shared_from_this, which
// needs an owning shared_ptr.
std::shared_ptr<DataCache> DataCache::sharedCacheManager() {
    return platform::Singletons::get<DataCache>([] {
        auto helper = browser::LMHelper::sharedInstance();
        return std::make_shared<DataCache>(helper->documentPath(),
                                           (std::filesystem::path(helper->hiddenCachePath()) / kChannelList).string());
    });
}

DataCache::DataCache(const std::string& documentsPath, const std::string& channelListPath)
    : _databasePath((std::filesystem::path(documentsPath) / "reader.sqlite").string()) {
    _operationQueue = platform::OperationQueue::create();
    // One job at a time keeps the order of the calls: a page read queued after an append runs when
    // that append has finished.
    _operationQueue->setMaxConcurrentOperationCount(1);
    // The result is not checked here; after a failure _database stays null, and the methods that
    // use it test for that.
    openDatabase(channelListPath);
}

// Queued jobs hold the cache, so none is pending here; the last one may be ending on the queue's thread.
DataCache::~DataCache() = default;

// Chooses between keeping the file and starting again from the seed. A user channel version of 3
// against a packaged 4 replaces the file, cached posts included; equal versions keep it. The
// channel list is only read here, so the replacement stops once that list carries versions no
// lower than the package's.
bool DataCache::openDatabase(const std::string& channelListPath) {
    auto bundle = platform::Bundle::mainBundle();
    const std::string bundleList = bundle->pathForResource(kChannelList, "");
    const int bundleReader = versionIn(bundleList, "readerVersion");
    const int documentReader = versionIn(channelListPath, "readerVersion");
    const int bundleChannel = versionIn(bundleList, "version");
    const int userChannel = versionIn(channelListPath, "version");

    platform::FileManager files;
    const bool missing = !files.fileExistsAtPath(_databasePath);
    if (missing || documentReader < bundleReader || userChannel < bundleChannel) {
        // Leaving here keeps _database null, so an outdated file that cannot be removed is not
        // opened either.
        if (!missing && !files.removeItemAtPath(_databasePath)) {
            logger().error("Failed to remove data at {}", _databasePath);
            return false;
        }
        // The seed is a prepared database file when the package has one, else built from its SQL text.
        const std::string seedFile = bundle->pathForResource("reader.sqlite", "", kSeedFolder);
        if (!seedFile.empty()) {
            platform::FileError error;
            if (!files.copyItemAtPath(seedFile, _databasePath, &error)) {
                logger().error("Failed to copy data with error message '{}'.", error.message);
                return false;
            }
        } else {
            const std::string seedSQL = bundle->pathForResource("reader.sql", "", kSeedFolder);
            std::optional<platform::Data> sql = platform::FileManager::contentsAtPath(seedSQL);
            std::string error;
            // When the SQL text cannot be read no file is created, and the message logged below
            // has an empty reason.
            auto seed = sql ? platform::SQLiteDatabase::open(_databasePath, true, &error) : nullptr;
            if (!seed || !seed->execute(sql->toString())) {
                logger().error("Failed to build the timeline cache from '{}': {}", seedSQL,
                               seed ? seed->errorMessage() : error);
                // The connection is closed before its file is removed. A half-built file left
                // behind would count as present at the next start and, with matching versions,
                // would be opened as it is.
                seed.reset();
                files.removeItemAtPath(_databasePath);
                return false;
            }
        }
    }
    std::string error;
    // Reached with a kept file as well as a new one. A connection used for seeding has already
    // gone out of scope, so this is the only one open.
    _database = platform::SQLiteDatabase::open(_databasePath, false, &error);
    if (!_database) logger().error("Failed to open database {}: {}", _databasePath, error);
    return _database != nullptr;
}

// Jobs capture a bare this, which stays valid only because this wrapper holds a shared_ptr next to
// them; putting a job on the queue directly would lose that.
void DataCache::queueCommand(std::function<void()> job) {
    // The job holds the cache so that a reset singleton stays alive until its queued work is done.
    auto self = shared_from_this();
    _operationQueue->addOperationWithBlock([self, job = std::move(job)] { job(); });
}

// A page read ends by handing its announcement to the main run loop, so the notification may still
// be outstanding when this returns.
void DataCache::waitUntilJobsFinished() { _operationQueue->waitUntilAllOperationsAreFinished(); }

// Fetches the row with the highest or lowest rowid: for a user whose rows are 4, 7 and 9, last
// gives 9 and otherwise 4. In an empty timeline max and min are null, no rowid equals null, and
// the result is a null pointer.
std::shared_ptr<WeiboMessage> DataCache::boundaryRow(const std::string& uid, bool last) {
    if (!_database) return nullptr;
    // A function name cannot be a bound parameter, so it is joined into the text; it is one of two
    // literals, while the user id is bound.
    const char* extreme = last ? "max" : "min";
    std::optional<platform::SQLiteStatement> statement =
        isHome(uid) ? _database->prepare(std::string("select * from timeline where rowid = (select ") + extreme +
                                         "(rowid) from timeline)")
                    : _database->prepare(std::string("select * from usertimeline where rowid = (select ") +
                                         extreme + "(rowid) from usertimeline where uid = ?)");
    if (!statement) {
        logger().error("Failed to read the cached timeline: {}", _database->errorMessage());
        return nullptr;
    }
    if (!isHome(uid)) statement->bindText(1, uid);
    if (statement->step() != SQLITE_ROW) return nullptr;
    return postFromRow(*statement, true);
}

// A closed database or a failed query gives 0, the same as an empty timeline.
std::int64_t DataCache::countRows(const std::string& uid) {
    if (!_database) return 0;
    std::optional<platform::SQLiteStatement> statement =
        isHome(uid) ? _database->prepare("select count(*) from timeline")
                    : _database->prepare("select count(*) from usertimeline where uid = ?");
    if (!statement) {
        logger().error("Failed to count the cached timeline: {}", _database->errorMessage());
        return 0;
    }
    if (!isHome(uid)) statement->bindText(1, uid);
    return statement->step() == SQLITE_ROW ? statement->columnInt64(0) : 0;
}

// Reads the table on the calling thread, so appends still in the queue are missing from the count.
// The count is replaced every time, but a boundary post only when a row is found.
void DataCache::weiboMessageCacheSetupWithUID(const OptionalText& uidText) {
    const std::string uid = normalised(uidText);
    _countInDBMap[uid] = countRows(uid);
    if (auto last = boundaryRow(uid, true)) _lastWeiboMap[uid] = last;
    if (auto first = boundaryRow(uid, false)) _firstWeiboMap[uid] = first;
}

// Starts at the oldest row and turns a failed read into an empty list; use selectWeiBoWithUid
// where the difference matters.
WeiboMessageList DataCache::weiboMessagesWithUid(const OptionalText& uid, int count) {
    return selectWeiBoWithUid(uid, 0, count).value_or(WeiboMessageList());
}

// An empty list means there are no rows in the range, nullopt a refused argument or a failed read.
// The offset counts rows in rowid order: begin 20 with count 10 gives the 21st to the 30th post.
std::optional<WeiboMessageList> DataCache::selectWeiBoWithUid(const OptionalText& uidText, int begin, int count) {
    if (!_database || begin < 0 || count <= 0) return std::nullopt;
    const std::string uid = normalised(uidText);
    std::optional<platform::SQLiteStatement> statement =
        isHome(uid) ? _database->prepare("select * from timeline order by rowid limit ? offset ?")
                    : _database->prepare("select * from usertimeline where uid = ? order by rowid limit ? offset ?");
    if (!statement) {
        logger().error("Failed to read the cached timeline: {}", _database->errorMessage());
        return std::nullopt;
    }
    // The user query has the id in front, which moves the other two: count and begin are
    // parameters 1 and 2 for home, but 2 and 3 for a user.
    int index = 1;
    if (!isHome(uid)) statement->bindText(index++, uid);
    statement->bindInt64(index++, count);
    statement->bindInt64(index, begin);
    WeiboMessageList messages;
    int rc;
    while ((rc = statement->step()) == SQLITE_ROW) messages.push_back(postFromRow(*statement, isHome(uid)));
    // The loop also ends on an error, and then the rows already collected are dropped so that a
    // partial page is not taken for a full one.
    if (rc != SQLITE_DONE) {
        logger().error("Failed to read the cached timeline: {}", _database->errorMessage());
        return std::nullopt;
    }
    return messages;
}

// Answers from the map without touching the database, so it gives null until a setup or an append
// has filled the entry.
std::shared_ptr<WeiboMessage> DataCache::lastWeiboForUID(const OptionalText& uid) const {
    auto found = _lastWeiboMap.find(normalised(uid));
    return found == _lastWeiboMap.end() ? nullptr : found->second;
}

std::shared_ptr<WeiboMessage> DataCache::firstWeiboForUID(const OptionalText& uid) const {
    auto found = _firstWeiboMap.find(normalised(uid));
    return found == _firstWeiboMap.end() ? nullptr : found->second;
}

// A timeline that was neither set up nor appended to counts as 0, whatever the table holds.
std::int64_t DataCache::numberOfweiboMessages(int, const OptionalText& uid) const {
    auto found = _countInDBMap.find(normalised(uid));
    return found == _countInDBMap.end() ? 0 : found->second;
}

// Asks the table and not the map, so it works without a setup but does not see appends that are
// still queued.
OptionalText DataCache::firstMyWeiboId() {
    if (!_database) return std::nullopt;
    auto statement =
        _database->prepare("select weibo_id from timeline where rowid = (select min(rowid) from timeline)");
    if (!statement || statement->step() != SQLITE_ROW) return std::nullopt;
    return statement->columnText(0);
}

// True means the posts were queued, not that they were stored; a row that fails later is only
// logged.
bool DataCache::appendWeibo(int, const WeiboMessageList& messages, int type, const OptionalText& uidText,
                            const OptionalText&) {
    if (messages.empty()) {
        logger().error("appendWeibo: no posts to append");
        return false;
    }
    const std::string uid = normalised(uidText);
    // The list is copied into the job but the posts are shared, so their contents should stay
    // unchanged until the job has run.
    queueCommand([this, messages, type, uid] { appendWeiboInternal(messages, type, uid); });
    // Setting the type after queueing does not disturb the job, which binds the home constant
    // itself and does not read this field.
    messages.back()->SinaWeiBoMessageType = type;
    messages.front()->SinaWeiBoMessageType = type;
    _lastWeiboMap[uid] = messages.back();
    _firstWeiboMap[uid] = messages.front();
    // A known count of 20 becomes 25 at once for five posts. Without an earlier setup the entry
    // starts from 0 and counts only what was appended.
    _countInDBMap[uid] += static_cast<std::int64_t>(messages.size());
    return true;
}

void DataCache::appendWeiboInternal(const WeiboMessageList& messages, int type, const std::string& uid) {
    if (!_database || (type != WeiboMessage::kHomeTimeline && type != WeiboMessage::kUserTimeline)) return;
    // The type picks the table here, whereas reads and clears pick it by user id. Home posts
    // therefore have to be appended under "0" or null, and user posts under another id, to be
    // found again.
    const bool home = type == WeiboMessage::kHomeTimeline;
    const char* insert = home ? kInsertHome : kInsertUser;
    // Each post is its own statement and its own write: a row that fails takes no other row with it.
    for (const auto& message : messages) {
        logger().debug("{}", insert);
        std::optional<platform::SQLiteStatement> statement = _database->prepare(insert);
        if (!statement) {
            logger().error("error insert tables: {}", _database->errorMessage());
            return;
        }
        const WeiboMessage& m = *message;
        // A borrowed pointer, null when the post repeats nothing; the message in the list keeps
        // its target alive.
        const WeiboMessage* r = m.retweet().get();
        // SQLite numbers parameters from 1. The counter absorbs the extra home column: the
        // thumbnail is parameter 7 for home and 6 for a user, and both end at 21.
        int i = 1;
        statement->bindText(i++, m.weibo_id);
        statement->bindText(i++, authorName(m));
        statement->bindText(i++, authorIcon(m));
        statement->bindText(i++, m.text());
        statement->bindText(i++, m.created_date);
        if (home) statement->bindInt64(i++, WeiboMessage::kHomeTimeline);
        statement->bindText(i++, m.thumbnail_pic());
        statement->bindText(i++, m.middle_pic());
        statement->bindText(i++, m.large_pic());
        statement->bindText(i++, m.link_url);
        statement->bindText(i++, m.link_title);
        // Without a repeated post these nine parameters are null, and the null id is what
        // postFromRow later takes as "no repost".
        statement->bindText(i++, r ? r->weibo_id : std::nullopt);
        statement->bindText(i++, r ? authorName(*r) : std::nullopt);
        statement->bindText(i++, r ? authorIcon(*r) : std::nullopt);
        statement->bindText(i++, r ? r->text() : std::nullopt);
        statement->bindText(i++, r ? r->created_date : std::nullopt);
        statement->bindText(i++, r ? r->thumbnail_pic() : std::nullopt);
        statement->bindText(i++, r ? r->middle_pic() : std::nullopt);
        statement->bindText(i++, r ? r->large_pic() : std::nullopt);
        statement->bindText(i++, r ? r->link_url : std::nullopt);
        if (home) {
            // An unmarked post is stored as null, while updateWeiBoFavoritedStatus writes 0, so
            // SQL that looks for unmarked posts has to accept both.
            if (m.isFavorited) {
                statement->bindInt64(i++, 1);
            } else {
                statement->bindNull(i++);
            }
        } else {
            statement->bindText(i++, uid);
            statement->bindNull(i++);
        }
        if (statement->step() != SQLITE_DONE) {
            // A failed row (a full disk, a read-only file, a constraint) is reported and the next follows.
            logger().error("Error: failed to insert into the database with message '{}'.", _database->errorMessage());
        }
    }
}

// Pages count from 1. A zero page or count is refused with a log entry only, so no notification
// follows.
void DataCache::weiboMessages(int, unsigned page, unsigned count, const OptionalText& uidText) {
    if (page == 0 || count == 0) {
        logger().error("weiboMessages: page and count must be positive");
        return;
    }
    const std::string uid = normalised(uidText);
    // Keeps the request's own parameters so that an observer can match the announcement to its
    // request.
    platform::Value query = platform::Value::dictionary({
        {kJobParamMessageUID, uid},
        {kJobParamMessageQueryPage, static_cast<std::int64_t>(page)},
        {kJobParamMessageQueryCountPerPage, static_cast<std::int64_t>(count)},
    });
    queueCommand([this, page, count, uid, query] { weiboMessagesInternal(page, count, uid, query); });
}

void DataCache::weiboMessagesInternal(unsigned page, unsigned count, const std::string& uid,
                                      const platform::Value& query) {
    // Page 3 with 20 per page starts at offset 40. Widening before the multiplication matters:
    // page 3 with 2,000,000,000 per page gives 4,000,000,000, which is above the 32-bit limit
    // tested below, and the read is announced as failed instead of using a wrapped offset.
    const std::int64_t begin = static_cast<std::int64_t>(count) * (page - 1);
    std::optional<WeiboMessageList> messages;
    if (begin <= INT32_MAX && count <= INT32_MAX) {
        messages = selectWeiBoWithUid(uid, static_cast<int>(begin), static_cast<int>(count));
    }
    auto result = std::make_shared<DataCacheWeiboResult>();
    result->messages = std::move(messages);
    // The notification carries the cache as a raw pointer, so the posted block holds a shared_ptr
    // until the observers have been called.
    auto self = shared_from_this();
    platform::RunLoop::main().post([self, result, query] {
        platform::Value info = platform::Value::dictionary({{kDataCacheNotificationEventParam, kEventFinishLoadingWeibo}});
        // After a failed read the user info has the event alone, without count or query, so
        // observers must check the result's messages first.
        if (result->messages) {
            info.set(kDataCacheNotificationResultParam, static_cast<std::int64_t>(result->messages->size()));
            info.set(kDataCacheNotificationQueryReqParam, query);
        }
        platform::Notification notification;
        notification.name = DataCacheWeiboNotification;
        notification.sender = self.get();
        notification.object = result;
        // Has to name the same type that result was created with above.
        notification.objectType = std::type_index(typeid(DataCacheWeiboResult));
        notification.userInfo = info;
        platform::NotificationCenter::defaultCenter()->postNotification(notification);
    });
}

// Appends queued earlier are written first and then deleted; those queued afterwards survive. The
// maps are emptied at once, so a direct read may still return rows that the count no longer
// includes.
void DataCache::weibMessageClearCache(int, const OptionalText& uidText) {
    const std::string uid = normalised(uidText);
    queueCommand([this, uid] { weiboMessageClearCacheByUIDInternal(uid); });
    _firstWeiboMap.erase(uid);
    _lastWeiboMap.erase(uid);
    _countInDBMap[uid] = 0;
}

void DataCache::weiboMessageClearCacheByUIDInternal(const std::string& uid) {
    if (!_database) return;
    // Home clears its whole table, a user id only that user's rows.
    auto statement = isHome(uid) ? _database->prepare("delete from \"main\".\"timeline\"")
                                 : _database->prepare("delete from \"main\".\"usertimeline\" where uid = ?");
    if (!statement) {
        logger().error("Failed to clear the cached timeline: {}", _database->errorMessage());
        return;
    }
    if (!isHome(uid)) statement->bindText(1, uid);
    // Finding nothing to delete also ends in SQLITE_DONE and is not an error.
    if (statement->step() != SQLITE_DONE) {
        logger().error("Failed to clear the cached timeline: {}", _database->errorMessage());
    }
}

void DataCache::updatedWeiBoFavorited(const std::string& weiboId, bool isFavorited) {
    queueCommand([this, weiboId, isFavorited] { updateWeiBoFavoritedStatus(weiboId, isFavorited); });
}

// Changes every home row with this post id and leaves the user table and the posts held in the
// maps as they are. An id that is not cached matches no row and passes silently.
void DataCache::updateWeiBoFavoritedStatus(const std::string& weiboId, bool isFavorited) {
    if (!_database) return;
    auto statement = _database->prepare("UPDATE timeline SET isFavorited = ? WHERE weibo_id = ?");
    if (!statement) {
        logger().error("Error updated tables: {}", _database->errorMessage());
        return;
    }
    statement->bindInt64(1, isFavorited ? 1 : 0);
    statement->bindText(2, weiboId);
    if (statement->step() != SQLITE_DONE) logger().error("Error updated tables: {}", _database->errorMessage());
}

// Runs one query for the categories and another for the rows of each: a category with two rows
// becomes one key holding an array of two dictionaries. It works on the calling thread, and
// nullopt stands for a failure as well as for an empty table.
std::optional<platform::Value> DataCache::loadColumns() {
    if (!_database) return std::nullopt;
    auto categories = _database->prepare("SELECT DISTINCT category FROM columns");
    if (!categories) {
        logger().error("Error: failed to prepare statement with message '{}'.", _database->errorMessage());
        return std::nullopt;
    }
    platform::Value result = platform::Value::dictionary();
    bool any = false;
    while (categories->step() == SQLITE_ROW) {
        OptionalText category = categories->columnText(0);
        if (!category) {
            logger().error("columns field cannot be null");
            // A null category cannot serve as a key, so it is logged and the remaining categories
            // are still read.
            continue;
        }
        auto rows = _database->prepare("SELECT * FROM columns WHERE category = ? ORDER BY name");
        if (!rows) {
            logger().error("Error: failed to prepare statement with message '{}'.", _database->errorMessage());
            // A failure here gives up the categories already gathered too, so the caller does not
            // get a partial result.
            return std::nullopt;
        }
        rows->bindText(1, category);
        platform::Value list = platform::Value::array();
        while (rows->step() == SQLITE_ROW) {
            platform::Value row = platform::Value::dictionary();
            // Values are read as text whatever their column type, and null becomes an empty
            // string, so each row has an entry for every column.
            for (int c = 0; c < rows->columnCount(); ++c) row.set(rows->columnName(c), rows->columnText(c).value_or(""));
            list.append(row);
        }
        result.set(*category, list);
        any = true;
    }
    if (!any) return std::nullopt;
    return result;
}

}  // namespace microblog

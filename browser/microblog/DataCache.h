#pragma once
// The reader's on-device store of microblog posts in "reader.sqlite": the home timeline (user id "0") and
// the timelines of single users. Appends, page reads, clears and the favourite mark run as jobs on a
// private serial queue; page reads are announced on the main thread with "DataCacheWeiboNotification".
// The first and last post and the count of each timeline are kept in maps on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/microblog/WeiboModels.h"
#include "platform/base/Value.h"

namespace platform {
class OperationQueue;
class SQLiteDatabase;
class SQLiteStatement;
}  // namespace platform

namespace microblog {

using WeiboMessageList = std::vector<std::shared_ptr<WeiboMessage>>;

inline constexpr const char* kJobParamMessageArray = "kJobParamMessageArray";
inline constexpr const char* kJobParamMessageType = "kJobParamMessageType";
inline constexpr const char* kJobParamMessageUID = "kJobParamMessageUID";
inline constexpr const char* kJobParamMessageScreenName = "kJobParamMessageScreenName";
inline constexpr const char* kJobParamMessageQueryPage = "kJobParamMessageQueryPage";
inline constexpr const char* kJobParamMessageQueryCountPerPage = "kJobParamMessageQueryCountPerPage";
inline constexpr const char* kEventFinishLoadingWeibo = "kEventFinishLoadingWeibo";
inline constexpr const char* DataCacheWeiboNotification = "DataCacheWeiboNotification";
inline constexpr const char* kDataCacheNotificationEventParam = "kDataCacheNotificationEventParam";
inline constexpr const char* kDataCacheNotificationResultParam = "kDataCacheNotificationResultParam";
inline constexpr const char* kDataCacheNotificationQueryReqParam = "kDataCacheNotificationQueryReqParam";

// The posted object of "DataCacheWeiboNotification" (its sender is the cache): the posts read, absent
// when the read failed. The user info holds the event, the query parameters and, when the read worked,
// the number of posts under kDataCacheNotificationResultParam.
struct DataCacheWeiboResult {
    std::optional<WeiboMessageList> messages;
};

class DataCache : public std::enable_shared_from_this<DataCache> {
public:
    static std::shared_ptr<DataCache> sharedCacheManager();
    // Opens (seeding when needed) "reader.sqlite" in `documentsPath`; the versions of the channel list
    // are read from `channelListPath` and from the package.
    DataCache(const std::string& documentsPath, const std::string& channelListPath);
    ~DataCache();

    // Whether the database is open; every operation of a cache that is not open does nothing.
    bool isOpen() const { return _database != nullptr; }
    const std::string& databasePath() const { return _databasePath; }

    void weiboMessageCacheSetupWithUID(const OptionalText& uid);
    WeiboMessageList weiboMessagesWithUid(const OptionalText& uid, int count);
    std::optional<WeiboMessageList> selectWeiBoWithUid(const OptionalText& uid, int begin, int count);
    std::shared_ptr<WeiboMessage> lastWeiboForUID(const OptionalText& uid) const;
    std::shared_ptr<WeiboMessage> lastMyWeibo() const { return lastWeiboForUID("0"); }
    std::shared_ptr<WeiboMessage> firstWeiboForUID(const OptionalText& uid) const;
    std::shared_ptr<WeiboMessage> firstMyWeibo() const { return firstWeiboForUID("0"); }
    std::int64_t numberOfweiboMessages(int ignored, const OptionalText& uid) const;
    OptionalText firstMyWeiboId();

    // A null or empty list is refused (logged, false).
    bool appendWeibo(int ignored, const WeiboMessageList& messages, int type, const OptionalText& uid,
                     const OptionalText& screenName);
    void weiboMessages(int ignored, unsigned page, unsigned count, const OptionalText& uid);
    void weiboMessages(int ignored, unsigned page, unsigned count) { weiboMessages(ignored, page, count, "0"); }
    void weibMessageClearCache(int ignored, const OptionalText& uid);
    void weibMessageClearCache(int ignored) { weibMessageClearCache(ignored, "0"); }
    void updatedWeiBoFavorited(const std::string& weiboId, bool isFavorited);
    // Category → rows (column name → text) of the `columns` table; nullopt when it holds none.
    std::optional<platform::Value> loadColumns();

    // Blocks until every queued job has run (the main run loop keeps turning meanwhile).
    void waitUntilJobsFinished();

private:
    void queueCommand(std::function<void()> job);
    void appendWeiboInternal(const WeiboMessageList& messages, int type, const std::string& uid);
    void weiboMessagesInternal(unsigned page, unsigned count, const std::string& uid,
                               const platform::Value& query);
    void weiboMessageClearCacheByUIDInternal(const std::string& uid);
    void updateWeiBoFavoritedStatus(const std::string& weiboId, bool isFavorited);
    std::shared_ptr<WeiboMessage> boundaryRow(const std::string& uid, bool last);
    std::int64_t countRows(const std::string& uid);
    bool openDatabase(const std::string& channelListPath);

    std::string _databasePath;
    std::unique_ptr<platform::SQLiteDatabase> _database;
    std::shared_ptr<platform::OperationQueue> _operationQueue;
    std::map<std::string, std::shared_ptr<WeiboMessage>> _lastWeiboMap;
    std::map<std::string, std::shared_ptr<WeiboMessage>> _firstWeiboMap;
    std::map<std::string, std::int64_t> _countInDBMap;
};

}  // namespace microblog

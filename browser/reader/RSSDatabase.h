#pragma once
// The article database "rssArticle.db" in the reader's cache folder: every server answer is stored so a
// channel can be shown without network, read flags survive restarts, and a map of read ids per channel
// serves the article provider. Statement work runs one operation at a time on the database's own queue;
// query answers arrive on that queue's worker thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/ModelRSSArticle.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLError.h"

namespace platform {
class OperationQueue;
class SQLiteDatabase;
}  // namespace platform

namespace browser {

class RSSDatabase;

class RSSDatabaseDelegate {
public:
    virtual ~RSSDatabaseDelegate() = default;
    // On the database's worker thread; the list may be empty.
    virtual void RSSDatabaseDidQueryData(RSSDatabase& database,
                                         const std::vector<std::shared_ptr<ModelRSSArticle>>& articles) = 0;
    // Declared for failures; the database never sends it.
    virtual void RSSDatabaseDidFailWithError(RSSDatabase& database, const platform::Error& error) = 0;
};

class RSSDatabase : public std::enable_shared_from_this<RSSDatabase> {
public:
    using ReadStatusMap = std::map<std::string, std::vector<std::int64_t>>;

    static std::string getRssDBFile();
    // The process-wide database, opened on first use at getRssDBFile().
    static std::shared_ptr<RSSDatabase> sharedInstance();
    // A database at a path of the caller's (the shared one and benchmarks).
    static std::shared_ptr<RSSDatabase> open(const std::string& path);
    ~RSSDatabase();

    // Queues a page query; the delegate is held until it has answered.
    void getArticles(const std::string& channel, int count, std::int64_t sinceId, std::int64_t maxId,
                     std::shared_ptr<RSSDatabaseDelegate> delegate);
    // Queues the storing of a server answer (a JSON object with "channel" and "entry").
    void serializeRssArticles(const platform::Value& answer);
    // Updates the map at once (caller's thread) and queues the row update.
    void saveArticleReadStatus(const std::shared_ptr<ModelRSSArticle>& article);
    // Drops queued work that has not started and queues the deletion of every row; the map stays.
    void cleanArticles();
    // Has no effect on queued work: callers stop late answers by dropping their own delegate.
    void cancel() {}
    const ReadStatusMap& readStatusDict() const { return _readStatusDict; }

    // Blocks until the queued work has run (tests, benchmarks and shutdown).
    void waitUntilIdle();

    struct Store;
    RSSDatabase(std::shared_ptr<Store> store, std::shared_ptr<platform::OperationQueue> queue);

private:
    std::shared_ptr<Store> _store;
    std::shared_ptr<platform::OperationQueue> _queue;
    ReadStatusMap _readStatusDict;
};

}  // namespace browser

#pragma once
// The video database "db_video.db": one table of download items. Every statement runs on a queue of one
// operation at a time and reports to the delegate on the main thread with a code: 0 inserted, 1 updated,
// 2 deleted, 4 loaded (at least one row), 5 failed or loaded nothing.
#include <memory>
#include <string>
#include <vector>

namespace platform {
class OperationQueue;
class SQLiteDatabase;
}  // namespace platform

namespace browser {

class VDData;

enum WVDBOperation : int {
    WVDBInserted = 0,
    WVDBUpdated = 1,
    WVDBDeleted = 2,
    WVDBLoaded = 4,
    WVDBFailed = 5,
};

class LMWebVideoDownloadDataBaseDelegate {
public:
    virtual ~LMWebVideoDownloadDataBaseDelegate() = default;
    // `item` for inserts, updates and deletes; `items` for loads.
    virtual void WVDBOpeation(int code, const std::shared_ptr<VDData>& item,
                              const std::vector<std::shared_ptr<VDData>>& items) = 0;
};

class LMWebVideoDownloadDataBase : public std::enable_shared_from_this<LMWebVideoDownloadDataBase> {
public:
    static const std::string& createTableStatement();
    static constexpr const char* kInsertStatement =
        "INSERT INTO tb_video "
        "(progress,fileSize,type,downloadUrl,downloadIndex,displayName,totalFileSize,downloadFileSize,"
        "downloadStatus) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)";
    static constexpr const char* kUpdateStatement =
        "UPDATE tb_video SET "
        "progress=?1,fileSize=?2,type=?3,downloadUrl=?4,downloadIndex=?5,displayName=?6,totalFileSize =?7,"
        "downloadFileSize=?8,downloadStatus=?9 WHERE id = %d";

    // `folder` holds the database file; it is created with its table when missing.
    static std::shared_ptr<LMWebVideoDownloadDataBase> initWithDBPath(const std::string& folder);
    ~LMWebVideoDownloadDataBase();

    void insertOneVDItem(const std::shared_ptr<VDData>& item);
    void updateOneVDItem(const std::shared_ptr<VDData>& item);
    void deleteOneVDItem(const std::shared_ptr<VDData>& item);
    void load();

    const std::string& dbPath() const { return _dbPath; }
    void setDelegate(std::weak_ptr<LMWebVideoDownloadDataBaseDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    // Waits until every queued statement ran (tests and the last save before exit).
    void waitUntilAllOperationsAreFinished();

private:
    void initializeVideoDB();
    std::unique_ptr<platform::SQLiteDatabase> open() const;
    void notifyDelegate(int code, std::shared_ptr<VDData> item, std::vector<std::shared_ptr<VDData>> items);

    std::string _dbPath;
    std::shared_ptr<platform::OperationQueue> _dbQueue;
    std::weak_ptr<LMWebVideoDownloadDataBaseDelegate> _delegate;
};

}  // namespace browser

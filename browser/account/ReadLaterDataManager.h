#pragma once
// The device's copy of the read-later list: items in display order with an index by the MD5 of their URL,
// kept in "readitlater.plist" (each change starts a writer thread that writes the list under the list's
// lock, so the file always ends with the latest list), and the display type of the read-later screen.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/account/ReadLaterItemData.h"

namespace browser {

inline constexpr const char* KSBrowserReadLaterDataChangeNotification =
    "KSBrowserReadLaterDataChangeNotification";
inline constexpr const char* keyReadLaterCollectionType = "keyReadLaterCollectionType";
inline constexpr const char* kReadLaterFileName = "readitlater.plist";

class ReadLaterDataManager {
public:
    using Item = std::shared_ptr<ReadLaterItemData>;
    using List = std::vector<Item>;

    // Reads the display type from the user defaults; the file is read once its path is known.
    ReadLaterDataManager();
    ~ReadLaterDataManager();

    // The file's path; a new path reads that file (when it holds a list).
    void setFilePath(const std::string& path);
    const std::string& getReadLaterFilePath() const { return _filePath; }

    int collectionType() const { return _collectionType; }
    void setCollectionType(int type);

    Item itemWithUrl(const std::string& url) const;
    bool addOneItem(const Item& item);
    bool deleteOneItemByUrl(const std::string& url);
    bool setStatusOfItemByUrl(const std::string& url, int status);
    bool updateItemDataByUrl(const std::string& url, const ReadLaterItemData& item);
    void updateDataList(const List& list);
    // Empties the list in memory only.
    void cleanUpDataListInMemory();

    const List& dataList() const { return _dataList; }
    List getDataListNotRead() const;
    List getDataListRead() const;
    // Unread items, then read ones; other statuses are left out.
    List getDataListSeparatedByStatus() const;

    int dataListLimit() const { return _dataListLimit; }
    int dataListTotle() const { return _dataListTotle; }
    int dataListPage() const { return _dataListPage; }
    void setCounters(int limit, int total, int page) {
        _dataListLimit = limit;
        _dataListTotle = total;
        _dataListPage = page;
    }

    bool readLaterReadFromFile();
    // Starts a writer thread for the current list (an empty list is written as an empty array).
    bool readLaterWriteToFile();
    // Blocks until every started writer has ended (tests, and before the process ends).
    void waitUntilWritten();

    static std::string digestOf(const std::string& url);

private:
    Item copyForStore(const ReadLaterItemData& source) const;
    void changed();

    std::unordered_map<std::string, Item> _dataMap;
    List _dataList;
    int _dataListLimit = 0, _dataListTotle = 0, _dataListPage = 0;
    int _collectionType = 0;
    std::string _filePath;
    // The list's lock: held by every change of the list or of a listed item (on the main thread) and by a
    // writer while it reads the list and writes the file.
    std::mutex _listLock;
    // Writer threads started and not yet ended.
    struct Writers {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };
    std::shared_ptr<Writers> _writers = std::make_shared<Writers>();
};

}  // namespace browser

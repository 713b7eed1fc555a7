#pragma once
// The base of the media list models: the ordered records, and for the local media model four lists by
// kind (0 videos, 1 seeds, 2 audios, 3 play history). It adds and finds records, sorts them by name or by
// play date, removes them with their files and sums their sizes. The local media model and the download
// model register themselves so that each can hand the other what belongs there.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vexo/recordmanager/VXMediaRecord.h"

namespace vexo {

class VXRecordManagerModel {
public:
    using RecordPtr = std::shared_ptr<VXMediaRecord>;
    using RecordList = std::vector<RecordPtr>;
    enum ListType : int { kListVideos = 0, kListSeeds = 1, kListAudios = 2, kListHistory = 3 };

    explicit VXRecordManagerModel(bool isDownloadModel = false);
    virtual ~VXRecordManagerModel() = default;
    bool isDownloadModel() const { return _isDownloadModel; }

    // The shared local media model and download model, as they register themselves.
    static void registerFilesModel(std::weak_ptr<VXRecordManagerModel> model);
    static void registerDownloadModel(std::weak_ptr<VXRecordManagerModel> model);
    static std::shared_ptr<VXRecordManagerModel> filesModel();
    static std::shared_ptr<VXRecordManagerModel> downloadModel();

    int count() const;
    RecordPtr recordAtIndex(std::size_t index) const;
    RecordList allRecords() const;
    RecordList recordsArray() const { return allRecords(); }
    void setRecordsArray(RecordList records);

    // Nothing when the record or one with its full path is held; else to the front, saved, and (for the
    // local media model) to the front of its kind list and of history when it has been played.
    void addRecord(const RecordPtr& record);
    RecordPtr findRecordByName(const std::string& path) const;
    // Every record saves itself, in one transaction.
    bool save();
    // The list of the current type (the records for the download model); none for an unknown type.
    std::optional<RecordList> currentTypeRecords() const;
    RecordList allRecordsWithAscend(bool ascending);
    std::optional<RecordList> currentRecordsWithAscending(bool ascending);
    std::optional<RecordList> currentRecordsWithDateAscending(bool ascending);
    void assortTheType();
    virtual void addRecordToHistory(const RecordPtr& record);
    void removeRecordFromHistory(const RecordPtr& record);
    // Finds the held entry with the same full path and gives it the record's play date.
    bool isRecordInHistroy(const RecordPtr& record);
    virtual void removeRecord(const RecordPtr& record);
    virtual void removeAllRecords();
    std::int64_t getAllFileSize() const;

    int currentListType() const { return _currentListType; }
    void setCurrentListType(int type) { _currentListType = type; }
    int lastListType() const { return _lastListType; }
    void setLastListType(int type) { _lastListType = type; }
    RecordList listOfType(int type) const;

protected:
    RecordList* mutableListOfType(int type);
    static void removeFrom(RecordList& list, const RecordPtr& record);

    mutable std::recursive_mutex _mutex;
    RecordList _records;
    RecordList _videos, _seeds, _audios, _history;
    int _currentListType = 0;
    int _lastListType = 0;

private:
    std::optional<RecordList> sortCurrent(bool ascending, bool byDate);
    bool _isDownloadModel;
};

}  // namespace vexo

/*
 * Keeps a list of records and, for a model that is not the download model, further lists by kind
 * and a play history that share the same record objects. Records enter through addRecord, or
 * through setRecordsArray followed by assortTheType, which fills the other lists. The files model
 * and the download model find each other through two weak global pointers: played downloads go
 * into the files model's history, and deleting a file also drops its download record. List access
 * runs under a recursive mutex, since locked methods call one another, while the global pointers
 * have their own.
 */
#include "vexo/recordmanager/VXRecordManagerModel.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringFile.h"

namespace vexo {

namespace {

const platform::log::Logger kLog("vexo.records");

// Weak pointers keep the registry from extending a model's life; once a model is gone, its lookup
// gives null.
std::mutex g_modelsMutex;
std::weak_ptr<VXRecordManagerModel> g_filesModel;
std::weak_ptr<VXRecordManagerModel> g_downloadModel;

bool contains(const VXRecordManagerModel::RecordList& list, const VXRecordManagerModel::RecordPtr& record) {
    return std::find(list.begin(), list.end(), record) != list.end();
}

}  // namespace

VXRecordManagerModel::VXRecordManagerModel(bool isDownloadModel) : _isDownloadModel(isDownloadModel) {}

void VXRecordManagerModel::registerFilesModel(std::weak_ptr<VXRecordManagerModel> model) {
    std::lock_guard<std::mutex> guard(g_modelsMutex);
    g_filesModel = std::move(model);
}

void VXRecordManagerModel::registerDownloadModel(std::weak_ptr<VXRecordManagerModel> model) {
    std::lock_guard<std::mutex> guard(g_modelsMutex);
    g_downloadModel = std::move(model);
}

std::shared_ptr<VXRecordManagerModel> VXRecordManagerModel::filesModel() {
    std::lock_guard<std::mutex> guard(g_modelsMutex);
    return g_filesModel.lock();
}

std::shared_ptr<VXRecordManagerModel> VXRecordManagerModel::downloadModel() {
    std::lock_guard<std::mutex> guard(g_modelsMutex);
    return g_downloadModel.lock();
}

int VXRecordManagerModel::count() const {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    return static_cast<int>(_records.size());
}

VXRecordManagerModel::RecordPtr VXRecordManagerModel::recordAtIndex(std::size_t index) const {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    return index < _records.size() ? _records[index] : nullptr;
}

// The copy is a snapshot: later additions and removals do not show in it, but its pointers lead to
// the same records.
VXRecordManagerModel::RecordList VXRecordManagerModel::allRecords() const {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    return _records;
}

// Only the main list is replaced; the kind lists and the history stay as they were until
// assortTheType runs.
void VXRecordManagerModel::setRecordsArray(RecordList records) {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    _records = std::move(records);
}

VXRecordManagerModel::RecordList VXRecordManagerModel::listOfType(int type) const {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    switch (type) {
        case kListVideos:
            return _videos;
        case kListSeeds:
            return _seeds;
        case kListAudios:
            return _audios;
        case kListHistory:
            return _history;
        default:
            return {};
    }
}

// Takes no lock and hands out a pointer into the model, so the caller must hold _mutex for as long
// as it uses the result. An unknown type gives null.
VXRecordManagerModel::RecordList* VXRecordManagerModel::mutableListOfType(int type) {
    switch (type) {
        case kListVideos:
            return &_videos;
        case kListSeeds:
            return &_seeds;
        case kListAudios:
            return &_audios;
        case kListHistory:
            return &_history;
        default:
            return nullptr;
    }
}

// Matches by object, not by path, and removes every occurrence; a record that is not in the list
// changes nothing.
void VXRecordManagerModel::removeFrom(RecordList& list, const RecordPtr& record) {
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

void VXRecordManagerModel::addRecord(const RecordPtr& record) {
    if (!record) return;
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    // A record is refused if the same object or another with the same path is present. A record
    // without a path matches no path, not even the empty one, so only the object test can refuse
    // it.
    if (contains(_records, record) || findRecordByName(record->fullPath().value_or(""))) return;
    _records.insert(_records.begin(), record);
    record->save();
    // A download model keeps just the main list; its kind lists and history are not filled here.
    if (_isDownloadModel) return;
    const std::string path = record->fullPath().value_or("");
    // Whatever is neither video nor audio goes to _seeds. New records go to the front of each
    // list, so the latest comes first until a sort.
    RecordList& kind = StringMovie::isVideoFile(path)   ? _videos
                       : StringMovie::isAudioFile(path) ? _audios
                                                        : _seeds;
    kind.insert(kind.begin(), record);
    if (record->lastPlayDate()) _history.insert(_history.begin(), record);
}

VXRecordManagerModel::RecordPtr VXRecordManagerModel::findRecordByName(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    for (const auto& record : _records)
        if (record->fullPath() == path) return record;
    return nullptr;
}

bool VXRecordManagerModel::save() {
    // Working on a snapshot keeps the model unlocked while the database is busy.
    const RecordList records = allRecords();
    bool ok = true;
    const bool committed = platform::PersistentStore::defaultStore()->transaction([&] {
        // record->save() stands before ok, so a failure does not stop later records from being
        // saved; the other way round, the short circuit would skip them.
        for (const auto& record : records) ok = record->save() && ok;
    });
    return ok && committed;
}

std::optional<VXRecordManagerModel::RecordList> VXRecordManagerModel::currentTypeRecords() const {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    if (_isDownloadModel) return _records;
    // A type outside the range gives no list at all, which callers can tell from a list that is
    // empty.
    if (_currentListType < kListVideos || _currentListType > kListHistory) return std::nullopt;
    return listOfType(_currentListType);
}

VXRecordManagerModel::RecordList VXRecordManagerModel::allRecordsWithAscend(bool ascending) {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    // This reorders the model's own list, so later index lookups follow the new order. Descending
    // swaps the operands instead of negating the test, which keeps the ordering strict and leaves
    // records with equal keys in their earlier order.
    std::stable_sort(_records.begin(), _records.end(), [ascending](const RecordPtr& a, const RecordPtr& b) {
        return ascending ? a->firstPinYin() < b->firstPinYin() : b->firstPinYin() < a->firstPinYin();
    });
    return _records;
}

std::optional<VXRecordManagerModel::RecordList> VXRecordManagerModel::sortCurrent(bool ascending,
                                                                                  bool byDate) {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    RecordList* list = _isDownloadModel ? &_records : mutableListOfType(_currentListType);
    if (!list) return std::nullopt;
    // Dates are compared as text. A record never played has an empty key, so it comes first in
    // ascending order and last in descending.
    auto key = [byDate](const RecordPtr& r) { return byDate ? r->lastPlayDateString() : r->firstPinYin(); };
    std::stable_sort(list->begin(), list->end(), [&](const RecordPtr& a, const RecordPtr& b) {
        return ascending ? key(a) < key(b) : key(b) < key(a);
    });
    return *list;
}

std::optional<VXRecordManagerModel::RecordList> VXRecordManagerModel::currentRecordsWithAscending(
    bool ascending) {
    return sortCurrent(ascending, false);
}

std::optional<VXRecordManagerModel::RecordList> VXRecordManagerModel::currentRecordsWithDateAscending(
    bool ascending) {
    return sortCurrent(ascending, true);
}

void VXRecordManagerModel::assortTheType() {
    const RecordList records = allRecords();
    if (_isDownloadModel) {
        // Played downloads are handed over without holding this model's lock, so the two models'
        // locks are not nested. Without a registered files model nothing happens.
        if (auto files = filesModel())
            for (const auto& record : records)
                if (record->lastPlayDate()) files->addRecordToHistory(record);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    // Records are appended and nothing is cleared first, so the lists must be empty beforehand; a
    // second run would enter the records again. The order of the main list carries over.
    for (const auto& record : records) {
        const std::string path = record->fullPath().value_or("");
        if (StringMovie::isVideoFile(path))
            _videos.push_back(record);
        else if (StringMovie::isAudioFile(path))
            _audios.push_back(record);
        else if (StringMovie::isSeedFile(path))
            _seeds.push_back(record);
        if (record->lastPlayDate()) _history.push_back(record);
    }
}

void VXRecordManagerModel::addRecordToHistory(const RecordPtr& record) {
    if (!record) return;
    if (_isDownloadModel) {
        if (auto files = filesModel()) files->addRecordToHistory(record);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    // The check does more than look: when the path is already listed, that entry takes over the
    // new play date and no second one is added.
    if (!isRecordInHistroy(record)) _history.push_back(record);
}

// Entries are matched by path because the two models can hold different objects for one file. The
// date is changed in memory only; nothing is saved here.
bool VXRecordManagerModel::isRecordInHistroy(const RecordPtr& record) {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    for (const auto& entry : _history) {
        if (entry->fullPath() == record->fullPath()) {
            entry->setLastPlayDate(record->lastPlayDate());
            return true;
        }
    }
    return false;
}

void VXRecordManagerModel::removeRecordFromHistory(const RecordPtr& record) {
    if (_isDownloadModel) return;
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    removeFrom(_history, record);
}

void VXRecordManagerModel::removeRecord(const RecordPtr& record) {
    if (!record) return;
    // The list on show decides what removal means. From the history only the play date is
    // forgotten and saved, while the file and the record stay. From any other list the file, the
    // stored row and the list entries go.
    const int kind = _currentListType;
    const bool deleting = kind != kListHistory;
    const auto path = record->fullPath();
    if (deleting && path) {
        if (FileManagerCategory::fileExistsInPath(*path)) StringFile::removeFile(*path);
        // The test against this ends the chain: the download model's own removeRecord finds itself
        // and goes no further. It runs before _mutex is taken here, so this call does not hold its
        // own lock while using the other model's.
        if (auto downloads = downloadModel(); downloads && downloads.get() != this)
            if (auto task = downloads->findRecordByName(*path)) downloads->removeRecord(task);
    }
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    if (kind == kListHistory) {
        removeFrom(_history, record);
        record->setLastPlayDate(std::nullopt);
        record->save();
    } else if (RecordList* list = mutableListOfType(kind)) {
        removeFrom(*list, record);
    }
    // In the history case the date has just been cleared, so this acts only on a played record
    // removed from another list.
    if (record->lastPlayDate()) removeFrom(_history, record);
    if (deleting) {
        record->deleteObject();
        removeFrom(_records, record);
    }
}

// History entries that are not in _records, such as ones handed over by the download model, are
// only dropped from the list; their files and rows are not touched.
void VXRecordManagerModel::removeAllRecords() {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    for (const auto& record : _records) {
        if (const auto path = record->fullPath()) StringFile::removeFile(*path);
        record->deleteObject();
    }
    _records.clear();
    _videos.clear();
    _seeds.clear();
    _audios.clear();
    _history.clear();
}

// Adds up the recorded lengths without looking at the disk, so a record whose length was never set
// counts as 0.
std::int64_t VXRecordManagerModel::getAllFileSize() const {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    std::int64_t total = 0;
    long index = 0;
    for (const auto& record : _records) {
        total += record->fileLen();
        kLog.debug("totalSize:{}, {}", total, index++);
    }
    return total;
}

}  // namespace vexo

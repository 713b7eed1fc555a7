/*
 * Keeps the stored records in step with the files on disk. The shared model starts a loader thread
 * that fills _records from the database; later scans copy that list under _mutex, compare paths
 * without the lock, and then add and remove records inside one store transaction. The _loaded flag
 * tells other threads when the first load is through.
 */
#include "vexo/files/VXFilesManagerModel.h"

#include <string_view>
#include <unordered_map>

#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/Singletons.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringFile.h"

namespace vexo {

std::shared_ptr<VXFilesManagerModel> VXFilesManagerModel::sharedVXFilesManagerModel() {
    // The database must be ready first, because creating the model starts the thread that reads
    // from it.
    VXRecord::ensureComponentDatabase();
    auto model = platform::Singletons::get<VXFilesManagerModel>();
    static std::mutex registering;
    // Comparing and registering happen under one lock, so two threads arriving together cannot
    // both find the model unregistered.
    std::lock_guard<std::mutex> guard(registering);
    if (filesModel() != model) registerFilesModel(model);
    return model;
}

bool VXFilesManagerModel::filemanagerModelInit() { return sharedVXFilesManagerModel()->isLoaded(); }

VXFilesManagerModel::VXFilesManagerModel() : VXRecordManagerModel(false) {
    _loader = std::thread([this] { initRecords(); });
}

VXFilesManagerModel::~VXFilesManagerModel() {
    // The loader works on this object's members, and destroying a std::thread that is still
    // joinable ends the process, so the destructor waits for it.
    if (_loader.joinable()) _loader.join();
}

void VXFilesManagerModel::initRecords() {
    RecordList records;
    for (auto& record : platform::PersistentObject::allObjects<VXVideoRecord>()) records.push_back(record);
    {
        std::lock_guard<std::recursive_mutex> guard(_mutex);
        _records = std::move(records);
    }
    assortTheType();
    platform::PersistentObject::clearCache<VXVideoRecord>();
    // Set last, so isLoaded() answers true only once the list is in place and assorted.
    _loaded.store(true);
}

bool VXFilesManagerModel::synLocalFiles() {
    return updateWithLocalFiles(FileManagerCategory::searchFilesAtDocumentWithExtension(std::nullopt, true));
}

bool VXFilesManagerModel::updateWithLocalFiles(const std::vector<std::string>& paths) {
    bool changed = false;
    // Paths compare through sets: a scan of many files stays linear.
    RecordList records;
    // The keys of the map below are views into these strings, so the vector must not change while
    // the map is in use.
    std::vector<std::string> recordPaths;
    {
        std::lock_guard<std::recursive_mutex> guard(_mutex);
        records = _records;
    }
    recordPaths.reserve(records.size());
    for (const auto& record : records) recordPaths.push_back(record->fullPath().value_or(""));
    // Each record's path, and whether the scan listed it.
    std::unordered_map<std::string_view, std::size_t> known;
    known.reserve(records.size() * 2);
    for (std::size_t i = 0; i < records.size(); ++i) known.emplace(recordPaths[i], i);
    std::vector<bool> listed(records.size(), false);
    std::vector<const std::string*> fresh;
    for (const std::string& path : paths) {
        const auto found = known.find(path);
        if (found != known.end())
            listed[found->second] = true;
        else
            fresh.push_back(&path);
    }
    // A record whose file the scan did not list, and that is gone, leaves every list and the database.
    std::vector<RecordPtr> gone;
    // Being absent from the scan is not enough: the file must also be missing on disk, so a
    // partial list of paths does not delete records of existing files.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!listed[i] && !FileManagerCategory::fileExistsInPath(recordPaths[i])) gone.push_back(records[i]);
    if (fresh.empty() && gone.empty()) return false;
    // New records are written in one transaction rather than one each.
    platform::PersistentStore::defaultStore()->transaction([&] {
        for (const std::string* each : fresh) {
            const std::string& path = *each;
            // A path listed twice in the scan is in fresh twice; the first pass enters it in
            // known, and the second is skipped here.
            if (known.count(path)) continue;
            if (!StringMovie::isVideoFile(path) && !StringMovie::isAudioFile(path) &&
                !StringMovie::isSeedFile(path))
                continue;
            const std::size_t slash = path.find_last_of('/');
            auto record = VXVideoRecord::fileRecordWithFileName(
                slash == std::string::npos ? path : path.substr(slash + 1), path);
            if (StringMovie::isSeedFile(path)) record->setUrl(FileManagerCategory::getURLFromSeed(path));
            addRecord(record);
            known.emplace(path, records.size());
            changed = true;
        }
        std::lock_guard<std::recursive_mutex> guard(_mutex);
        // The record leaves all five lists along with its row, so that no list goes on showing a
        // deleted record.
        for (const auto& record : gone) {
            for (RecordList* list : {&_records, &_videos, &_audios, &_seeds, &_history}) removeFrom(*list, record);
            record->deleteObject();
            changed = true;
        }
    });
    return changed;
}

void VXFilesManagerModel::sortCurrentRecordsWithAscending(bool ascending) {
    if (currentListType() == kListHistory)
        currentRecordsWithDateAscending(ascending);
    else
        currentRecordsWithAscending(ascending);
}

}  // namespace vexo

#include "vexo/files/VXFilesManagerModel.h"

#include "platform/foundation/Singletons.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringFile.h"

namespace vexo {

std::shared_ptr<VXFilesManagerModel> VXFilesManagerModel::sharedVXFilesManagerModel() {
    VXRecord::ensureComponentDatabase();
    auto model = platform::Singletons::get<VXFilesManagerModel>();
    static std::mutex registering;
    std::lock_guard<std::mutex> guard(registering);
    if (filesModel() != model) registerFilesModel(model);
    return model;
}

bool VXFilesManagerModel::filemanagerModelInit() { return sharedVXFilesManagerModel()->isLoaded(); }

VXFilesManagerModel::VXFilesManagerModel() : VXRecordManagerModel(false) {
    _loader = std::thread([this] { initRecords(); });
}

VXFilesManagerModel::~VXFilesManagerModel() {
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
    _loaded.store(true);
}

bool VXFilesManagerModel::synLocalFiles() {
    return updateWithLocalFiles(FileManagerCategory::searchFilesAtDocumentWithExtension(std::nullopt, true));
}

bool VXFilesManagerModel::updateWithLocalFiles(const std::vector<std::string>& paths) {
    bool changed = false;
    for (const std::string& path : paths) {
        if (!StringMovie::isVideoFile(path) && !StringMovie::isAudioFile(path) &&
            !StringMovie::isSeedFile(path))
            continue;
        if (findRecordByName(path)) continue;
        const std::size_t slash = path.find_last_of('/');
        auto record = VXVideoRecord::fileRecordWithFileName(
            slash == std::string::npos ? path : path.substr(slash + 1), path);
        if (StringMovie::isSeedFile(path)) record->setUrl(FileManagerCategory::getURLFromSeed(path));
        addRecord(record);
        changed = true;
    }
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    for (std::size_t i = _records.size(); i-- > 0;) {
        const RecordPtr record = _records[i];
        if (FileManagerCategory::fileExistsInPath(record->fullPath().value_or(""))) continue;
        for (RecordList* list : {&_videos, &_audios, &_seeds, &_history}) removeFrom(*list, record);
        record->deleteObject();
        _records.erase(_records.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
    }
    return changed;
}

void VXFilesManagerModel::sortCurrentRecordsWithAscending(bool ascending) {
    if (currentListType() == kListHistory)
        currentRecordsWithDateAscending(ascending);
    else
        currentRecordsWithAscending(ascending);
}

}  // namespace vexo

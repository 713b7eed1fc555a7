#pragma once
// The local media library: one stored record per video, audio or seed file in the component's media
// folders. The first load reads the stored records on a thread of its own; each scan adds records for new
// files (at the front) and drops those whose files are gone, with their history entries and rows.
#include <atomic>
#include <memory>
#include <thread>

#include "vexo/files/VXVideoRecord.h"
#include "vexo/recordmanager/VXRecordManagerModel.h"

namespace vexo {

class VXFilesManagerModel : public VXRecordManagerModel,
                            public std::enable_shared_from_this<VXFilesManagerModel> {
public:
    // The one model; made on first use, when its first load starts.
    static std::shared_ptr<VXFilesManagerModel> sharedVXFilesManagerModel();
    // Whether the first load has finished.
    static bool filemanagerModelInit();

    VXFilesManagerModel();
    ~VXFilesManagerModel() override;

    void initRecords();
    // Scans the media folders and reconciles; true when a record was added or removed.
    bool synLocalFiles();
    bool updateWithLocalFiles(const std::vector<std::string>& paths);
    void sortCurrentRecordsWithAscending(bool ascending);
    bool isLoaded() const { return _loaded.load(); }

private:
    std::atomic<bool> _loaded{false};
    std::thread _loader;
};

}  // namespace vexo

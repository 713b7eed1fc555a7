#pragma once
// The owner of the web-video download items: it makes new items with unique names and folders under
// Library/VideoDownload, keeps them (newest first) in the video database, and tells the list screen and
// the tool bar's badge about every change. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "browser/webvideo/LMWebVideoDownloadDataBase.h"
#include "browser/webvideo/VDData.h"

namespace browser {

class LMVideoDownloadDataManager;

// Change types: 1 insert, 2 delete, 3 update.
enum LMVideoDownloadChangeType : int {
    LMVideoDownloadChangeInsert = 1,
    LMVideoDownloadChangeDelete = 2,
    LMVideoDownloadChangeUpdate = 3,
};

class LMVideoDownloadDataManagerDelegate {
public:
    virtual ~LMVideoDownloadDataManagerDelegate() = default;
    virtual void LMVideoDownloadDataManagerWillChange(LMVideoDownloadDataManager& manager, int changeType) {
        (void)manager;
        (void)changeType;
    }
    // `row` is the item's index in videoDatas (section 0).
    virtual void LMVideoDownloadDataManagerDidChangeObject(LMVideoDownloadDataManager& manager,
                                                           const std::shared_ptr<VDData>& item, int row,
                                                           int changeType) {
        (void)manager;
        (void)item;
        (void)row;
        (void)changeType;
    }
    virtual void LMVideoDownloadDataManagerDidChange(LMVideoDownloadDataManager& manager, int changeType) {
        (void)manager;
        (void)changeType;
    }
};

class LMVideoDownloadDataManagerDataStatusChangeDelegate {
public:
    virtual ~LMVideoDownloadDataManagerDataStatusChangeDelegate() = default;
    virtual void LMVideoDownloadDataManagerDataStatusChange(LMVideoDownloadDataManager& manager) = 0;
};

class LMVideoDownloadDataManager : public VDDataDelegate,
                                   public LMWebVideoDownloadDataBaseDelegate,
                                   public std::enable_shared_from_this<LMVideoDownloadDataManager> {
public:
    // Makes the store and loads it.
    static std::shared_ptr<LMVideoDownloadDataManager> sharedInstance();
    // Library/VideoDownload, created when missing (a plain file of that name is removed first).
    static std::string videoPath();

    std::shared_ptr<VDData> createVDDataWithDownloadUrl(const std::string& url, const std::string& name);
    std::shared_ptr<VDData> createVDDataWithm3u8DownloadUrl(const std::string& url, const std::string& name);
    // The name itself, or the name followed by "(n)" with the first n whose folder does not exist.
    std::string createDisplayNameWithVideoName(const std::string& name) const;
    int createDisplayNameIndex(const std::string& name, int index) const;
    static void createVideoDirectory(const std::string& path);

    // Writes each HLS item's play list and stores every item.
    void serialize();
    // Pauses the item and deletes it from the store; its folder and list entry go when the store reports.
    void removeVDData(const std::shared_ptr<VDData>& item);
    void removeAllVDdatas();

    const std::vector<std::shared_ptr<VDData>>& videoDatas() const { return _videoDatas; }
    const std::shared_ptr<LMWebVideoDownloadDataBase>& db() const { return _db; }
    std::shared_ptr<LMVideoDownloadDataManagerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMVideoDownloadDataManagerDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    std::shared_ptr<LMVideoDownloadDataManagerDataStatusChangeDelegate> dataStatusChangeDelegate() const {
        return _dataStatusChangeDelegate.lock();
    }
    void setDataStatusChangeDelegate(
        std::weak_ptr<LMVideoDownloadDataManagerDataStatusChangeDelegate> delegate) {
        _dataStatusChangeDelegate = std::move(delegate);
    }

    void VDDataChange(VDData& item) override;
    void WVDBOpeation(int code, const std::shared_ptr<VDData>& item,
                      const std::vector<std::shared_ptr<VDData>>& items) override;

    // The row of an item in videoDatas, or -1.
    int indexOf(const VDData& item) const;
    void initialize();

private:
    std::shared_ptr<VDData> adopt(std::shared_ptr<VDData> item, const std::string& name);
    void tell(int changeType, const std::shared_ptr<VDData>& item, int row);

    std::vector<std::shared_ptr<VDData>> _videoDatas;
    std::shared_ptr<LMWebVideoDownloadDataBase> _db;
    std::weak_ptr<LMVideoDownloadDataManagerDelegate> _delegate;
    std::weak_ptr<LMVideoDownloadDataManagerDataStatusChangeDelegate> _dataStatusChangeDelegate;
};

// The one entry that turns a page video's address and a name into a queued download.
class LMVideoDownLoadEntry {
public:
    static bool downloadFromUrl(const std::string& url, const std::string& name);
};

}  // namespace browser

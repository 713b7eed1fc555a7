#pragma once
// The download tasks: links and web addresses become task records; at most a set number download at once
// and the rest wait in order; one task may run for playback beside them; the engine's finish events, the
// maximum's changes and engine restarts move the tasks between states. One lock orders every change of
// the lists, the start queue, the played record and the start flag.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "vexo/netmodule/VXNetDownloadRecord.h"
#include "vexo/recordmanager/VXRecordManagerModel.h"

namespace vexo {

class VXP2PDownloadRecord;
class VXHttpDownloadRecord;

extern const char* const OneTaskDownloadFinished;
extern const char* const VXNoti_ReinitP2PComplete;
extern const char* const VXNoti_ChangedMaxDownloadNun;

class VXDownloadModelDelegate {
public:
    virtual ~VXDownloadModelDelegate() = default;
    virtual void unfinishedTaskDidChange() = 0;
};

class VXDownloadModel : public VXRecordManagerModel,
                        public DownloadRecordDelegate,
                        public std::enable_shared_from_this<VXDownloadModel> {
public:
    using NetRecord = std::shared_ptr<VXNetDownloadRecord>;
    using NetList = std::vector<NetRecord>;

    static std::shared_ptr<VXDownloadModel> sharedVXDownloadModel();
    // Whether the television-side player plays now (the multi-screen remote answers it once it exists).
    static void setSmartPlayerPlayingProbe(std::function<bool()> probe);
    // The referrer handed to the engine with every new task.
    static constexpr const char* kReferrerURL = "http://www.vexo.example/";

    VXDownloadModel();
    ~VXDownloadModel() override;
    void initRecords();
    bool downloadModelinstanceInit() const { return _loaded.load(); }

    NetRecord getRecordByHash(const std::optional<std::string>& hash) const;
    NetRecord getRecordByURL(const std::optional<std::string>& url) const;
    NetList downloadingArray() const;
    NetList waitingArray() const;
    NetList unfinishedTask() const;
    NetList downloadFinishRecords() const;
    int maxDownloadNum() const;

    NetRecord createTaskWithURL(const std::string& url, bool needPlay, int* error);
    int startDownload(const NetRecord& record, bool needPlay);
    int stopDownload(const NetRecord& record);
    int stopAllDownload();
    void stopDownloadTaskForPlayTask(const NetRecord& record);
    void restartMission();
    void resumeDownloadTask();
    void refreshProgress();
    void refreshAllRecordInfo();
    int setDownloadPath(const std::string& folder);
    void removeRecord(const RecordPtr& record) override;
    void removeAllRecords() override;
    void reInitVexoNet();
    NetRecord playingRecord() const;
    int playingRecordStatus() const;

    void downlaodFinish(const NetRecord& record);
    void handleChangeDownloadNum(int count);
    // The member's sign-in state ("LoginSucceed", "Logout"...): refreshes the tasks' acceleration.
    void userLogState(const std::string& state);
    // The application's life cycle: resigning active and entering the foreground change nothing.
    void handleAppResignActive();
    void handleAppBecomeActive();
    void handleAppEnterForeground();
    void handleAppEnterBackground();
    void handleAppWillTerminate();

    void recordDownlaodFinish(const std::shared_ptr<VXNetDownloadRecord>& record) override;
    void unfinishedTaskDidChange() override;
    void setDelegate(std::weak_ptr<VXDownloadModelDelegate> delegate) { _delegate = std::move(delegate); }

    // Waits until the background work the model started has ended (tests and shutdown).
    void waitForBackgroundWork();

    // The engine's finish handler: posts OneTaskDownloadFinished with the hash.
    static void finishHandler(const char* hash);

private:
    void observe();
    // Makes the model the delegate of the unfinished tasks loaded at creation (it has no owner before).
    void adoptLoadedRecords();
    void runInBackground(std::function<void()> work);
    void startWaiting(const NetRecord& record);  // moves a record from waiting to downloading, started
    void processStartTaskQueue();
    static void startAndAccelerate(const NetRecord& record, bool play);
    NetList netRecords() const;

    mutable std::recursive_mutex _model;
    NetList _downloading;
    NetList _waiting;
    // The start flag and the queued start requests have their own lock, so that a start request arriving
    // while another start is processed is queued at once instead of waiting for the model.
    std::mutex _startMutex;
    std::map<NetRecord, bool> _startTasks;
    std::weak_ptr<VXNetDownloadRecord> _played;
    int _playingRecordStatus = 0;
    bool _starting = false;
    int _maximum = 2;
    std::atomic<bool> _loaded{false};
    bool _firstActivation = true;
    std::weak_ptr<VXDownloadModelDelegate> _delegate;
    std::vector<platform::NotificationCenter::Token> _tokens;

    std::mutex _workMutex;
    std::condition_variable _workEnded;
    int _work = 0;
};

// Texts of the download screens.
namespace VXDownloadText {
std::string unknownSize();
std::string titleDownloading();
std::string titleDownloadFinish();
std::string downloadSpeed();
std::string bitrateKB();
std::string downloadSpeedFormat();
std::string acceleratedSpeedFormat(bool tablet);
std::string autoCloudAcceleration();
std::string smartPlayerisPlaying();
std::string continueText();
std::string cancel();
std::string notShowAgain();
std::string notSupportAudio();
}  // namespace VXDownloadText

}  // namespace vexo

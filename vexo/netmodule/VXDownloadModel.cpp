/*
 * Holds the network download records and decides which of them run, wait for a slot or play.
 * Records are loaded from the database as stopped; a start passes a one-at-a-time gate and puts
 * the record in _downloading or, at the limit, in _waiting. Stops, finishes and a raised limit
 * move waiting records up. Engine callbacks, settings, sign-in and application events arrive as
 * notifications, some handled on background threads. _model guards the two lists, the limit and
 * the playing record; _startMutex guards the gate and its queue.
 */
#include "vexo/netmodule/VXDownloadModel.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/netmodule/VXDownloadRecord.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/settings/VXSetupViewController.h"

namespace vexo {

const char* const OneTaskDownloadFinished = "OneTaskDownloadFinished";
const char* const VXNoti_ReinitP2PComplete = "VXNoti_ReinitP2PComplete";
const char* const VXNoti_ChangedMaxDownloadNun = "ChangedMaxDownloadNun";

namespace {

const platform::log::Logger kLog("vexo.downloads");

std::mutex g_probeMutex;
std::function<bool()> g_smartPlayerPlaying;

// Without a probe the answer is false. The probe runs while g_probeMutex is held, so it must not
// call setSmartPlayerPlayingProbe(), which takes the same non-recursive mutex.
bool smartPlayerPlaying() {
    std::lock_guard<std::mutex> guard(g_probeMutex);
    return g_smartPlayerPlaying && g_smartPlayerPlaying();
}

std::string upper(std::string text) {
    // The cast to unsigned char matters: toupper() is undefined for the negative values that a
    // plain char may hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

template <class List, class T>
bool has(const List& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class List, class T>
void drop(List& list, const T& item) {
    // Removes whatever equals the item and does nothing when it is absent, so callers need not
    // check first. Records are shared pointers and so compare by identity, not by content.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

std::shared_ptr<VXP2PDownloadRecord> asPeer(const VXDownloadModel::NetRecord& record) {
    // Gives null for an HTTP record, which is how the code below limits engine steps to peer
    // tasks.
    return std::dynamic_pointer_cast<VXP2PDownloadRecord>(record);
}

// A stored path moved to the current home folder: the part after the container folder that follows
// "Applications/" joined to the home folder; unchanged when it holds no such part.
std::optional<std::string> rebased(const std::optional<std::string>& path) {
    static const std::string kApplications = "Applications/";
    if (!path) return path;
    const std::size_t at = path->find(kApplications);
    if (at == std::string::npos) return path;
    // "/var/Applications/X1/Documents/a.mp4" leaves "X1/Documents/a.mp4"; from its first slash on,
    // "/Documents/a.mp4" is joined to the home folder. With nothing after the container's name,
    // the home folder itself is returned.
    const std::string rest = path->substr(at + kApplications.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return platform::FileManager::homeDirectory();
    return platform::FileManager::homeDirectory() + rest.substr(slash);
}

}  // namespace

// Creates the model on first use and wires it once. Wiring happens here and not in the constructor
// because observe() and adoptLoadedRecords() need shared_from_this(), which works only once a
// shared pointer owns the model. The mutex is not recursive, so nothing reached from here may call
// this method on the same thread.
std::shared_ptr<VXDownloadModel> VXDownloadModel::sharedVXDownloadModel() {
    static std::mutex creating;
    std::lock_guard<std::mutex> guard(creating);
    VXRecord::ensureComponentDatabase();
    auto model = platform::Singletons::get<VXDownloadModel>();
    // True for a model not yet registered, be it the first one or one made after a singleton
    // reset, so observers are not added twice to the same model.
    if (downloadModel() != model) {
        registerDownloadModel(model);
        VexoNet::sharedVexoNet()->setDownloadFinishHandleFuc(&VXDownloadModel::finishHandler);
        model->observe();
        model->adoptLoadedRecords();
    }
    return model;
}

void VXDownloadModel::setSmartPlayerPlayingProbe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> guard(g_probeMutex);
    g_smartPlayerPlaying = std::move(probe);
}

VXDownloadModel::VXDownloadModel() : VXRecordManagerModel(true) {
    initRecords();
    _maximum = VXSetupViewController::getMaxDownloadNum();
}

VXDownloadModel::~VXDownloadModel() {
    // Background work uses a bare pointer to the model, so it must end before any member goes. No
    // observer can add more by now, because their weak pointers no longer lock.
    waitForBackgroundWork();
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : _tokens) center->removeObserver(token);
}

void VXDownloadModel::observe() {
    auto center = platform::NotificationCenter::defaultCenter();
    // Observers hold the model weakly, so being registered does not keep it alive. Each handler
    // runs with a strong reference taken for the length of the call.
    std::weak_ptr<VXDownloadModel> weak = shared_from_this();
    auto on = [&](const char* name,
                  std::function<void(VXDownloadModel&, const platform::Notification&)> handler) {
        _tokens.push_back(
            center->addObserver(name, nullptr, [weak, handler](const platform::Notification& n) {
                if (auto self = weak.lock()) handler(*self, n);
            }));
    };
    on(NotificationP2PInitComplete,
       [](VXDownloadModel& m, const platform::Notification&) { m.resumeDownloadTask(); });
    on(VXNoti_ChangedMaxDownloadNun, [](VXDownloadModel& m, const platform::Notification& n) {
        // The new limit may come as a plain int or as a platform value; a post with neither is
        // ignored.
        if (auto count = n.objectAs<int>())
            m.handleChangeDownloadNum(*count);
        else if (auto number = n.objectAs<platform::Value>())
            m.handleChangeDownloadNum(static_cast<int>(number->intValue()));
    });
    on(OneTaskDownloadFinished, [](VXDownloadModel& m, const platform::Notification& n) {
        // A finished task names itself by its hash; a post without object drives the start queue.
        if (auto hash = n.objectAs<std::string>()) {
            auto record = m.getRecordByHash(*hash);
            // The work is moved off the posting thread, which may be the engine's own. The record
            // is captured by shared pointer, so it survives being removed from the model
            // meanwhile. A hash that matches no record is ignored.
            if (record) m.runInBackground([&m, record] { m.downlaodFinish(record); });
        } else {
            m.runInBackground([&m] { m.processStartTaskQueue(); });
        }
    });
    on(VXNoti_ReinitP2PComplete, [](VXDownloadModel& m, const platform::Notification&) {
        for (const auto& record : m.downloadingArray())
            if (auto peer = asPeer(record)) {
                peer->vipSetTaskAccelerate(peer->isAccelerated());
                peer->vipSetTaskAccelerate(false);
            }
    });
    on("NotificationName_LoginState", [](VXDownloadModel& m, const platform::Notification& n) {
        const auto state = n.objectAs<platform::Value>();
        m.userLogState(state ? (*state)["LoginState"].stringValue() : std::string());
    });
    on(platform::ApplicationWillResignActiveNotification,
       [](VXDownloadModel& m, const platform::Notification&) { m.handleAppResignActive(); });
    on(platform::ApplicationDidBecomeActiveNotification,
       [](VXDownloadModel& m, const platform::Notification&) { m.handleAppBecomeActive(); });
    on(platform::ApplicationDidEnterBackgroundNotification,
       [](VXDownloadModel& m, const platform::Notification&) { m.handleAppEnterBackground(); });
    on(platform::ApplicationWillEnterForegroundNotification,
       [](VXDownloadModel& m, const platform::Notification&) { m.handleAppEnterForeground(); });
    on("VXNoti_AppWillTerminate",
       [](VXDownloadModel& m, const platform::Notification&) { m.handleAppWillTerminate(); });
}

void VXDownloadModel::runInBackground(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> guard(_workMutex);
        // Counted before the thread starts; otherwise the destructor could see zero while work is
        // about to begin.
        ++_work;
    }
    platform::BackgroundThreads::start("download model", [this, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> guard(_workMutex);
        --_work;
        // Notified with the mutex still held: the destructor needs that mutex to return from its
        // wait, so it cannot destroy _workEnded during this call.
        _workEnded.notify_all();
    });
}

void VXDownloadModel::waitForBackgroundWork() {
    std::unique_lock<std::mutex> lock(_workMutex);
    _workEnded.wait(lock, [this] { return _work == 0; });
}

// The engine's finish callback. It copies the hash into a shared string, so the notification does
// not depend on the caller's buffer, and leaves the work to the observer.
void VXDownloadModel::finishHandler(const char* hash) {
    if (!hash) return;
    platform::NotificationCenter::defaultCenter()->postNotificationName(OneTaskDownloadFinished,
                                                                        std::make_shared<std::string>(hash));
}

void VXDownloadModel::initRecords() {
    using platform::PersistentObject;
    RecordList records;
    auto appendReversed = [&records](const auto& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) records.push_back(*it);
    };
    // Both kinds are read before the older rows are converted. Converted records are saved as
    // these same kinds, so reading afterwards would list them twice.
    const auto peers = PersistentObject::allObjects<VXP2PDownloadRecord>();
    const auto https = PersistentObject::allObjects<VXHttpDownloadRecord>();
    // Older combined rows become records of the two kinds, once.
    std::vector<std::shared_ptr<VXNetDownloadRecord>> converted;
    const auto older = PersistentObject::allObjects<VXDownloadRecord>();
    for (auto it = older.rbegin(); it != older.rend(); ++it) {
        NetRecord record;
        if ((*it)->isOrdinaryTask())
            record = VXHttpDownloadRecord::recordWithDownloadRecord(**it);
        else
            record = VXP2PDownloadRecord::recordWithDownloadRecord(**it);
        // Saved before the old row is deleted, so an interruption between the two leaves a row too
        // many and not a lost task.
        record->save();
        converted.push_back(record);
        (*it)->deleteObject();
    }
    PersistentObject::clearCache<VXDownloadRecord>();
    appendReversed(peers);
    appendReversed(https);
    appendReversed(converted);
    for (const auto& r : records) {
        auto record = std::static_pointer_cast<VXNetDownloadRecord>(r);
        // The home folder can differ from the one in use when the path was stored, so paths are
        // moved before anything opens them.
        record->setFullPath(rebased(record->fullPath()));
        record->setDownloadSpeed(0);
        // Nothing runs right after loading, whatever status was stored. Unfinished tasks begin as
        // stopped and need a new start.
        if (record->status() != kDownloadStatusFinished) record->setStatus(kDownloadStatusStopped);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(_model);
        setRecordsArray(std::move(records));
    }
    PersistentObject::clearCache<VXP2PDownloadRecord>();
    PersistentObject::clearCache<VXHttpDownloadRecord>();
    _loaded = true;
}

// Unfinished records get the model as their delegate so that they can report back to it. This
// needs shared_from_this(), hence a step after construction.
void VXDownloadModel::adoptLoadedRecords() {
    const auto self = std::static_pointer_cast<DownloadRecordDelegate>(shared_from_this());
    for (const auto& record : netRecords())
        if (record->status() != kDownloadStatusFinished) record->setDelegate(self);
}

VXDownloadModel::NetList VXDownloadModel::netRecords() const {
    NetList result;
    for (const auto& record : allRecords())
        if (auto net = std::dynamic_pointer_cast<VXNetDownloadRecord>(record)) result.push_back(net);
    return result;
}

VXDownloadModel::NetRecord VXDownloadModel::getRecordByHash(const std::optional<std::string>& hash) const {
    if (!hash || hash->empty()) return nullptr;
    // Hashes compare in upper case: a link written in lower case names the same task.
    const std::string wanted = upper(*hash);
    for (const auto& record : netRecords())
        if (auto peer = asPeer(record); peer && peer->hash() && upper(*peer->hash()) == wanted) return record;
    return nullptr;
}

VXDownloadModel::NetRecord VXDownloadModel::getRecordByURL(const std::optional<std::string>& url) const {
    if (!url || url->empty()) return nullptr;
    // An address that carries a hash is looked up by that hash alone; if no record has it, the
    // answer is null without comparing addresses.
    if (const auto hash = StringURLTransform::getHashFromURL(*url)) return getRecordByHash(*hash);
    for (const auto& record : netRecords())
        if (record->url() == *url || record->smartPlayerUrl() == *url) return record;
    return nullptr;
}

VXDownloadModel::NetList VXDownloadModel::downloadingArray() const {
    std::lock_guard<std::recursive_mutex> guard(_model);
    // Returns a copy, so callers can go through it without the lock while other threads change the
    // list.
    return _downloading;
}

VXDownloadModel::NetList VXDownloadModel::waitingArray() const {
    std::lock_guard<std::recursive_mutex> guard(_model);
    return _waiting;
}

VXDownloadModel::NetList VXDownloadModel::unfinishedTask() const {
    NetList result;
    for (const auto& record : netRecords())
        if (record->status() != kDownloadStatusFinished) result.push_back(record);
    return result;
}

VXDownloadModel::NetList VXDownloadModel::downloadFinishRecords() const {
    NetList result;
    for (const auto& record : netRecords())
        if (record->status() == kDownloadStatusFinished) result.push_back(record);
    return result;
}

int VXDownloadModel::maxDownloadNum() const {
    std::lock_guard<std::recursive_mutex> guard(_model);
    return _maximum;
}

VXDownloadModel::NetRecord VXDownloadModel::playingRecord() const {
    std::lock_guard<std::recursive_mutex> guard(_model);
    return _played.lock();
}

int VXDownloadModel::playingRecordStatus() const {
    std::lock_guard<std::recursive_mutex> guard(_model);
    return _playingRecordStatus;
}

// Returns the record for an address, making one if none exists, and starts it unless the smart
// player is playing. A known address gives the existing record, so no second task is made. *error
// is written only while making a task for a Vexo link; a known record or an ordinary address
// leaves it untouched, so callers should set it beforehand.
VXDownloadModel::NetRecord VXDownloadModel::createTaskWithURL(const std::string& url, bool needPlay,
                                                              int* error) {
    NetRecord record = getRecordByURL(url);
    if (!record) {
        using namespace StringURLTransform;
        const bool link = StringNet::isVexoHttpURL(url) || StringNet::isVexoURL(url);
        std::optional<std::string> localURL;
        std::string hash;
        std::optional<std::string> vexoLink;
        if (link) {
            localURL = urlVexo2Http(url);
            vexoLink = urlHttp2Vexo(url);
            const auto lengthText = vexoLink ? getLenFromURL(*vexoLink) : std::nullopt;
            // A link without a length counts as 0 and passes the space check. A length above the
            // free space ends with -13 before the engine is asked for a task.
            const std::uint64_t length = lengthText ? std::strtoull(lengthText->c_str(), nullptr, 10) : 0;
            if (length > FileManagerCategory::freeDisksapce()) {
                if (error) *error = -13;
                return nullptr;
            }
            // Room for 40 characters and the terminator. Filled with zeros, so the text is already
            // terminated when the engine writes fewer.
            char buffer[41] = {};
            const int result =
                VexoNet::sharedVexoNet()->createTaskWithSrcURL(vexoLink.value_or(url), buffer, kReferrerURL);
            if (error) *error = result;
            // A non-zero result leaves no record behind; the engine's code is handed on through
            // error.
            if (result != 0) return nullptr;
            hash = buffer;
        } else {
            localURL = url;
        }
        const std::string name = getNameFromURL(url).value_or("");
        if (link) {
            auto peer = VXP2PDownloadRecord::downloadRecordWithHash(hash);
            peer->setVexoURL(vexoLink);
            record = peer;
        } else {
            record = std::make_shared<VXHttpDownloadRecord>();
        }
        record->setCreateDate(platform::Date::now());
        // The link's name is outside input: as a file it stays one file inside the download folder.
        const std::string fileName = safeFileName(name);
        record->setFileName(fileName);
        record->setName(name);
        record->setIsOrdinaryTask(!link);
        record->setFileLen(0);
        record->setStatus(kDownloadStatusStopped);
        record->setUrl(url);
        record->setLocalURL(localURL);
        record->setFullPath(FileManagerCategory::getDownloadPath() + "/" + fileName);
        // The engine may name the file otherwise (a name taken, a name from the seed): its own path holds.
        if (auto peer = asPeer(record)) peer->refreshFullPath();
        record->setDelegate(std::static_pointer_cast<DownloadRecordDelegate>(shared_from_this()));
        // Must come before startDownload(), which leaves a record alone on a plain start if the
        // model does not hold it.
        addRecord(record);
    }
    // Applies to known records as well, so playing an old task again also reaches the history.
    if (needPlay)
        if (auto files = filesModel()) files->addRecordToHistory(record);
    // The task exists and is returned but stays unstarted, so the download does not compete with
    // the smart player.
    if (smartPlayerPlaying()) return record;
    startDownload(record, needPlay);
    return record;
}

void VXDownloadModel::startAndAccelerate(const NetRecord& record, bool play) {
    record->startDownloadNeedPlay(play);
    if (auto peer = asPeer(record)) peer->setCloudAcceleration();
}

// Moves a record into the running list; it also serves a record that was not waiting, for which
// the last step does nothing. Callers hold _model.
void VXDownloadModel::startWaiting(const NetRecord& record) {
    startAndAccelerate(record, false);
    record->setStatus(kDownloadStatusDownloading);
    if (!has(_downloading, record)) _downloading.push_back(record);
    // Kept last because callers pass _waiting.front() by reference: once the list shifts, record
    // may name the next task.
    drop(_waiting, record);
}

// Starts a record, for playing or as a plain download. One start runs at a time: a request made
// during another is kept in _startTasks and returns 0 at once. The closing notification, posted
// without an object, makes the observer call processStartTaskQueue(), whose start posts again,
// until the queue is empty. A result of 0 therefore does not mean that the download is running.
int VXDownloadModel::startDownload(const NetRecord& r, bool play) {
    if (!r || r->status() == kDownloadStatusFinished) return 0;
    {
        std::lock_guard<std::mutex> start(_startMutex);
        if (_starting) {
            // Asking again for the same record overwrites its entry, so the latest play wish
            // counts.
            _startTasks[r] = play;
            return 0;
        }
        _starting = true;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(_model);
        // Playing ignores the limit: with a maximum of 2 and two downloads running, the played
        // record becomes the third in the list.
        if (play) {
            // The record played before gets back the status it had before playing, and keeps its
            // place in the list only if it was downloading then. This comes before
            // _playingRecordStatus is overwritten: when r is itself the playing record, its
            // earlier status is saved again and not "playing".
            if (auto p = _played.lock()) {
                p->stopDownload();
                if (_playingRecordStatus != kDownloadStatusDownloading ||
                    p->status() == kDownloadStatusFinished)
                    drop(_downloading, p);
                if (p->status() != kDownloadStatusFinished)
                    p->setStatus(_playingRecordStatus != 0 ? _playingRecordStatus : kDownloadStatusStopped);
            }
            _played = r;
            _playingRecordStatus = r->status();
            r->startDownloadNeedPlay(true);
            if (!has(_downloading, r)) _downloading.push_back(r);
            r->setStatus(kDownloadStatusPlaying);
        } else if (r->status() == kDownloadStatusFinished || r->downloadProgress() >= 1.0f) {
            // Full progress counts as finished: the record leaves both lists and is saved without
            // asking for another start.
            r->setStatus(kDownloadStatusFinished);
            drop(_downloading, r);
            drop(_waiting, r);
            r->save();
        } else if (!has(allRecords(), std::static_pointer_cast<VXMediaRecord>(r))) {
            // A record the model does not hold is not started.
        } else if (_downloading.size() >= static_cast<std::size_t>(_maximum) &&
                   r->status() != kDownloadStatusDownloading && r->status() != kDownloadStatusPlaying) {
            // With a maximum of 3 and three records running, a fourth lands here and waits.
            // Records already downloading or playing skip this branch because they hold a slot.
            if (!has(_waiting, r)) {
                r->setStatus(kDownloadStatusWaiting);
                _waiting.push_back(r);
            }
        } else {
            startWaiting(r);
        }
    }
    {
        std::lock_guard<std::mutex> start(_startMutex);
        _startTasks.erase(r);
        _starting = false;
    }
    // Posted after the gate is open and the locks are released, so the queued start that it sets
    // off finds the way free.
    platform::NotificationCenter::defaultCenter()->postNotificationName(OneTaskDownloadFinished);
    return 0;
}

void VXDownloadModel::processStartTaskQueue() {
    NetRecord record;
    bool play = false;
    {
        std::lock_guard<std::mutex> start(_startMutex);
        if (_startTasks.empty()) return;
        record = _startTasks.begin()->first;
        play = _startTasks.begin()->second;
        // Out of the queue before the start: a start that ends early (the task finished meanwhile) would
        // leave it first in the queue, ahead of every later request. Another start running puts it back.
        _startTasks.erase(_startTasks.begin());
    }
    startDownload(record, play);
}

// Stops a running record and gives its slot to the first waiting one. For a waiting record it does
// the reverse and brings it forward: with a maximum of 2, running a, b and waiting c,
// stopDownload(c) leaves b, c running and a waiting. If a slot is free, a waiting record is left
// as it is.
int VXDownloadModel::stopDownload(const NetRecord& r) {
    if (!r) return 0;
    std::lock_guard<std::recursive_mutex> guard(_model);
    if (r->status() == kDownloadStatusWaiting) {
        if (_downloading.size() < static_cast<std::size_t>(_maximum)) return 0;
        if (!_downloading.empty()) {
            const NetRecord s = _downloading.front();
            s->stopDownload();
            drop(_downloading, s);
            s->setStatus(kDownloadStatusWaiting);
            if (!has(_waiting, s)) _waiting.push_back(s);
        }
        r->startDownloadNeedPlay(false);
        r->setStatus(kDownloadStatusDownloading);
        if (!has(_downloading, r)) _downloading.push_back(r);
        drop(_waiting, r);
        return 0;
    }
    const int result = r->stopDownload();
    // A failed stop changes neither the lists nor the status, so the record still counts as
    // running.
    if (result != 0) return result;
    drop(_downloading, r);
    if (!_waiting.empty() && _downloading.size() < static_cast<std::size_t>(_maximum))
        startWaiting(_waiting.front());
    // A task that finished in the meantime keeps its finished status.
    if (r->status() != kDownloadStatusFinished) r->setStatus(kDownloadStatusStopped);
    if (auto peer = asPeer(r); peer && VXIPUser::sharedVXIPUser()->bLoginSuccess()) {
        peer->vipSetTaskAccelerate(false);
        peer->setIsAccelerated(false);
    }
    r->save();
    return result;
}

int VXDownloadModel::stopAllDownload() {
    std::lock_guard<std::recursive_mutex> guard(_model);
    int result = 0;
    // Each record is asked once, so a stop that keeps failing cannot hold the loop.
    for (const auto& record : NetList(_downloading)) result = stopDownload(record);
    _played.reset();
    _playingRecordStatus = 0;
    return result;
}

void VXDownloadModel::stopDownloadTaskForPlayTask(const NetRecord& record) {
    if (!record || record->status() == kDownloadStatusFinished) return;
    // Stops the other tasks at the record itself, not through the model's stopDownload(). They
    // keep their place and status, no waiting task moves up, and restartMission() can start them
    // again.
    for (const auto& other : downloadingArray())
        if (other != record) other->stopDownload();
    startDownload(record, true);
    record->saveLastPlayDate();
}

// Ends playing and sets the downloads going again. A played record that was downloading before
// stays in the list and is restarted with the rest; otherwise it is stopped, taken off the list
// and given its earlier status.
void VXDownloadModel::restartMission() {
    std::lock_guard<std::recursive_mutex> guard(_model);
    if (auto p = _played.lock()) {
        const bool keptState = _playingRecordStatus == kDownloadStatusWaiting ||
                               _playingRecordStatus == kDownloadStatusDownloading;
        // Read before stopDownload(), which clears the flag for a signed-in user; it is put back
        // below for a record that was waiting or downloading.
        const bool keep = keptState && p->isAccelerated();
        if (_playingRecordStatus != kDownloadStatusDownloading) {
            stopDownload(p);
            if (_playingRecordStatus == 0) _playingRecordStatus = kDownloadStatusStopped;
            if (p->status() != kDownloadStatusFinished) p->setStatus(_playingRecordStatus);
            drop(_downloading, p);
        }
        if (keptState) p->setIsAccelerated(keep);
        _played.reset();
    }
    for (const auto& record : _downloading) {
        startAndAccelerate(record, false);
        record->setStatus(kDownloadStatusDownloading);
    }
}

void VXDownloadModel::resumeDownloadTask() {
    std::lock_guard<std::recursive_mutex> guard(_model);
    // While something is playing, it alone is resumed and the other downloads stay as they are.
    if (auto p = _played.lock()) {
        startAndAccelerate(p, true);
        return;
    }
    for (const auto& record : _downloading)
        if (record->status() == kDownloadStatusDownloading) startAndAccelerate(record, false);
}

void VXDownloadModel::refreshProgress() {
    std::lock_guard<std::recursive_mutex> guard(_model);
    for (std::size_t i = 0; i < _downloading.size(); ++i) {
        // A copy, not a reference: the erase below would otherwise pull the record from under the
        // loop.
        const NetRecord record = _downloading[i];
        // A record in neither running state is taken off the list and the pass ends there, so
        // later records are refreshed by the next call.
        if (record->status() != kDownloadStatusDownloading && record->status() != kDownloadStatusPlaying) {
            _downloading.erase(_downloading.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        if (auto peer = asPeer(record)) peer->refreshRecordInfo();
    }
}

void VXDownloadModel::refreshAllRecordInfo() {
    for (const auto& record : netRecords())
        if (auto peer = asPeer(record)) peer->refreshRecordInfo();
}

int VXDownloadModel::setDownloadPath(const std::string& folder) {
    const int result = VexoNet::sharedVexoNet()->setDefaultDownPath(folder);
    // The folder is remembered only if the engine accepted it, which keeps the stored setting in
    // step with the engine.
    if (result == 0)
        platform::UserDefaults::standardUserDefaults()->setString(folder,
                                                                  FileManagerCategory::kDownloadPathKey);
    return result;
}

// Closes a finished task: the peer's last figures are fetched, the status is saved, and the slot
// goes to the next waiting record. The delegate is told at the end, outside the lock, so it may
// call back into the model from another thread without waiting on this one.
void VXDownloadModel::downlaodFinish(const NetRecord& r) {
    if (!r) return;
    if (auto peer = asPeer(r)) peer->refreshRecordInfo();
    r->setStatus(kDownloadStatusFinished);
    r->save();
    // A negative length means that the size was not learned during the download, so it is read
    // from the file; a missing file gives 0.
    if (r->isOrdinaryTask() && r->fileLen() < 0) {
        const auto attributes =
            platform::FileManager::defaultManager()->attributesOfItemAtPath(r->fullPath().value_or(""));
        r->setFileLen(attributes ? static_cast<std::int64_t>(attributes->size) : 0);
        r->save();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(_model);
        drop(_downloading, r);
        const std::size_t waiting = _waiting.size();
        // Starts the first record still marked as downloading once more, and no other.
        for (const auto& record : _downloading)
            if (record->status() == kDownloadStatusDownloading) {
                startAndAccelerate(record, false);
                break;
            }
        if (_downloading.size() < static_cast<std::size_t>(_maximum) && waiting > 0)
            startWaiting(_waiting.front());
    }
    unfinishedTaskDidChange();
}

void VXDownloadModel::recordDownlaodFinish(const std::shared_ptr<VXNetDownloadRecord>& record) {
    downlaodFinish(record);
}

void VXDownloadModel::unfinishedTaskDidChange() {
    if (auto d = _delegate.lock()) d->unfinishedTaskDidChange();
}

void VXDownloadModel::handleChangeDownloadNum(int n) {
    std::lock_guard<std::recursive_mutex> guard(_model);
    if (n == _maximum) return;
    const int previous = _maximum;
    _maximum = n;
    if (n < previous) {
        // Lowering the limit from 5 to 3 with five running gives k = 2, so the two oldest go back
        // to waiting. With fewer running than the new limit k is negative and nothing is stopped.
        const int k = static_cast<int>(_downloading.size()) - n;
        for (int i = 0; i < k && !_downloading.empty(); ++i) {
            const NetRecord first = _downloading.front();
            first->stopDownload();
            first->setStatus(kDownloadStatusWaiting);
            if (!has(_waiting, first)) _waiting.push_back(first);
            drop(_downloading, first);
        }
    } else {
        // Raising the limit from 3 to 5 starts at most two waiting records, fewer if the list runs
        // out.
        for (int i = 0; i < n - previous && !_waiting.empty(); ++i) startWaiting(_waiting.front());
    }
}

void VXDownloadModel::removeRecord(const RecordPtr& media) {
    auto r = std::dynamic_pointer_cast<VXNetDownloadRecord>(media);
    if (!r) return;
    if (auto files = filesModel()) files->removeRecordFromHistory(r);
    // Asks for the engine's current path first, because the files to delete are found from it.
    if (auto peer = asPeer(r)) peer->refreshFullPath();
    // The file the task wrote, or the engine's temporary file while none is complete.
    const std::string path = r->fullPath().value_or("");
    bool folder = false;
    auto manager = platform::FileManager::defaultManager();
    // An empty path deletes nothing, and a folder at the path is left in place. If "a.mp4" does
    // not exist, "a.mp4.!mv" is removed instead.
    if (!path.empty() && manager->fileExistsAtPath(path, &folder)) {
        if (!folder) manager->removeItemAtPath(path);
    } else if (!path.empty()) {
        manager->removeItemAtPath(platform::stringWithFormat("%@.!mv", path));
    }
    {
        std::lock_guard<std::recursive_mutex> guard(_model);
        // A waiting record is taken off its list directly, because stopDownload() would bring it
        // forward and start it.
        if (r->status() == kDownloadStatusWaiting)
            drop(_waiting, r);
        else
            stopDownload(r);
        if (auto peer = asPeer(r); peer && peer->hash())
            VexoNet::sharedVexoNet()->deleteTaskWithHash(*peer->hash());
        r->setStatus(kDownloadStatusStopped);
        r->deleteObject();
        // Taken after _model, as in removeAllRecords(); keep this order, since locking the other
        // way round could deadlock two threads.
        std::lock_guard<std::recursive_mutex> lists(_mutex);
        removeFrom(_records, r);
    }
}

void VXDownloadModel::removeAllRecords() {
    // Held for the whole pass, so no start comes in between. The mutex is recursive, which lets
    // stopDownload() lock it again.
    std::lock_guard<std::recursive_mutex> guard(_model);
    auto manager = platform::FileManager::defaultManager();
    for (const auto& r : netRecords()) {
        if (auto peer = asPeer(r)) peer->refreshFullPath();
        const std::string path = r->fullPath().value_or("");
        if (r->status() == kDownloadStatusFinished)
            manager->removeItemAtPath(path);
        else
            manager->removeItemAtPath(path + ".!mv");
        stopDownload(r);
        if (auto peer = asPeer(r); peer && peer->hash())
            VexoNet::sharedVexoNet()->deleteTaskWithHash(*peer->hash());
        r->deleteObject();
    }
    std::lock_guard<std::recursive_mutex> lists(_mutex);
    _records.clear();
}

void VXDownloadModel::reInitVexoNet() {
    // Runs in the background so that the caller does not wait for the network. The order counts:
    // the engine is set up again first, then observers are told, and only then are the tasks
    // resumed.
    runInBackground([this] {
        VexoNet::sharedVexoNet()->reInitNetwork();
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_ReinitP2PComplete);
        resumeDownloadTask();
    });
}

void VXDownloadModel::userLogState(const std::string& state) {
    // Compares the beginning alone, so a state with more text after "LoginSucceed" also matches.
    if (state.rfind("LoginSucceed", 0) == 0) {
        refreshAllRecordInfo();
        // The delayed refresh runs on the main run loop, whichever thread delivered the sign-in.
        std::weak_ptr<VXDownloadModel> weak = shared_from_this();
        platform::RunLoop::main().postAfter(6.0, [weak] {
            // The model may be gone after the six seconds; the weak pointer then makes this a
            // no-op.
            if (auto self = weak.lock()) {
                self->refreshAllRecordInfo();
                self->unfinishedTaskDidChange();
            }
        });
    } else if (state.rfind("Logout", 0) == 0) {
        unfinishedTaskDidChange();
    } else if (state.rfind("LoginFailed", 0) == 0) {
        kLog.info("login failed??? {}", state);
    } else {
        kLog.info("WHAT is it 4??? {}", state);
    }
}

void VXDownloadModel::handleAppResignActive() {}

void VXDownloadModel::handleAppEnterForeground() {}

void VXDownloadModel::handleAppBecomeActive() {
    {
        std::lock_guard<std::recursive_mutex> guard(_model);
        // The first activation is swallowed, so the network is set up again only when the
        // application becomes active a later time. The lock is released before that work is
        // started.
        if (_firstActivation) {
            _firstActivation = false;
            return;
        }
    }
    reInitVexoNet();
}

void VXDownloadModel::handleAppEnterBackground() {
    // Refreshed before saving, so the stored records carry the latest progress.
    refreshProgress();
    save();
}

void VXDownloadModel::handleAppWillTerminate() {
    // Covers running and waiting records alike; HTTP records have no acceleration flag here and
    // are passed over.
    std::lock_guard<std::recursive_mutex> guard(_model);
    for (const auto* list : {&_downloading, &_waiting})
        for (const auto& record : *list)
            if (auto peer = asPeer(record)) peer->setIsAccelerated(false);
}

namespace VXDownloadText {
std::string unknownSize() { return "未知大小"; }
std::string titleDownloading() { return "正在下载"; }
std::string titleDownloadFinish() { return "下载完成"; }
// Looked up by key, unlike the fixed texts around it.
std::string downloadSpeed() { return VXText::localString("DownloadSpeed"); }
std::string bitrateKB() { return "KB/s"; }
std::string downloadSpeedFormat() { return "%d" + bitrateKB(); }
// A format for one int: 25 gives " + 25KB/s" on a tablet and "+25KB/s" elsewhere, ready to follow
// the plain speed.
std::string acceleratedSpeedFormat(bool tablet) { return (tablet ? " + %d" : "+%d") + bitrateKB(); }
std::string autoCloudAcceleration() { return "云加速"; }
std::string smartPlayerisPlaying() { return "大屏幕正在播放，开启下载可能影响大屏幕播放"; }
std::string continueText() { return "继续"; }
std::string cancel() { return "取消"; }
std::string notShowAgain() { return "不再提示"; }
std::string notSupportAudio() { return "暂不支持网络音乐大屏幕"; }
}  // namespace VXDownloadText

}  // namespace vexo

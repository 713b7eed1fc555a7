/*
 * Turns a play list of records and links into a matching player screen, and gives that screen
 * access to its current item. The factory resets the process-wide state, resolves the start entry
 * with createTaskForObject, picks a player kind and hands over list and index. Afterwards the
 * record accessors go through currentRecord(), which resolves the entry again each time; the
 * shared cache makes a link yield the same record, not a new task, until the next factory call
 * clears it. The mutex guards that cache and the failure data, and is released before tasks are
 * created or messages posted.
 */
#include "vexo/player/VXPlayerMediaRecordsViewController.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/base/Format.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Singletons.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXText.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/player/VXFFmpegPlayerViewController.h"
#include "vexo/player/VXPlayMovieViewController.h"
#include "vexo/player/VXPlayerMessages.h"
#include "vexo/player/audio/VXAudioPlayerViewController.h"

namespace vexo {
namespace {

constexpr uint32_t kLogArea = 0x200000;
// Seconds, counted from the latest failure of the same link, not from the first.
constexpr double kRepeatedFailureWindow = 3.0;

// The factory's process-wide state: the records made for links during one factory call, whether a task
// error was shown during it, and the last failed link with the clock time of its failure.
struct FactoryState {
    // Guards the fields below. It is not recursive, so no function here may call
    // createTaskForObject or handleError while holding it.
    std::mutex lock;
    std::map<std::string, std::shared_ptr<VXMediaRecord>> taskCache;
    bool errorShown = false;
    std::optional<std::string> lastFailedLink;
    double lastFailureTime = 0;
};

// Callers keep the result in a local declared before their lock guard, so the mutex outlives the
// guard.
std::shared_ptr<FactoryState> state() { return platform::Singletons::get<FactoryState>(); }

bool isComponentLink(const std::string& text) {
    return StringNet::isVexoURL(text) || StringNet::isVexoHttpURL(text);
}

bool isMediaName(const std::string& text) {
    return StringMovie::isVideoFile(text) || StringMovie::isAudioFile(text);
}

std::string lastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool televisionPlaying() { return NScreenCtrlViewController::sharedNScreenCtrlViewController()->isPlaying(); }

// Fills every field, so a reused error object keeps nothing from an earlier failure. A null error
// means the caller does not want the details.
void writeError(platform::Error* error, int code, const std::string& text) {
    if (!error) return;
    error->domain = platform::URLErrorDomain;
    error->code = code;
    error->failingURL.clear();
    error->description = text;
    error->userInfo = platform::Value::dictionary();
    error->userInfo.set("NSLocalizedDescription", platform::Value(text));
}

// Gives null both for a null record and for one that is not a network download; callers use it as
// the test for "comes from the network".
std::shared_ptr<VXNetDownloadRecord> asNetRecord(const std::shared_ptr<VXMediaRecord>& record) {
    return std::dynamic_pointer_cast<VXNetDownloadRecord>(record);
}

std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

}  // namespace

// ---- factory ----

bool VXPlayerMediaRecordsViewController::isLocalPlaying(const std::shared_ptr<VXMediaRecord>& record) {
    if (!record) return false;
    auto net = asNetRecord(record);
    // A plain file record is local as it stands; a network record counts as local only once its
    // download has finished.
    return !net || net->status() == kDownloadStatusFinished;
}

// The order of the tests decides: the television wins over everything, then the system player for
// formats it supports, then audio, and FFmpeg takes the rest. With software decoding preferred, a
// supported video format falls through to FFmpeg.
VXPlayerKind VXPlayerMediaRecordsViewController::playerKindForRecord(const VXMediaRecord& record,
                                                                     bool televisionPlaying,
                                                                     bool softwareDecodeFirst) {
    if (televisionPlaying) return VXPlayerKind::Television;
    const std::string name = text(record.name());
    if (StringMovie::isSystemSupportedMovieFormmat(name) && !softwareDecodeFirst)
        return VXPlayerKind::SystemMovie;
    if (StringMovie::isAudioFile(name)) {
        // The cast to the network type is reached only when the dynamic_cast before it succeeded.
        // Unfinished network audio goes to the system player, and the audio screen gets complete
        // files only.
        const bool local =
            !dynamic_cast<const VXNetDownloadRecord*>(&record) ||
            static_cast<const VXNetDownloadRecord&>(record).status() == kDownloadStatusFinished;
        return local ? VXPlayerKind::Audio : VXPlayerKind::SystemMovie;
    }
    return VXPlayerKind::FFmpeg;
}

bool VXPlayerMediaRecordsViewController::sendRecordToTelevision(
    const std::shared_ptr<VXMediaRecord>& record) {
    auto net = asNetRecord(record);
    if (!net) return false;
    VexoNet::sharedVexoNet()->SetNplusFile(text(record->fullPath()));
    const std::string url = record->smartPlayerUrl();
    // Audio behind a component link is refused with a toast, and the download is left running
    // because the return comes before stopDownload.
    if (isComponentLink(url) && StringMovie::isAudioFile(text(record->name()))) {
        auto toast = VXAlertView::create({0, 0, 200, 50}, "暂不支持VEXO网络音乐投放到大屏幕");
        toast->show();
        return false;
    }
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    remote->setMediaName(text(record->name()), url, 0);
    remote->startPlay();
    remote->maximize();
    VXDownloadModel::sharedVXDownloadModel()->stopDownload(net);
    return true;
}

std::shared_ptr<VXPlayerMediaRecordsViewController>
VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecords(
    const std::vector<VXPlayEntry>& list, int32_t startPlayIndex, int32_t interfaceOrientation,
    DismissBlock didDismissBlock, platform::Error* error) {
    // Cleared up front, so that after a null result the caller can tell a described failure from
    // one without details.
    if (error) *error = platform::Error{};
    {
        auto s = state();
        // The block ends the lock before createTaskForObject, which takes the same mutex.
        std::lock_guard guard(s->lock);
        s->taskCache.clear();
        s->errorShown = false;
    }
    // The unsigned cast catches negative indexes too: -1 becomes 4294967295, which is not below
    // any realistic size, so the start falls back to entry 0. An index equal to the list size does
    // the same.
    if (static_cast<uint32_t>(startPlayIndex) >= list.size()) startPlayIndex = 0;
    if (list.empty()) return nullptr;
    // Only the start entry is resolved here; the others wait until the screen moves to them.
    auto record = createTaskForObject(list[static_cast<size_t>(startPlayIndex)], error);
    if (!record) return nullptr;

    const bool television = televisionPlaying();
    std::shared_ptr<VXPlayerMediaRecordsViewController> screen;
    switch (playerKindForRecord(*record, television,
                                VXPreferenceProxy::sharedVXPreferenceProxy()->isSoftwareDecodeFirst())) {
        case VXPlayerKind::Television:
            // Only network downloads go to the television; any other record opens nothing.
            sendRecordToTelevision(record);
            return nullptr;
        case VXPlayerKind::SystemMovie:
            screen = VXPlayMovieViewController::create();
            break;
        case VXPlayerKind::FFmpeg:
            screen = VXFFmpegPlayerViewController::create();
            break;
        case VXPlayerKind::Audio:
            screen = VXAudioPlayerViewController::create();
            break;
        case VXPlayerKind::None:
            return nullptr;
    }
    // The screen gets the corrected index, and its first currentRecord() finds the record just
    // made for a link in the cache.
    screen->setList(list, startPlayIndex);
    screen->setHidesBottomBarWhenPushed(true);
    screen->setDidDismissBlock(std::move(didDismissBlock));
    screen->setIntOrientation(interfaceOrientation);
    return screen;
}

std::shared_ptr<VXPlayerMediaRecordsViewController>
VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecords(
    const std::vector<VXPlayEntry>& list, int32_t startPlayIndex) {
    return createPlayerViewControllerWithRecords(list, startPlayIndex, 4, nullptr, nullptr);
}

std::shared_ptr<VXPlayerMediaRecordsViewController>
VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecord(
    const std::shared_ptr<VXMediaRecord>& record) {
    if (!record) return nullptr;
    return createPlayerViewControllerWithRecords({VXPlayEntry(record)}, 0);
}

// A record entry is checked and returned as it is, without the cache. A link is looked up in the
// cache, then opened as a file if one exists at that path, and otherwise made into a download
// task.
std::shared_ptr<VXMediaRecord> VXPlayerMediaRecordsViewController::createTaskForObject(
    const VXPlayEntry& entry, platform::Error* error) {
    if (const auto* held = std::get_if<std::shared_ptr<VXMediaRecord>>(&entry)) {
        const auto& record = *held;
        if (!record) return nullptr;
        // A record needs either a component link as its URL or a media file name as its path;
        // failing both gives null with the error left untouched.
        if (isComponentLink(text(record->url())) || isMediaName(text(record->fullPath()))) return record;
        return nullptr;
    }
    const auto* linkText = std::get_if<std::string>(&entry);
    if (!linkText) return nullptr;
    const std::string& link = *linkText;
    if (!isComponentLink(link) && !isMediaName(link)) {
        VXLOG_ERROR(kLogArea, "unsupported url:%@", link);
        writeError(error, 2, "无效或者不支持的URL格式!");
        return nullptr;
    }
    auto s = state();
    {
        std::lock_guard guard(s->lock);
        // Screens ask for the current record repeatedly, for instance at each speed refresh, and
        // this lookup keeps those calls from creating a task every time.
        if (auto found = s->taskCache.find(link); found != s->taskCache.end()) return found->second;
    }
    std::shared_ptr<VXMediaRecord> record;
    int code = 0;
    if (FileManagerCategory::fileExistsInPath(link)) {
        record = VXMediaRecord::fileRecordWithFileName(lastPathComponent(link), link);
    } else {
        // A task meant for the television does not start playing on the device.
        record =
            VXDownloadModel::sharedVXDownloadModel()->createTaskWithURL(link, !televisionPlaying(), &code);
    }
    if (record) {
        std::lock_guard guard(s->lock);
        // Failures are not cached, so the next call for the same link tries again.
        s->taskCache[link] = record;
        return record;
    }
    VXLOG_ERROR(kLogArea, "create task failed, error:%d, url:%@", code, link);
    bool repeated;
    {
        std::lock_guard guard(s->lock);
        // Every failure moves the time forward, so a link polled steadily stays quiet. With
        // failures at 10, 12 and 14.5 seconds, the last is 2.5 after its predecessor and counts as
        // repeated, though 4.5 after the first.
        repeated = s->lastFailedLink == link &&
                   platform::Clock::now() - s->lastFailureTime <= kRepeatedFailureWindow;
    }
    // Called outside the lock, because handleError takes it too.
    if (!repeated) handleError(code);
    if (code == -13) writeError(error, 1, "磁盘空间满!");
    std::lock_guard guard(s->lock);
    s->lastFailedLink = link;
    s->lastFailureTime = platform::Clock::now();
    return nullptr;
}

// Acts at most once between two factory calls, which reset errorShown. Only code -100 leads to a
// message, and none is posted while another player message is showing.
void VXPlayerMediaRecordsViewController::handleError(int32_t code) {
    {
        auto s = state();
        std::lock_guard guard(s->lock);
        if (s->errorShown) return;
        s->errorShown = true;
    }
    if (code != -100) return;
    if (VXPlayerMessageShowing()) return;
    VXPostPlayerFailureMessage(VXText::localString("ContainInvalidContent"));
}

// ---- play list ----

void VXPlayerMediaRecordsViewController::setList(const std::vector<VXPlayEntry>& list,
                                                 int32_t startPlayIndex) {
    _list = list;
    currentPlayingIndex_ = startPlayIndex;
}

VXPlayEntry VXPlayerMediaRecordsViewController::currentObject() const {
    // An index outside the list gives a default entry, so an empty list is harmless to callers
    // that check for a null record.
    if (currentPlayingIndex_ < 0 || currentPlayingIndex_ >= vidoeCount()) return {};
    return _list[static_cast<size_t>(currentPlayingIndex_)];
}

std::shared_ptr<VXMediaRecord> VXPlayerMediaRecordsViewController::currentRecord() const {
    // This can do real work: for an uncached link it may create a task or, on failure, raise a
    // message. The null error drops the details.
    return createTaskForObject(currentObject(), nullptr);
}

void VXPlayerMediaRecordsViewController::moveToNextVideo() {
    // Stops at the last entry: in a list of 3, index 2 gives min(3, 2) = 2. An empty list gives
    // -1, which currentObject() treats as out of range.
    currentPlayingIndex_ = std::min(currentPlayingIndex_ + 1, vidoeCount() - 1);
}

void VXPlayerMediaRecordsViewController::moveToPreivousVideo() {
    currentPlayingIndex_ = std::max(currentPlayingIndex_ - 1, 0);
}

void VXPlayerMediaRecordsViewController::moveToVideoAtIndex(int32_t index) {
    // An index outside the list is ignored and the current item stays.
    if (index >= 0 && index < vidoeCount()) currentPlayingIndex_ = index;
}

namespace {
// The name an entry shows in the play list, if it has one.
std::optional<std::string> entryName(const VXPlayEntry& entry) {
    if (const auto* record = std::get_if<std::shared_ptr<VXMediaRecord>>(&entry)) {
        if (*record) return (*record)->name();
    } else if (const auto* link = std::get_if<std::string>(&entry)) {
        // A link that yields no movie name shows its last path part; one ending in a slash has an
        // empty last part and so no name.
        if (auto movie = StringMovie::movieName(*link)) return movie;
        std::string last = lastPathComponent(*link);
        if (!last.empty()) return last;
    }
    return std::nullopt;
}
}  // namespace

std::vector<std::string> VXPlayerMediaRecordsViewController::videoNames() const {
    std::vector<std::string> names;
    names.reserve(_list.size());
    // Entries without a name are left out, so a row here can differ from the list index;
    // listIndexOfNameRow translates it back.
    for (const auto& entry : _list)
        if (auto name = entryName(entry)) names.push_back(std::move(*name));
    return names;
}

// Must count by the same entryName test as videoNames, or a tapped row would open the wrong item.
int32_t VXPlayerMediaRecordsViewController::listIndexOfNameRow(long row) const {
    long seen = -1;
    // Only named entries raise the count. With a named, a nameless and a named entry, row 1 skips
    // index 1 and returns 2. A negative or too large row matches nothing and gives -1.
    for (std::size_t i = 0; i < _list.size(); ++i)
        if (entryName(_list[i]) && ++seen == row) return static_cast<int32_t>(i);
    return -1;
}

bool VXPlayerMediaRecordsViewController::detectIsLocalPlaying() {
    // The flag is a snapshot; it has to be taken again after the current item changes or its
    // download finishes.
    bIsLocalPlaying = isLocalPlaying(currentRecord());
    return bIsLocalPlaying;
}

bool VXPlayerMediaRecordsViewController::isAudio() const {
    auto record = currentRecord();
    return record && StringMovie::isAudioFile(text(record->name()));
}

std::string VXPlayerMediaRecordsViewController::currentUrl() const {
    auto record = currentRecord();
    return record ? text(record->url()) : "";
}

std::string VXPlayerMediaRecordsViewController::currentVideoName() const {
    auto record = currentRecord();
    return record ? text(record->name()) : "";
}

std::optional<platform::URL> VXPlayerMediaRecordsViewController::currentRecordURL() const {
    auto record = currentRecord();
    if (!record) return std::nullopt;
    if (isLocalPlaying(record)) return platform::URL::fileURLWithPath(text(record->fullPath()));
    auto net = asNetRecord(record);
    if (!net) return std::nullopt;
    // Only the file name is encoded; the scheme, host, port and folders stay. The text is taken apart and
    // rejoined as a path, which drops empty components (so the scheme's "//" too, put back after).
    const std::string local = text(net->localURL());
    std::vector<std::string> components;
    // A missing slash is read as the end of the text, so the last component is taken and start
    // then passes the size, ending the loop. An empty text runs once and adds nothing.
    for (std::size_t start = 0; start <= local.size();) {
        const std::size_t slash = std::min(local.find('/', start), local.size());
        if (slash > start) components.push_back(local.substr(start, slash - start));
        start = slash + 1;
    }
    // The split loses a leading slash, so it is put back for a text that is a plain path.
    std::string joined = !local.empty() && local.front() == '/' ? "/" : "";
    // The components "http:", "host:80", "dir" and "a b.mkv" are joined with single slashes, and
    // only the last one is encoded.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) joined += components[i] + "/";
    if (!components.empty()) joined += StringURL::urlencode(components.back());
    std::string url;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        url += joined[i];
        // Doubles the slash after "http:" and leaves "host:80" alone, since its colon is followed
        // by a digit.
        if (joined[i] == ':' && i + 1 < joined.size() && joined[i + 1] == '/') url += '/';
    }
    return platform::URL::URLWithString(url);
}

uint64_t VXPlayerMediaRecordsViewController::currentRecordDownloadedLen() const {
    auto net = asNetRecord(currentRecord());
    return net ? net->downloadedLen() : 0;
}

double VXPlayerMediaRecordsViewController::currentRecordDuration() const {
    auto record = currentRecord();
    if (!record) return 0;
    try {
        // stod throws on text without a leading number, an empty duration included, and on values
        // out of range; both count as 0.
        return std::stod(text(record->duration()));
    } catch (...) {
        return 0;
    }
}

void VXPlayerMediaRecordsViewController::setCurrentRecordDuration(double seconds) {
    // Stored as text with six decimals, 90.5 as "90.500000", which currentRecordDuration can
    // parse.
    if (auto record = currentRecord()) record->setDuration(platform::stringWithFormat("%lf", seconds));
}

double VXPlayerMediaRecordsViewController::currentRecordPlaybackProgress() const {
    auto record = currentRecord();
    return record ? record->playbackProgress() : 0;
}

void VXPlayerMediaRecordsViewController::setCurrentRecordPlaybackProgress(double seconds) {
    if (auto record = currentRecord()) record->setPlaybackProgress(static_cast<int>(seconds));
}

std::optional<std::string> VXPlayerMediaRecordsViewController::currentRecordHash() const {
    // Only peer-to-peer records have a hash; any other record gives no value, as distinct from an
    // empty hash.
    auto p2p = std::dynamic_pointer_cast<VXP2PDownloadRecord>(currentRecord());
    if (!p2p) return std::nullopt;
    return p2p->hash();
}

uint32_t VXPlayerMediaRecordsViewController::currentRecordDownloadSpeed() const {
    auto net = asNetRecord(currentRecord());
    if (!net) return 0;
    // Tasks that are not ordinary have their figures refreshed by the model first; an ordinary
    // task's speed is read as it stands.
    if (!net->isOrdinaryTask()) VXDownloadModel::sharedVXDownloadModel()->refreshProgress();
    // The shift divides by 1024 and drops the rest: 2560 bytes per second gives 2, and anything
    // under 1024 gives 0.
    return net->downloadSpeed() >> 10;
}

std::optional<std::string> VXPlayerMediaRecordsViewController::currentRecordDownloadSpeedString() const {
    // No value means the item is not a network download, while "0KB/s" means a download that is
    // standing still.
    if (!asNetRecord(currentRecord())) return std::nullopt;
    return platform::stringWithFormat("%dKB/s", static_cast<int>(currentRecordDownloadSpeed()));
}

std::optional<std::string> VXPlayerMediaRecordsViewController::currentAccelerationSpeedString() const {
    auto p2p = std::dynamic_pointer_cast<VXP2PDownloadRecord>(currentRecord());
    if (!p2p) return std::nullopt;
    if (!p2p->isOrdinaryTask()) VXDownloadModel::sharedVXDownloadModel()->refreshProgress();
    return platform::stringWithFormat("%dKB/s", static_cast<int>(p2p->acceleratedSpeed() >> 10));
}

bool VXPlayerMediaRecordsViewController::isCloudAccleration() const {
    auto net = asNetRecord(currentRecord());
    return net && net->isAccelerated();
}

void VXPlayerMediaRecordsViewController::saveLastPlayDate() {
    if (auto record = currentRecord()) record->saveLastPlayDate();
}

// The date and position are set on the record before savePlaybackTimeWithDuration, so the save
// sees the new values.
void VXPlayerMediaRecordsViewController::savePlaybackTime(double time, double duration) {
    VXLOG(kLogArea, "save playback time:%lf, duration:%lf\n", time, duration);
    auto record = currentRecord();
    if (!record) return;
    record->setLastPlayDate(platform::Date::now());
    // A time that is not a number (no player yet) saves as the start; converting it to int is undefined.
    record->setPlaybackProgress(std::isfinite(time) ? static_cast<int>(time) : 0);
    record->savePlaybackTimeWithDuration(duration);
}

void VXPlayerMediaRecordsViewController::viewDidDisappear(bool animated) {
    // The date is saved again here, after the screen has gone, so it is also recorded for a screen
    // that never called savePlaybackTime.
    VXViewController::viewDidDisappear(animated);
    saveLastPlayDate();
}

}  // namespace vexo

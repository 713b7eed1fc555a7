/*
 * Finds devices on the local Wi-Fi and keeps a connection to one of them alive. Answers enter
 * through the message callback, which fills a process-wide shared state; the end of a search
 * publishes the devices found there, and connecting clones one and starts a thread that sends
 * heartbeats. That thread judges the connection by the age of the last answer and posts each
 * change to the delegates on the main thread. The old thread is stopped before a new one starts or
 * the connection state is reset.
 */
#include "vexo/multiscreen/NScreenConnectModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/base/Collation.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

constexpr std::uint32_t kLog = 0x1;
constexpr double kPassInterval = 0.2;
// A found device that has not answered for longer than this is dropped when a search ends.
constexpr double kSearchKeepSeconds = 20.0;

// State shared by the model, the receive handler and the connection thread.
struct NScreenSharedState {
    // Guards the list and is held while its entries are updated. The model's own mutex may be
    // taken inside it, so taking them the other way round could deadlock.
    std::mutex foundLock;
    std::vector<NScreenDevicePtr> found;
    // Goes from idle to connecting with the first heartbeat, to connected with an answer, then
    // between connected and lost. Stopping returns it to idle, pausing sets it to lost.
    std::atomic<int> connectState{NSCREEN_STATE_IDLE};
    // In whole clock seconds, and written for the kept device's heartbeat answers alone. Starting
    // a thread or resuming sets it 21 seconds back, so that it counts as stale.
    std::atomic<long long> lastAnswerTime{0};
    std::atomic<std::uint64_t> passes{0};
    std::atomic<std::uint64_t> heartbeats{0};
    // The kept device, for the sender checks of the receive handler.
    std::mutex keptLock;
    NScreenDevicePtr kept;

    // Hands out a counted pointer, so the caller can use the device after the lock is released.
    NScreenDevicePtr keptDevice() {
        std::lock_guard lock(keptLock);
        return kept;
    }
};

std::shared_ptr<NScreenSharedState> shared() { return platform::Singletons::get<NScreenSharedState>(); }

// Whole clock seconds: the heartbeat rules count whole seconds.
long long wholeSeconds() { return static_cast<long long>(std::floor(platform::Clock::now() + 1e-6)); }

// The answer's text: from offset 16 to the end of the message or an earlier zero byte.
std::string answerText(const unsigned char* message, int length) {
    // A message of 16 bytes or fewer carries no text, and leaving here keeps the size below from
    // going negative.
    if (length <= 16) return {};
    const char* begin = reinterpret_cast<const char*>(message) + 16;
    const std::size_t size = static_cast<std::size_t>(length - 16);
    // For a 20-byte message whose last four bytes are a, b, zero and c, the text is "ab".
    const void* nul = std::memchr(begin, 0, size);
    return std::string(begin, nul ? static_cast<const char*>(nul) : begin + size);
}

// Empty parts are kept: "a;;b" gives three parts, and a text without the separator gives one. The
// result therefore has at least one element, and callers check for the further ones they read.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// The dictionary has a single entry whose key tells the kind of news. The observer added in setUp
// passes it to the status delegate.
void postPlayInfo(const char* key, std::string text) {
    auto info = std::make_shared<platform::Value>(
        platform::Value::dictionary({{key, platform::Value(std::move(text))}}));
    platform::NotificationCenter::defaultCenter()->postNotificationName(kNScreenReceivePlayInfoNotification,
                                                                        info);
}

}  // namespace

int nscreen_compare_device_name(const NScreenDevice& a, const NScreenDevice& b) {
    return platform::localizedCompare(a.name(), b.name());
}

int nscreen_message_callback(std::uint32_t type, const unsigned char* message, int length,
                             const char* sender) {
    // The callback gets no pointer to the model, so everything it needs comes from the shared
    // state. It returns 0 for ignored messages too.
    auto state = shared();
    const std::string from = sender ? sender : "";
    const std::string text = answerText(message, length);
    const NScreenDevicePtr kept = state->keptDevice();
    // The sender is matched by address alone. Without a sender or a kept device this is false, and
    // heartbeats and play news are then ignored.
    const bool fromKept = kept && !from.empty() && kept->ipAddr() == from;
    switch (type) {
        case PEER_MESSAGE_FIND_PEER: {
            VXLOG(kLog, "PEER_MESSAGE_FIND_PEER");
            const std::vector<std::string> parts = split(text, ';');
            // Address and name come first; a third field must be present though it is not read.
            if (parts.size() < 3) return 0;
            auto device = NScreenDevice::create();
            device->setIpAddr(parts[0]);
            device->setName(parts[1]);
            device->setSearchTime(platform::Clock::now());
            // Posted before foundLock is taken, so an observer may take that lock itself. The
            // observer in setUp answers with a version query to this address.
            platform::NotificationCenter::defaultCenter()->postNotificationName(
                kNScreenFindDeviceNotification, device);
            {
                std::lock_guard lock(state->foundLock);
                auto it =
                    std::find_if(state->found.begin(), state->found.end(),
                                 [&](const NScreenDevicePtr& d) { return d->isEqualtoDevice(device.get()); });
                // A known device keeps its entry, and with it the version and other fields learnt
                // earlier; just the time and the address are renewed.
                if (it != state->found.end()) {
                    (*it)->setSearchTime(device->searchTime());
                    (*it)->setIpAddr(device->ipAddr());
                } else {
                    state->found.push_back(device);
                }
            }
            // The kept device follows its device to a new address.
            if (kept && kept->isEqualtoDevice(device.get())) kept->setIpAddr(device->ipAddr());
            break;
        }
        case PEER_MESSAGE_HEARTBEAT:
            // Only the kept device's answers keep the connection alive.
            if (fromKept) state->lastAnswerTime = wholeSeconds();
            break;
        case PEER_MESSAGE_OLD_MUSIC_INFO:
            if (fromKept) postPlayInfo(kNScreenOldMusicInfoKey, text);
            break;
        // Both message types go out under the same key, so receivers cannot tell them apart by it.
        case PEER_MESSAGE_OLD_PLAY_INFO:
        case PEER_MESSAGE_PLAY_INFO:
            if (fromKept) postPlayInfo(kNScreenPlayInfoKey, text);
            break;
        // Here the value comes first and the address second, the reverse of the find answer's
        // order.
        case PEER_MESSAGE_WIFI_STATUS: {
            const std::vector<std::string> parts = split(text, ';');
            if (parts.size() < 2) break;
            std::lock_guard lock(state->foundLock);
            for (const auto& device : state->found) {
                if (parts[1] == device->ipAddr()) device->setIsConfig(!parts[0].empty());
            }
            break;
        }
        case PEER_MESSAGE_VERSION: {
            const std::vector<std::string> parts = split(text, ';');
            if (parts.size() < 2) break;
            std::lock_guard lock(state->foundLock);
            for (const auto& device : state->found) {
                if (device->ipAddr() == parts[1]) device->setVersion(parts[0]);
            }
            // The kept device is a clone and not an entry of the found list, so the loop above
            // does not reach it.
            if (kept && kept->ipAddr() == parts[1]) kept->setVersion(parts[0]);
            break;
        }
        default: {
            // A negative length becomes 0 here; cast directly it would turn into a huge size.
            std::string bytes(reinterpret_cast<const char*>(message),
                              static_cast<std::size_t>(std::max(length, 0)));
            VXLOG(kLog, "Unknon message!");
            // Every byte, zero bytes too.
            VXLOG(kLog, "%@\n", bytes);
            break;
        }
    }
    return 0;
}

// One heartbeat thread working on one kept device: its passes run on a 200 ms timer of its own run loop.
class NScreenConnectModel::ConnectionThread {
public:
    ConnectionThread(std::weak_ptr<NScreenConnectModel> owner, NScreenDevicePtr device,
                     std::shared_ptr<NScreenModel> bridge)
        : _owner(std::move(owner)), _device(std::move(device)), _bridge(std::move(bridge)) {
        // Started in the constructor's body, once the fields that run reads have their values.
        _thread = std::thread([this] { run(); });
    }
    ~ConnectionThread() { cancel(); }

    void cancel() {
        // Set before the join, since the thread leaves its loop on seeing it. After a join the
        // thread no longer touches the device or the shared state, which lets callers reset both.
        _cancelled->store(true);
        if (_thread.joinable()) {
            // A thread cannot join itself, so on its own thread the handle is passed on instead.
            if (_thread.get_id() == std::this_thread::get_id())
                platform::BackgroundThreads::joinLater(std::move(_thread));
            else
                _thread.join();
        }
    }

private:
    // Two things end the loop: a cancel from outside, or the device's flag being cleared, as a
    // pass does when it gives up.
    bool running() const { return !_cancelled->load() && _device->shouldConnect(); }

    // Runs `call` with the model on the main thread, without waiting; dropped when the connection was
    // stopped before it ran (a give-up that crossed the screen's own limit must not fail twice).
    template <class Call>
    void onMain(Call call) {
        // The task captures copies and not this, because it may run after the thread object is
        // gone.
        platform::performOnMainThread(
            [owner = _owner, cancelled = _cancelled, call] {
                if (cancelled->load()) return;
                if (auto model = owner.lock()) call(*model);
            },
            false);
    }

    void run() {
        platform::Thread::setCurrentName("nscreen_task_live");
        auto state = shared();
        _start = wholeSeconds();
        _lastBeat = _start;
        // With an age of 21 against a limit of 20 the connection starts out stale, so it takes a
        // new answer to report it as connected.
        state->lastAnswerTime = _start - 21;
        platform::RunLoop& loop = platform::RunLoop::current();
        // The first pass runs at once instead of waiting for the timer, so from the idle state the
        // first heartbeat leaves without delay.
        pass(*state);
        if (running()) {
            auto timer =
                platform::Timer::scheduledTimer(kPassInterval, true, [this, state](platform::Timer&) {
                    if (running()) pass(*state);
                });
            while (running()) loop.runUntil([this] { return !running(); }, 3600.0);
            // The timer's block uses this object directly, so it is stopped before run ends.
            timer->invalidate();
        }
        loop.clear();
        _device->setConnected(false);
        VXLOG(kLog, "nscreen_task_live exit!");
    }

    // Judges the connection by the last answer's age, then sends a heartbeat if one is due, then
    // checks whether to give up. The order matters: an answer that has just arrived changes the
    // state before the give-up check reads it.
    void pass(NScreenSharedState& state) {
        const long long now = wholeSeconds();
        // The limit is inclusive: an answer at second 100 still counts at 120 and is stale at 121.
        if (now - state.lastAnswerTime.load() <= 20) {
            int expected = NSCREEN_STATE_CONNECTING;
            // The exchange succeeds once per change, so later passes do not repeat the news. When
            // it fails it puts the actual state into expected, which the test for a lost
            // connection below relies on.
            if (state.connectState.compare_exchange_strong(expected, NSCREEN_STATE_CONNECTED)) {
                // Set before the news goes out: a delegate that redraws on didConnect must see the device
                // connected, or the connected row shows no check mark until the next redraw.
                _device->setConnected(true);
                onMain([](NScreenConnectModel& m) {
                    if (auto d = m.connectDelegate()) d->didConnect();
                });
            } else if (expected == NSCREEN_STATE_LOST) {
                state.connectState = NSCREEN_STATE_CONNECTED;
                _device->setConnected(true);
                onMain([](NScreenConnectModel& m) {
                    if (auto d = m.statusDelegate()) d->didReConnect();
                    if (auto d = m.connectDelegate()) d->didReConnect();
                });
            }
        } else {
            int expected = NSCREEN_STATE_CONNECTED;
            // Just an established connection can be lost. One still connecting stays so and is
            // left to the time limit further down.
            if (state.connectState.compare_exchange_strong(expected, NSCREEN_STATE_LOST)) {
                _device->setConnected(false);
                onMain([](NScreenConnectModel& m) {
                    if (auto d = m.statusDelegate()) d->didLoseConnect();
                    if (auto d = m.connectDelegate()) d->didLoseConnect();
                });
            }
        }
        // In whole seconds, more than 5 means a beat every 6 seconds. The time is noted even when
        // sending fails, so a failed beat waits its turn and is not counted.
        if (now - _lastBeat > 5) {
            if (_bridge->sendHeartbeat(_device->ipAddr())) ++state.heartbeats;
            _lastBeat = now;
        } else if (state.connectState.load() == NSCREEN_STATE_IDLE) {
            if (_bridge->sendHeartbeat(_device->ipAddr())) ++state.heartbeats;
            // Backdated so that the second beat follows sooner: after a first beat at second 100
            // this holds 97, and at 103 the difference of 6 passes the test above.
            _lastBeat = now - 3;
            state.connectState = NSCREEN_STATE_CONNECTING;
        }
        // A first connection is given up after more than 10 seconds: started at 100, it fails at
        // 111. A lost one is not in the connecting state, so its heartbeats go on.
        if (!_device->connected() && state.connectState.load() == NSCREEN_STATE_CONNECTING &&
            now - _start > 10) {
            onMain([](NScreenConnectModel& m) {
                if (auto d = m.connectDelegate()) d->didConnectFail();
            });
            // Makes running() false, which ends the thread from within without a cancel; the news
            // posted above can therefore still be delivered.
            _device->setShouldConnect(false);
        }
        ++state.passes;
    }

    // Weak, because the model owns this object and a strong pointer back would keep both alive.
    std::weak_ptr<NScreenConnectModel> _owner;
    // The same object the model keeps, so the flags it sets there are seen by the thread.
    NScreenDevicePtr _device;
    std::shared_ptr<NScreenModel> _bridge;
    // Shared with the news the thread posts, which is dropped once the connection is stopped.
    std::shared_ptr<std::atomic<bool>> _cancelled = std::make_shared<std::atomic<bool>>(false);
    long long _start = 0;
    long long _lastBeat = 0;
    std::thread _thread;
};

std::shared_ptr<NScreenConnectModel> NScreenConnectModel::shareNScreenConnectModel() {
    return platform::Singletons::get<NScreenConnectModel>([] {
        auto model = std::make_shared<NScreenConnectModel>();
        // A separate step after construction, because setUp calls weak_from_this, which needs a
        // shared pointer that already owns the model.
        model->setUp();
        return model;
    });
}

NScreenConnectModel::NScreenConnectModel() = default;

void NScreenConnectModel::setUp() {
    shared();  // the found list exists before the first answer can arrive
    _nscreenModel = NScreenModel::create();
    _nscreenModel->initNScreenCoreWithCallBack(nscreen_message_callback);
    _reachability = platform::Reachability::reachabilityForLocalWiFi();
    // Assumed reachable at first, so an initial check that finds no Wi-Fi counts as a change and
    // is reported.
    _isConnectWifi = true;

    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<NScreenConnectModel> weak = weak_from_this();
    // This and the observers below are registered with the model as owner, which is how the
    // destructor removes them together. The news is moved to the main thread, where the delegate
    // is looked up at the time of delivery.
    center->addObserver(
        kNScreenReceivePlayInfoNotification, nullptr,
        [weak](const platform::Notification& n) {
            auto info = n.objectAs<platform::Value>();
            if (!info) return;
            platform::performOnMainThread(
                [weak, info] {
                    auto model = weak.lock();
                    if (!model) return;
                    if (auto d = model->statusDelegate()) d->didReceivePlayInfo(*info);
                },
                false);
        },
        this);
    center->addObserver(
        kNScreenFindDeviceNotification, nullptr,
        [bridge = _nscreenModel](const platform::Notification& n) {
            if (auto device = n.objectAs<NScreenDevice>()) bridge->queryVersion(device->ipAddr());
        },
        this);
    center->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto model = weak.lock()) model->applicationDidBecomeActive();
        },
        this);
    center->addObserver(
        platform::ApplicationWillResignActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto model = weak.lock()) model->applicationWillResignActive();
        },
        this);
}

NScreenConnectModel::~NScreenConnectModel() {
    // Observers go first, so that no notification starts new work while the timer, the delayed
    // resume and the thread are being taken down.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_searchTimer) _searchTimer->invalidate();
    if (_resumeToken) platform::cancelDelayedPerform(_resumeToken);
    _deviceConnectThread.reset();
}

// Having no value is the result of lost Wi-Fi, while an empty list means that a search ended
// without finding a device. The vector is a copy, the devices in it are shared.
std::optional<std::vector<NScreenDevicePtr>> NScreenConnectModel::peerArray() const {
    std::lock_guard lock(_mutex);
    return _peerArray;
}

void NScreenConnectModel::setPeerArray(std::optional<std::vector<NScreenDevicePtr>> peers) {
    std::lock_guard lock(_mutex);
    _peerArray = std::move(peers);
}

NScreenDevicePtr NScreenConnectModel::ConnectDevice() const {
    std::lock_guard lock(_mutex);
    return _connectDevice;
}

void NScreenConnectModel::setConnectDevice(NScreenDevicePtr device) {
    {
        // The first lock is released before the second is taken, so the two are not nested. Both
        // fields must hold the same object, or the callback would check senders against another
        // device than the one being connected.
        std::lock_guard lock(_mutex);
        _connectDevice = device;
    }
    auto state = shared();
    std::lock_guard lock(state->keptLock);
    state->kept = std::move(device);
}

void NScreenConnectModel::setConnectDelegate(std::weak_ptr<NScreenConnectDelegate> delegate) {
    std::lock_guard lock(_mutex);
    _connectDelegate = std::move(delegate);
}

void NScreenConnectModel::setStatusDelegate(std::weak_ptr<NScreenStatusDelegate> delegate) {
    std::lock_guard lock(_mutex);
    _statusDelegate = std::move(delegate);
}

std::shared_ptr<NScreenConnectDelegate> NScreenConnectModel::connectDelegate() const {
    // The weak pointer is locked under the mutex but the delegate is called by the caller after it
    // is released, so a delegate may call back into the model.
    std::lock_guard lock(_mutex);
    return _connectDelegate.lock();
}

std::shared_ptr<NScreenStatusDelegate> NScreenConnectModel::statusDelegate() const {
    std::lock_guard lock(_mutex);
    return _statusDelegate.lock();
}

void NScreenConnectModel::setIsConnectWifi(bool reachable) {
    _isConnectWifi = reachable;
    if (auto d = statusDelegate()) d->wifiConnectDidChange(reachable);
    if (auto d = connectDelegate()) d->wifiConnectDidChange(reachable);
}

int NScreenConnectModel::connectState() { return shared()->connectState.load(); }

std::vector<NScreenDevicePtr> NScreenConnectModel::foundDevices() {
    auto state = shared();
    std::lock_guard lock(state->foundLock);
    return state->found;
}

std::uint64_t NScreenConnectModel::connectionPasses() { return shared()->passes.load(); }

std::uint64_t NScreenConnectModel::heartbeatsSent() { return shared()->heartbeats.load(); }

long long NScreenConnectModel::lastAnswerTime() { return shared()->lastAnswerTime.load(); }

bool NScreenConnectModel::reachabilityWifi() {
    if (!_reachability) return false;
    const bool reachable = _reachability->currentReachabilityStatus() == platform::ReachableViaWiFi;
    // Delegates hear of changes only, and before the lists below are emptied, so during that call
    // they still see the old devices.
    if (reachable != _isConnectWifi.load()) setIsConnectWifi(reachable);
    if (!reachable) {
        auto state = shared();
        std::lock_guard lock(state->foundLock);
        state->found.clear();
        setPeerArray(std::nullopt);
    }
    return reachable;
}

bool NScreenConnectModel::resetNscreenCore() { return _nscreenModel->resetNscreenCore(); }

bool NScreenConnectModel::searchPeerWithtimeOut(double seconds) {
    VXLOG(kLog, "start search");
    // An earlier search's timer is dropped, so that overlapping searches end once, at the latest
    // one's time.
    if (_searchTimer) {
        _searchTimer->invalidate();
        _searchTimer.reset();
    }
    if (!reachabilityWifi()) {
        if (auto d = connectDelegate()) d->wifiConnectDidChange(false);
        return false;
    }
    // When the search cannot be sent, the delegate is told at once that it has finished, and no
    // timer is started.
    if (!_nscreenModel->searchPeer()) {
        if (auto d = connectDelegate()) d->didFinishSearchDevice();
        return false;
    }
    std::weak_ptr<NScreenConnectModel> weak = weak_from_this();
    // The time is a window for answers, which gather in the found list until endSearch publishes
    // them.
    _searchTimer = platform::Timer::scheduledTimer(seconds, false, [weak](platform::Timer&) {
        if (auto model = weak.lock()) model->endSearch();
    });
    return true;
}

bool NScreenConnectModel::stopSearchPeer() {
    // Stops the timer alone: nothing is published, no delegate is told, and answers still arriving
    // go on filling the found list.
    if (_searchTimer) {
        _searchTimer->invalidate();
        _searchTimer.reset();
    }
    return true;
}

void NScreenConnectModel::endSearch() {
    _searchTimer.reset();
    auto state = shared();
    const double now = platform::Clock::now();
    // The kept device and the published list are read before foundLock is taken, which keeps the
    // model's mutex out of the locked part until the result is stored.
    const NScreenDevicePtr kept = ConnectDevice();
    const std::vector<NScreenDevicePtr> published = peerArray().value_or(std::vector<NScreenDevicePtr>{});
    std::vector<NScreenDevicePtr> result;
    {
        std::lock_guard lock(state->foundLock);
        // A device last heard at 100 is still kept at 120 and dropped at 121.
        std::erase_if(state->found, [now](const NScreenDevicePtr& d) {
            return now - d->searchTime() > kSearchKeepSeconds;
        });
        for (const auto& device : state->found) {
            auto it = std::find_if(published.begin(), published.end(), [&](const NScreenDevicePtr& p) {
                return p->isEqualtoDevice(device.get());
            });
            if (it != published.end()) {
                // The published object stays, but carries the device's current address and version.
                (*it)->setIpAddr(device->ipAddr());
                // An unknown version does not overwrite one learnt before.
                if (auto v = device->version()) (*it)->setVersion(v);
                result.push_back(*it);
                continue;
            }
            if (kept && kept->isEqualtoDevice(device.get()) && kept->connected()) device->setConnected(true);
            // A clone is published because the callback goes on writing to the found entry.
            result.push_back(device->clone());
        }
        // Devices with equal names keep the order in which they were found.
        std::stable_sort(result.begin(), result.end(),
                         [](const NScreenDevicePtr& a, const NScreenDevicePtr& b) {
                             return nscreen_compare_device_name(*a, *b) < 0;
                         });
        setPeerArray(result);
    }
    // Once this is stored, becoming active no longer starts a search by itself.
    if (!result.empty())
        platform::UserDefaults::standardUserDefaults()->setBool(true, kNScreenHaveSearchSmartPlayerKey);
    if (auto d = connectDelegate()) d->didFinishSearchDevice();
}

void NScreenConnectModel::startConnectionThread() {
    NScreenDevicePtr device = ConnectDevice();
    if (!device) return;
    // The new thread starts before the assignment destroys the old one, so callers stop the old
    // one first, or two would run side by side for a moment.
    _deviceConnectThread = std::make_unique<ConnectionThread>(weak_from_this(), device, _nscreenModel);
}

// Destroying the object cancels and joins the thread, so this may wait for a pass to finish.
void NScreenConnectModel::stopConnectionThread() { _deviceConnectThread.reset(); }

bool NScreenConnectModel::connectDevice(const NScreenDevicePtr& device) {
    if (!device) return false;
    // An earlier thread would otherwise heartbeat its own copy for ever: nothing could clear its flag.
    stopConnectionThread();
    auto kept = device->clone();
    // Set before the thread starts, which would otherwise leave after its first pass.
    kept->setShouldConnect(true);
    setConnectDevice(kept);
    startConnectionThread();
    // The status delegate is told straight away, before any answer; the connect delegate hears
    // from the thread's passes.
    if (auto d = statusDelegate()) d->didReConnect();
    return true;
}

bool NScreenConnectModel::reConnectDevice() {
    stopConnectionThread();
    startConnectionThread();
    return true;
}

bool NScreenConnectModel::stopConnectDevice() {
    // The thread goes first, so no late pass can overwrite the flags and the idle state set below.
    stopConnectionThread();
    if (auto device = ConnectDevice()) {
        device->setShouldConnect(false);
        device->setConnected(false);
    }
    shared()->connectState = NSCREEN_STATE_IDLE;
    setConnectDevice(nullptr);
    return true;
}

void NScreenConnectModel::pauseConnectDevice() {
    stopConnectionThread();
    if (auto device = ConnectDevice()) {
        device->setShouldConnect(false);
        device->setConnected(false);
    }
    // The device stays kept and the state is lost, not idle, so the next answer after a resume is
    // reported as a reconnection.
    shared()->connectState = NSCREEN_STATE_LOST;
}

void NScreenConnectModel::resumeConnectDevice() {
    shared()->lastAnswerTime = wholeSeconds() - 21;
    auto device = ConnectDevice();
    if (!device) return;
    // Pausing cleared this flag, and the new thread reads it right after its first pass.
    device->setShouldConnect(true);
    stopConnectionThread();
    startConnectionThread();
}

void NScreenConnectModel::applicationWillResignActive() {
    // The heartbeat thread is stopped before the network it sends through is closed.
    pauseConnectDevice();
    _nscreenModel->closeNetwork();
}

void NScreenConnectModel::applicationDidBecomeActive() {
    if (!platform::UserDefaults::standardUserDefaults()->boolForKey(kNScreenHaveSearchSmartPlayerKey)) {
        // Without a connect delegate this automatic search reports to no screen.
        setConnectDelegate({});
        searchPeerWithtimeOut(5.0);
    }
    resetNscreenCore();
    // Becoming active twice within a second leaves one resume, a second after the latest.
    if (_resumeToken) platform::cancelDelayedPerform(_resumeToken);
    std::weak_ptr<NScreenConnectModel> weak = weak_from_this();
    _resumeToken = platform::performOnMainThreadAfter(1.0, [weak] {
        if (auto model = weak.lock()) {
            // The token is spent once the task runs, and clearing it keeps later code from
            // cancelling it.
            model->_resumeToken = 0;
            model->resumeConnectDevice();
        }
    });
}

}  // namespace vexo

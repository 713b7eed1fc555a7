/*
 * Runs the peer-to-peer engine behind one shared object. The first use launches a background
 * thread that refreshes the configuration file, fills in the engine settings, creates the engine
 * and posts a notification. The forwarding methods go through withEngine, which triggers that
 * start without waiting for it and returns -1 while there is no engine. Each forwarded call holds
 * _gate shared for its whole length, and clear takes it exclusively, so the engine is not released
 * under a running call.
 */
#include "vexo/netmodule/VexoNet.h"


#include <arpa/inet.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/VexoIni.h"
#include "p2p/core/VexoNet.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/engine/VexoNetEntry.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/FileManagerCategory.h"

namespace vexo {

const char* const NotificationP2PInitComplete = "NotificationP2PInitComplete";

namespace {

const platform::log::Logger kLog("vexo.net");

std::atomic<VexoNet::FinishHandler> g_finishHandler{nullptr};

// The two functions travel as a pair, so that an engine is released by the partner of the function
// that created it.
struct EngineEntry {
    VexoNet::CreateFunction create = &CreateVexoNet;
    VexoNet::ReleaseFunction release = &ReleaseVexoNet;
};
std::mutex g_entryMutex;
EngineEntry g_entry;

// Returns a copy taken under the lock, so the pair can't be half replaced and the slow create call
// runs without g_entryMutex.
EngineEntry engineEntry() {
    std::lock_guard<std::mutex> guard(g_entryMutex);
    return g_entry;
}

// An empty folder gives the bare name rather than a path at the root; "/a" and "/a/" both give
// "/a/name".
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The peer id the engine stores after its tracker login and reads back at its next start: a fresh packaged
// copy would drop it, and the engine would come up as a new peer at every start while the tracker still
// lists the old id for the tasks it shares.
struct KeptKey {
    const char* section;
    const char* key;
};
constexpr KeptKey kKeptKeys[] = {{"VEXOTERMINAL", "UserID"}};

// A key that is missing or empty reads as "" and is left out, so the fresh file keeps its own
// value for it.
std::vector<std::pair<KeptKey, std::string>> readKeptKeys(const std::string& path) {
    std::vector<std::pair<KeptKey, std::string>> kept;
    for (const KeptKey& key : kKeptKeys) {
        char value[1024] = {};
        VexoGetPrivateProfileString(key.section, key.key, "", value, sizeof value, path.c_str());
        if (value[0] != '\0') kept.emplace_back(key, value);
    }
    return kept;
}

}  // namespace

// The start thread uses this object and may still install an engine, so it has to be joined before
// clear looks for one to release.
VexoNet::~VexoNet() {
    finishStart();
    clear();
}

std::shared_ptr<VexoNet> VexoNet::sharedVexoNet() { return platform::Singletons::get<VexoNet>(); }

void VexoNet::initialize() { sharedVexoNet()->startOnce(); }

// Returns as soon as the thread is launched. The once flag is never rearmed: after clear, later
// calls here do nothing and a new engine needs a direct call to initVexoNet.
void VexoNet::startOnce() {
    std::call_once(_startOnce, [this] {
        if (_net) return;
        std::lock_guard<std::mutex> guard(_startThreadMutex);
        // Set before the thread exists. Were the thread to set it, finishStart on the main thread
        // could still read false, go straight to the join and block the loop the start thread is
        // waiting for.
        _starting = true;
        _startThread = std::thread([this] {
            initP2P();
            _starting = false;
        });
    });
}

// Must not run on the start thread, which would then try to join itself.
void VexoNet::waitForStart() {
    startOnce();
    finishStart();
}

void VexoNet::finishStart() {
    // The start thread hands the engine start to the main thread's observers and waits for them there, so
    // a wait on the main thread keeps the main loop running until the start is over.
    if (platform::RunLoop::isMainThread()) {
        // A false result from runUntil only begins another round, so the wait as a whole has no
        // time limit.
        while (_starting.load() && !platform::RunLoop::main().runUntil([this] { return !_starting.load(); }, 1.0)) {
        }
    }
    // The start thread is not restarted: once joined, it stays so.
    std::lock_guard<std::mutex> guard(_startThreadMutex);
    // Waiters queue on the mutex: the first one joins, the next finds nothing joinable and
    // returns.
    if (_startThread.joinable()) _startThread.join();
}

// Affects engines created from now on. One that is already running keeps the release function
// stored with it.
void VexoNet::setEngineEntry(CreateFunction create, ReleaseFunction release) {
    std::lock_guard<std::mutex> guard(g_entryMutex);
    g_entry.create = create;
    g_entry.release = release;
}

void VexoNet::resetEngineEntry() { setEngineEntry(&CreateVexoNet, &ReleaseVexoNet); }

// The order matters: the configuration file and the settings must be in place before initVexoNet
// creates the engine. The result is that of initVexoNet.
int VexoNet::initP2P() {
    const std::string packaged = platform::Bundle::mainBundle()->pathForResource("VexoCfg", "ini");
    // The same folder is handed to the engine as its data path in initVexoNet.
    const std::string destination = joinPath(FileManagerCategory::systemDataPath(), "VexoCfg.ini");
    auto files = platform::FileManager::defaultManager();
    std::vector<std::pair<KeptKey, std::string>> kept;
    if (files->fileExistsAtPath(destination)) {
        // Read before the removal, as the old file is the only place that holds these values; they
        // are written back once the packaged copy has landed.
        kept = readKeptKeys(destination);
        files->removeItemAtPath(destination);
    }
    if (!packaged.empty() && files->copyItemAtPath(packaged, destination)) {
        for (const auto& [key, value] : kept)
            VexoWritePrivateProfileString(key.section, key.key, value.c_str(), destination.c_str());
    }

    // The engine's home, caches and temporary folders are the application's.
    EngineSettings settings = *GetEngineSettings();
    // "/a" becomes "/a/", while "/a/" stays as it is. An empty path stays empty, since adding a
    // slash would turn it into the root.
    auto slashed = [](std::string path) { return path.empty() || path.back() == '/' ? path : path + "/"; };
    settings.homeFolder = slashed(platform::FileManager::homeDirectory());
    settings.cachesFolder = slashed(FileManagerCategory::cachesPath());
    settings.tempFolder = slashed(platform::FileManager::temporaryDirectory());
    // A run may send every engine server name to one address (tests and scripted runs: loopback).
    const auto serverAddress =
        platform::UserDefaults::standardUserDefaults()->stringForKey(kEngineServerAddressKey);
    in_addr address{};
    // inet_pton returns 1 only for a dotted IPv4 address. A host name or an absent setting leaves
    // the resolver as it was.
    if (serverAddress && inet_pton(AF_INET, serverAddress->c_str(), &address) == 1) {
        // Already in network byte order, as inet_pton writes it. The lambda takes a copy because
        // it outlives this function.
        const std::uint32_t resolved = address.s_addr;
        settings.resolver = [resolved](const std::string&) { return resolved; };
    }
    // And may choose the local media server's port (0: any free one).
    const platform::Value port = platform::UserDefaults::standardUserDefaults()->objectForKey(kEngineMediaServerPortKey);
    // The range is checked before the narrowing cast, which would otherwise turn 65536 into 0, the
    // value for any free port.
    if (!port.isNull() && port.integerValue() >= 0 && port.integerValue() <= 65535)
        settings.localMediaServerPort = static_cast<std::uint16_t>(port.integerValue());
    // And may bound the ports its engine listens on (a run beside another browser holding the usual ones).
    const auto listenPorts = platform::UserDefaults::standardUserDefaults()->stringForKey(kEngineListenPortsKey);
    unsigned first = 0, last = 0;
    // Catches trailing text: "6000-6010" converts two items and passes, "6000-6010x" converts
    // three and "6000" only one, so both are refused. Equal ends, as in "6000-6000", give a single
    // port.
    char tail = 0;
    if (listenPorts && std::sscanf(listenPorts->c_str(), "%u-%u%c", &first, &last, &tail) == 2 && first > 0 &&
        first <= last && last <= 65535) {
        settings.listenPortFirst = static_cast<std::uint16_t>(first);
        settings.listenPortLast = static_cast<std::uint16_t>(last);
        settings.listenRangeBinding = true;
    } else if (listenPorts) {
        kLog.error("{} \"{}\" is not a port range FIRST-LAST: ignored", kEngineListenPortsKey, *listenPorts);
    }
    SetEngineSettings(std::move(settings));

    const int result = initVexoNet();

    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The flag is first set just below, so the first run removes nothing and later starts drop the
    // VexoPlayer item from the caches.
    if (defaults->boolForKey("Init_Time"))
        files->removeItemAtPath(joinPath(FileManagerCategory::cachesPath(), "VexoPlayer"));
    defaults->setBool(true, "Init_Time");

    _engineUp.store(true);
    platform::NotificationCenter::defaultCenter()->postNotificationName(NotificationP2PInitComplete);
    return result;
}

// Returns 0 when an engine exists or has just been created, and -1 on failure, which leaves _net
// null so that a later call can try again. _createMutex keeps two callers from both finding no
// engine and creating one each.
int VexoNet::initVexoNet() {
    std::lock_guard<std::mutex> creating(_createMutex);
    {
        // Held for the check only. Creation runs without the gate, so calls arriving meanwhile get
        // -1 at once instead of blocking.
        std::shared_lock<std::shared_mutex> reading(_gate);
        if (_net) return 0;
    }
    // Writing to a socket whose peer has closed would otherwise end the process; now the write
    // fails with EPIPE. This holds for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string dataPath = FileManagerCategory::systemDataPath();
    const EngineEntry entry = engineEntry();
    char version[kVersionBufferSize] = {};
    IVexoNet* net = nullptr;
    // Two pointers come back: net takes the calls, and handle is what the release function is
    // later given.
    IVexoNet* handle = entry.create(&net, dataPath.c_str(), version);
    {
        std::lock_guard<std::mutex> guard(_versionMutex);
        std::memcpy(_version, version, sizeof _version);
        // Keeps the text terminated even if the engine filled the whole buffer.
        _version[kVersionBufferSize - 1] = '\0';
    }
    if (!handle || !net) {
        const std::string reason = VexoNetStartFailure();
        if (reason.empty()) {
            kLog.error("the engine could not be created in {}", dataPath);
        } else {
            kLog.error("the engine could not be created in {}: {}", dataPath, reason);
        }
        return -1;
    }
    // Done through the local pointer before _net is published, so no forwarded call can reach an
    // engine that lacks its download folder or callback.
    net->SetDefaultDownPath(FileManagerCategory::getDownloadPath().c_str());
    net->SetStatusCallback(&VexoNet::VexoNetStatusCallback);
    // The three fields change under one exclusive lock, so clear sees the engine together with its
    // own release function.
    std::unique_lock<std::shared_mutex> writing(_gate);
    _net = net;
    _handle = handle;
    _release = entry.release;
    return 0;
}

// Must not be called from inside a forwarded call, which holds the gate shared and would wait for
// itself.
void VexoNet::clear() {
    IVexoNet* handle = nullptr;
    ReleaseFunction release = nullptr;
    {
        // Taking the gate exclusively waits for every call in flight.
        std::unique_lock<std::shared_mutex> writing(_gate);
        _net = nullptr;
        handle = _handle;
        release = _release;
        _handle = nullptr;
    }
    // Runs after the gate is free, so calls made during a slow release return -1 at once. A second
    // clear finds a null handle and releases nothing.
    if (handle && release) release(handle);
}

// Points into this object's own buffer, so it lasts as long as the object; another creation
// attempt overwrites the text in place.
const char* VexoNet::version() {
    std::lock_guard<std::mutex> guard(_versionMutex);
    return _version;
}

void VexoNet::setDownloadFinishHandleFuc(FinishHandler handler) { g_finishHandler.store(handler); }

// Static, so it can be passed as a plain function pointer. Only code 0 reaches the handler, and
// null text becomes "". The handler is loaded once, so the test and the call use the same value
// even if it is replaced in between.
void VexoNet::VexoNetStatusCallback(int /*kind*/, int code, const char* text) {
    if (code != 0) return;
    if (FinishHandler handler = g_finishHandler.load()) handler(text ? text : "");
}

// Callers that need the engine rather than a quick -1 should use waitForStart first. Shared
// locking lets several calls enter the engine at the same time. The call has finished when this
// returns, which is why the lambdas below can capture by reference.
template <class Call>
int VexoNet::withEngine(Call call) {
    startOnce();
    std::shared_lock<std::shared_mutex> reading(_gate);
    if (!_net) return -1;
    return call(_net);
}

// hashOut needs room for 41 characters; as an array parameter it is really a pointer, so the
// compiler does not check the size.
int VexoNet::createTaskWithSrcURL(const std::string& url, char hashOut[41], const std::string& refUrl) {
    return withEngine(
        [&](IVexoNet* net) { return net->CreateTask(url.c_str(), hashOut, refUrl.c_str(), 1); });
}

int VexoNet::queryGlobalInfoWithInfo(GLOBALINFO* info) {
    return withEngine([&](IVexoNet* net) { return net->QueryGlobalInfo(info); });
}

// A folder given before the engine exists is not remembered: the call returns -1, and initVexoNet
// sets getDownloadPath instead.
int VexoNet::setDefaultDownPath(const std::string& folder) {
    return withEngine([&](IVexoNet* net) { return net->SetDefaultDownPath(folder.c_str()); });
}

// When there is no engine, buffer, length and count are left untouched, so check the result before
// reading them. The same goes for the other queries.
int VexoNet::queryFileInfoWithHash(const std::string& hash, FILEINFO* buffer, std::uint32_t* length,
                                   std::uint32_t* count) {
    return withEngine([&](IVexoNet* net) { return net->QueryFileInfo(hash.c_str(), buffer, length, count); });
}

int VexoNet::deleteTaskWithHash(const std::string& hash) {
    return withEngine([&](IVexoNet* net) { return net->DeleteTask(hash.c_str()); });
}

int VexoNet::pauseTaskWithHash(const std::string& hash) {
    return withEngine([&](IVexoNet* net) { return net->PauseTask(hash.c_str(), 0); });
}

int VexoNet::runTaskWithHash(const std::string& hash) {
    return withEngine([&](IVexoNet* net) { return net->RunTask(hash.c_str(), 0); });
}

int VexoNet::playTaskWithHash(const std::string& hash, int index) {
    return withEngine([&](IVexoNet* net) { return net->PlayTask(hash.c_str(), index); });
}

int VexoNet::queryTaskInfoWithBuffer(TASKINFO* buffer, std::uint32_t* length, std::uint32_t* count) {
    return withEngine([&](IVexoNet* net) { return net->QueryTaskInfo(buffer, length, count); });
}

int VexoNet::queryPeersWithHash(const std::string& hash, PEERINFO* buffer, std::uint32_t* length,
                                std::uint32_t* count) {
    return withEngine([&](IVexoNet* net) { return net->QueryPeers(hash.c_str(), buffer, length, count); });
}

// The gate stays held for the whole read, so clear waits until a slow read is over.
int VexoNet::readFileWithHash(const std::string& hash, int fileIndex, std::uint8_t* buffer,
                              std::int64_t position, std::int32_t length, std::int32_t* readLen) {
    return withEngine([&](IVexoNet* net) {
        return net->ReadFile(hash.c_str(), fileIndex, buffer, position, length, readLen);
    });
}

int VexoNet::queryBitInfoWithHash(const std::string& hash, std::uint8_t* buffer, std::uint32_t* length) {
    return withEngine([&](IVexoNet* net) { return net->QueryBitInfo(hash.c_str(), buffer, length); });
}

int VexoNet::setRateLimit(int level) {
    return withEngine([&](IVexoNet* net) { return net->SetRateLimit(level); });
}

int VexoNet::queryTaskWithHash(const std::string& hash, TASKINFO* info) {
    return withEngine([&](IVexoNet* net) { return net->QueryTask(hash.c_str(), info); });
}

int VexoNet::queryTaskReferUrlWithHash(const std::string& hash, char* buffer, std::uint32_t* length) {
    return withEngine([&](IVexoNet* net) { return net->QueryTaskReferUrl(hash.c_str(), buffer, length); });
}

// No size is passed along, so the caller must provide enough room for the address text.
int VexoNet::localIP(char* buffer) {
    return withEngine([&](IVexoNet* net) { return net->GetLocalIP(buffer); });
}

int VexoNet::queryFileLengthWithHash(const std::string& hash, std::int64_t* length) {
    return withEngine([&](IVexoNet* net) { return net->QueryFileLength(hash.c_str(), length, 0); });
}

int VexoNet::setDownloadPosWithHash(const std::string& hash, std::int64_t position, bool isFromUser) {
    return withEngine(
        [&](IVexoNet* net) { return net->SetDownloadPos(hash.c_str(), position, isFromUser ? 1 : 0); });
}

// The unnamed last argument has no effect; the engine is given 0 in its place.
int VexoNet::setNetPara(bool httpOnly, bool ishttp, bool keepTerminal, bool /*reserved*/) {
    return withEngine([&](IVexoNet* net) {
        return net->SetNetPara(httpOnly ? 1 : 0, ishttp ? 1 : 0, keepTerminal ? 1 : 0, 0);
    });
}

int VexoNet::setFileIndexPositionWithHash(const std::string& hash, std::int64_t position) {
    return withEngine([&](IVexoNet* net) { return net->SetFileIndexPosition(hash.c_str(), position); });
}

int VexoNet::queryAdUrlWithHash(const std::string& hash, char* buffer, std::uint32_t* length, int type) {
    return withEngine([&](IVexoNet* net) { return net->QueryAdUrl(type, hash.c_str(), buffer, length); });
}

int VexoNet::reInitNetwork() {
    return withEngine([&](IVexoNet* net) { return net->ReInitNetwork(0); });
}

// The same engine call as reInitNetwork, with the flag 1 instead of 0.
int VexoNet::forceReinitNetwork() {
    return withEngine([&](IVexoNet* net) { return net->ReInitNetwork(1); });
}

int VexoNet::setNetworkStatus(bool run) {
    return withEngine([&](IVexoNet* net) { return net->SetNetworkStatus(run ? 1 : 0); });
}

int VexoNet::SetNplusFile(const std::string& path) {
    return withEngine([&](IVexoNet* net) { return net->SetNplusFile(path.c_str()); });
}

int VexoNet::vipSetUserInfo(const std::string& userId, const std::string& userName, const std::string& email,
                            const std::string& cellPhone) {
    return withEngine([&](IVexoNet* net) {
        return net->SetUserInfo(userId.c_str(), userName.c_str(), email.c_str(), cellPhone.c_str());
    });
}

int VexoNet::vipUserInfo(USERINFO* info) {
    return withEngine([&](IVexoNet* net) { return net->GetUserInfo(info); });
}

// A negative length is sent as 0; cast directly, -1 would become 4294967295.
int VexoNet::vipSetBelvinPassword(const std::uint8_t* password, int length) {
    return withEngine([&](IVexoNet* net) {
        return net->SetServicePassword(password, static_cast<std::uint32_t>(length < 0 ? 0 : length));
    });
}

int VexoNet::vipSetTaskAccelerateWithhash(const std::string& hash, bool isAccelerate) {
    return withEngine([&](IVexoNet* net) { return net->SetTaskAccelerate(hash.c_str(), isAccelerate ? 1 : 0); });
}

int VexoNet::vipSearchAccontWithHash(const std::string& hash) {
    return withEngine([&](IVexoNet* net) { return net->SearchAccelerateHash(hash.c_str()); });
}

int VexoNet::vipLogout() {
    return withEngine([&](IVexoNet* net) { return net->Logout(); });
}

// Without a hash this returns -6 before withEngine is reached, so it does not trigger the engine
// start. An empty string still counts as a hash and is passed on. Playing begins with file index
// 0.
int VexoNet::startDownload(const std::optional<std::string>& hash, bool needPlay) {
    if (!hash) return -6;
    return needPlay ? playTaskWithHash(*hash, 0) : runTaskWithHash(*hash);
}

}  // namespace vexo

/*
 * Starts and stops the engine as one unit under a single life lock. Init checks the data folder,
 * reads the configuration, creates the services, loads the stored tasks, and only then starts the
 * network side, where the NAT type found decides how a listening port is chosen. Stored tasks may
 * first be moved over from an older data folder. A failed start and a normal stop share
 * closeLocked, which stops the services before it frees them, so the engine can be started again
 * afterwards.
 */
#include "p2p/core/InitApp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/DownLoadTask.h"
#include "p2p/core/EngineClients.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineStatus.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/Hash2ID.h"
#include "p2p/core/MakeSeed.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/ProcessCmd.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/UpLoadTask.h"
#include "platform/net/NetworkInterfaces.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007Fu;  // 127.0.0.1 in network order
constexpr int kTriesPerRound = 6;
constexpr uint32_t kCloseSettleMs = 200;
constexpr uint16_t kExcludedPorts[] = {80, 8031, 8081, 18021, 18022};

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void removeIfPresent(const std::string& path) {
    if (fileExists(path)) DeleteFileOrDirectory(path.c_str());
}

// Renamed in place; copied only when the two folders lie on different file systems.
void renameIfPresent(const std::string& from, const std::string& to) {
    // POSIX rename replaces an existing target file. A failure other than EXDEV leaves the source
    // where it is.
    if (!fileExists(from) || rename(from.c_str(), to.c_str()) == 0) return;
    if (errno == EXDEV) MoveLocalFile(from.c_str(), to.c_str());
}

// Creates every service through its Instance, in the start order. A service nobody installed is skipped.
template <class Service>
void createService(const char* name) {
    if (!Service::Instance()) WriteLog(2, "engine start: %s not installed, skipped\n", name);
}

}  // namespace

// Has to run before the stored tasks are loaded, because it gives the task manager the
// constructors for link, seed-file and share tasks.
void InstallEngineTaskMakers() {
    TaskMakers makers;
    makers.linkTask = [](const uint8_t hash[20], const std::string& path) -> CTask* {
        return new CDownLoadTask(hash, path);
    };
    makers.seedFileTask = [](const std::string& seed, const std::string& folder) -> CTask* {
        return new CDownLoadTask(seed, folder);
    };
    makers.shareTask = [](const std::string& path, const std::string& adurl) -> CTask* {
        return new CUpLoadTask(path, adurl);
    };
    CTaskMgr::SetTaskMakers(std::move(makers));
}

namespace {

bool isExcludedPort(uint16_t port) {
    for (uint16_t excluded : kExcludedPorts) {
        if (port == excluded) return true;
    }
    return false;
}

// Whether the engine may listen on the port: any port, unless the settings bind it to their range.
bool listenPortAllowed(uint16_t port) {
    auto settings = GetEngineSettings();
    return !settings->listenRangeBinding || (port >= settings->listenPortFirst && port <= settings->listenPortLast);
}

// A missing dispatcher gives the same -1 as a refused port, so Listen handles both as a failed
// try.
int tryListen(uint16_t port) {
    IDispatchMgr* dispatch = CDispatchMgrInterface::Instance();
    return dispatch ? dispatch->Listen(1, port) : -1;
}

// Keeps the first 12 characters of the digest: short enough for a folder name, and the same text
// gives the same name at each start.
std::string shortDigest(const std::string& text) {
    uint8_t digest[20];
    Sha1Digest(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
    return HashToHex(digest).substr(0, 12);
}

}  // namespace

// ---- platform helpers ----

bool IsPrivateIp(uint32_t address) {
    uint32_t host = ntohl(address);
    uint32_t first = host >> 24;
    if (first == 0 || first == 10 || first == 127) return true;
    if ((host & 0xFFFF0000u) == 0xA9FE0000u) return true;  // 169.254/16
    if ((host & 0xFFF00000u) == 0xAC100000u) return true;  // 172.16/12
    return (host & 0xFFFF0000u) == 0xC0A80000u;            // 192.168/16
}

// A configured address wins over the primary interface. 0 means that no IPv4 address was found;
// InitInfo then falls back to loopback.
uint32_t GetLocalIp() {
    uint32_t configured = GetEngineSettings()->localAddress;
    in_addr address{};
    if (configured != 0) {
        address.s_addr = configured;
    } else {
        platform::NetworkInterface primary = platform::NetworkInterfaces::primary();
        if (primary.name.empty() || inet_pton(AF_INET, primary.ipv4Address.c_str(), &address) != 1) return 0;
    }
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &address, text, sizeof text);
    WriteLog(3, "GetLocalIp %s\n", text);
    return address.s_addr;
}

int DetectNatType() {
    auto settings = GetEngineSettings();
    // The mask keeps the type within 0 to 7. A result of -1 becomes 7 and so also leads to the
    // second server.
    int type = StunNatTest(settings->stunServerHost.c_str(), 0) & 7;
    if (type == 6 || type == 7) type = StunNatTest(settings->stunSecondaryHost.c_str(), 0) & 7;
    g_NATtype.store(type);
    return type;
}

// ---- entry functions ----

int SetEngineDataPath(const char* path) {
    if (!path || !*path) return -1;
    return EngineFolders::SetDataFolder(path);
}

int StartEngine() { return CInitApp::Instance()->Init(); }

void StopEngine() { CInitApp::Instance()->Close(); }

CInitApp* CInitApp::Instance() {
    static CInitApp app;
    return &app;
}

bool CInitApp::IsRunning() {
    // Init and Close hold this lock for their whole run, so a call made during a start waits until
    // the start has ended.
    std::lock_guard<std::mutex> guard(m_lifeLock);
    return m_started;
}

// ---- start ----

void CInitApp::prepareTempFolder() {
    auto settings = GetEngineSettings();
    std::string base = settings->tempFolder;
    if (base.empty()) {
        const char* env = getenv("TMPDIR");
        base = env && *env ? env : "/tmp";
    }
    if (base.back() != '/') base += '/';
    // One folder per data folder, so engines side by side keep their own and a restart finds its leftovers.
    std::string folder = base + "vexo-engine-" + shortDigest(EngineFolders::CurrentRoot()) + "/";
    // Leftovers of the previous run go first, so the engine begins with an empty folder.
    RemoveDirectoryTree(folder.c_str());
    CreateDirectoryPath(folder.c_str());
    EngineFolders::SetTempPath(folder);
}

// Sets plain values first and then lets the configuration replace them. The folders come before
// the read of the configuration, and the media folder is made after it because the configuration
// may name another one.
void CInitApp::InitInfo() {
    g_udpOnly.store(0);
    g_listenPort.store(GetRandomPort());
    SetPacingValues(0, 0);
    std::string root = EngineFolders::CurrentRoot();
    CreateDirectoryPath(root.c_str());
    CreateDirectoryPath(EngineFolders::TorrentPath().c_str());
    auto settings = GetEngineSettings();
    EngineConfig config;
    LoadConfigFile(EngineFolders::ConfigFilePath(), root, static_cast<uint32_t>(settings->currentTime()), &config);
    if (!config.mediaPath.empty()) EngineFolders::SetMediaPath(config.mediaPath);
    CreateDirectoryPath(EngineFolders::MediaPath().c_str());
    // The random port drawn above stays when the configured one is not allowed: with binding on
    // and a range of 4096 to 8191, a configured 9000 is passed over.
    if (config.setListenPort && config.listenPort != 0 && listenPortAllowed(config.listenPort)) {
        g_listenPort.store(config.listenPort);
    }
    g_udpOnly.store(config.udpOnly);
    g_speedlimit.store(config.speedLimit);
    g_lastSpeedlimit.store(config.lastSpeedLimit);
    g_engineVersion.store(MakeEngineVersion());
    CProcessCmd::Instance()->Init();
    uint32_t host = GetLocalIp();
    g_uHostIP.store(host != 0 ? host : kLoopback);
    // A loopback address is of no use to a router, so port mapping is not initialised for it.
    if (g_uHostIP.load() != 0 && g_uHostIP.load() != kLoopback) {
        if (IUpnp* upnp = CUpnpInterface::Instance()) upnp->Init(g_uHostIP.load(), "VexoPlayer", 0);
    }
}

int CInitApp::Init() {
    std::lock_guard<std::mutex> guard(m_lifeLock);
    // A second start of a running engine changes nothing and reports success.
    if (m_started) return 1;
    // The first recorded reason wins, so an old one left here would hide the reason of this start.
    ClearEngineStartFailure();
    const std::string root = EngineFolders::CurrentRoot();
    if (root.empty()) {
        SetEngineStartFailure("no data folder was given");
        return 0;
    }
    // Everything the engine keeps lives in its data folder: one it cannot write is refused at once.
    CreateDirectoryPath(root.c_str());
    if (access(root.c_str(), W_OK | X_OK) != 0) {
        // Saved before logging, since later library calls may overwrite errno.
        const int error = errno;
        WriteLog(1, "engine start: data folder %s cannot be written (%d)\n", root.c_str(), error);
        SetEngineStartFailure("the data folder " + root + " cannot be written: " + strerror(error));
        return 0;
    }
    // Set before the load, which ends early when a Close on another thread clears it again.
    g_bEngineRunning.store(true);
    g_bMakeSeedContinue.store(true);
    prepareTempFolder();
    InstallEngineTaskMakers();
    InitInfo();

    createService<CUpnpInterface>("UPnP");
    createService<CHttpAgentInterface>("HTTP agent");
    createService<CDNSCacheInterface>("host-name cache");
    CShareTaskMgr::Instance();
    createService<CTrackerInterface>("tracker agent");
    createService<CNetworkInterfaceService>("socket threads");
    createService<CDispatchMgrInterface>("dispatcher");
    createService<CMsgPoolInterface>("message pool");
    CTaskMgr::Instance();
    CProcessCmd::Instance();
    CDbTaskConfig::Instance();
    createService<CUsersInterface>("member account");

    if (ICacheClient* cache = CCacheClientInterface::Instance()) {
        cache->Start();
    } else {
        WriteLog(2, "engine start: cache client not installed, skipped\n");
    }

    // reason: what the embedding program is told, unless an earlier step recorded a closer one.
    auto fail = [this](const char* text, const char* reason) {
        WriteLog(1, "%s\n", text);
        SetEngineStartFailure(reason);
        // Init already holds m_lifeLock, and a std::mutex must not be locked twice by one thread,
        // so Close cannot be called here.
        closeLocked();
        return 0;
    };
    if (!LoadTasks()) return fail("Load Task Failed!", "the task list in the data folder could not be loaded");
    // A load cut short by Close still returns 1. This test tells it from a complete one and keeps
    // the network side from starting.
    if (!g_bEngineRunning.load()) return fail("engine stopped during the task load", "the engine was stopped while it started");

    if (IHttpServerMgr* server = CHttpServerMgrInterface::Instance()) {
        server->SetPort(GetEngineSettings()->localMediaServerPort);
        if (server->Start() != 0) {
            return fail("_____Init CHttpServerMgr is Fail!", "the local media server could not start");
        }
    } else {
        WriteLog(2, "engine start: local media server not installed, skipped\n");
    }
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) agent->Start();
    AutoLogin();
    // The NAT type has to be known before ListenAndReport, because Listen picks its first ports by
    // it.
    WriteLog(3, "g_NATtype:%d!\n", DetectNatType());
    if (IDispatchMgr* dispatch = CDispatchMgrInterface::Instance()) dispatch->Start();
    // The result is not used: without a listening port the start goes on, with a warning in the
    // log.
    ListenAndReport();
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) {
        EngineConfig config = GetEngineConfig();
        // A stored id that begins with a zero byte counts as none, and the tracker agent is then
        // given null.
        bool stored = config.hasPeerId && config.peerId[0] != 0;
        if (!tracker->Init(stored ? config.peerId : nullptr)) {
            return fail("_____Init CTrackerInterface is Fail!", "the tracker agent could not start");
        }
        WriteLog(3, "_____Init CTrackerInterface is successful!\n");
    }
    if (IMsgPool* pool = CMsgPoolInterface::Instance()) pool->Run();
    g_bNetworkRunning.store(true);
    CShareTaskMgr::Instance()->Start();

    // The start report draws its own sample (one start in a hundred) and builds the device id.
    if (IStartReport* report = CUlogInterface::Instance()) {
        char deviceId[] = "VEXOIOS000123456789012345678901234567890";
        char mac[13] = {0};
        GetMacAddr(mac);
        if (mac[0] != 0) {
            // The template has 40 characters. The 12 address digits replace positions 28 to 39, so
            // the terminator stays in place; without an address the template's own digits remain.
            for (int i = 0; i < 12 && mac[i]; ++i) deviceId[28 + i] = mac[i];
        }
        report->Report(deviceId, "VEXO 2.0.0.0", GetEngineConfig().startTime);
    }
    auto settings = GetEngineSettings();
    uint32_t agentServer = ResolveHostName(settings->agentServerHost.c_str());
    g_agentServerIP.store(agentServer != 0 ? agentServer : settings->agentServerFallbackAddress);
    // Set last, so only a start that went through every step counts as running.
    m_started = true;
    return 1;
}

bool CInitApp::ListenAndReport() {
    if (!Listen()) {
        WriteLog(1, "WARRING:Listen port be occupyed,listen fail!!!\n");
        return false;
    }
    WriteLog(3, "Listenport: %d,Nattype: %d\n", static_cast<int>(g_listenPort.load()), g_NATtype.load());
    return true;
}

// Tries ports in rounds until one can be opened: the current port and random ones, fixed bases,
// random ones again, then the whole range if it is bound. Returns 1 with g_listenPort holding the
// opened port, or 0 when every round failed.
int CInitApp::Listen() {
    auto attempt = [](uint16_t port) {
        int socket = tryListen(port);
        if (socket == -1) return -1;
        g_listenPort.store(port);
        return socket;
    };
    int socket = -1;
    // Only a directly reachable device (type 0) begins with the configured or drawn port. The
    // first pass tries that port, and each failure draws another.
    if (g_NATtype.load() == 0) {
        for (int i = 0; i < kTriesPerRound && socket == -1; ++i) {
            socket = attempt(g_listenPort.load());
            if (socket == -1) g_listenPort.store(GetRandomPort());
        }
    }
    if (socket == -1) {
        uint32_t last = ntohl(g_uHostIP.load()) & 0xFFu;
        for (uint16_t base : {20000, 25000, 24000, 23000, 22000, 21000}) {
            auto port = static_cast<uint16_t>(base + last);
            if (!listenPortAllowed(port)) continue;
            socket = attempt(port);
            if (socket != -1) break;
        }
    }
    if (socket == -1) {
        // Ports other services of the device use are never tried.
        for (int i = 0; i < kTriesPerRound && socket == -1; ++i) {
            uint16_t port = GetRandomPort();
            // The cap on draws ends the loop even if the range holds nothing but excluded ports.
            // The test below then skips the try.
            for (int draw = 0; isExcludedPort(port) && draw < 1000; ++draw) port = GetRandomPort();
            g_listenPort.store(port);
            if (!isExcludedPort(port)) socket = attempt(port);
        }
    }
    auto settings = GetEngineSettings();
    if (socket == -1 && settings->listenRangeBinding) {
        // A bound range is tried in full before the engine gives up listening.
        for (uint32_t port = settings->listenPortFirst; port <= settings->listenPortLast && socket == -1; ++port) {
            // The counter is 32 bits wide so that it can pass a last port of 65535 and end the
            // loop; a 16-bit one would wrap to 0.
            if (!isExcludedPort(static_cast<uint16_t>(port))) socket = attempt(static_cast<uint16_t>(port));
        }
    }
    if (socket == -1) return 0;
    if (g_NATtype.load() != 0) {
        IUpnp* upnp = CUpnpInterface::Instance();
        uint16_t port = g_listenPort.load();
        // A successful mapping makes the device count as reachable, type 0, or 1 when only UDP is
        // used. If the mapping fails, the detected type stays.
        if (upnp && upnp->StartPortMapping(port, port) == 0) g_NATtype.store(g_udpOnly.load() ? 1 : 0);
    } else if (g_udpOnly.load()) {
        g_NATtype.store(1);
    }
    if (IDispatchMgr* dispatch = CDispatchMgrInterface::Instance()) dispatch->AddListener(socket);
    return 1;
}

// ---- stored tasks ----

int CInitApp::LoadTasks() {
    std::vector<TaskCfg> migrated;
    // Must be finished before the current database is opened, since the migration opens and closes
    // the old one through the same CDbTaskConfig object.
    bool moved = MigrateOldTasks(&migrated);
    CDbTaskConfig* db = CDbTaskConfig::Instance();
    if (!db->OpenDataBase(EngineFolders::TaskDbPath())) {
        WriteLog(1, "Open DataBase Failed!\n");
        return 0;
    }
    if (moved) {
        // The moved rows are stored first, and StartStoredTasks then reads them back together with
        // the others.
        for (const TaskCfg& row : migrated) db->AddTask(row);
    }
    return StartStoredTasks();
}

bool CInitApp::MigrateOldTasks(std::vector<TaskCfg>* rows) {
    std::string old = GetOldDataDirectory();
    std::string oldDb = old + "TaskCfg.info";
    // The comparison with the current root matters: the old database is deleted at the end, and
    // here that would be the one in use.
    if (old.empty() || old == EngineFolders::CurrentRoot() || !fileExists(oldDb)) return false;
    WriteLog(3, "old database exist %s\n", oldDb.c_str());
    CDbTaskConfig* db = CDbTaskConfig::Instance();
    std::vector<TaskCfg> found;
    if (db->OpenDataBase(oldDb)) db->GetAllTask(found);
    db->CloseDataBase();
    std::string seeds = EngineFolders::TorrentPath(), media = EngineFolders::MediaPath();
    for (TaskCfg& row : found) {
        size_t slash = row.filePath.rfind('/');
        if (slash == std::string::npos) continue;
        std::string name = row.filePath.substr(slash + 1);
        // A stored name that is no file name would point the moves and removals below at whole folders.
        if (name.empty() || name == "." || name == "..") {
            WriteLog(1, "old task %s has no file name, skipped\n", row.filePath.c_str());
            continue;
        }
        // Old seed and state files are named after the whole path with its separators replaced:
        // "/a/b:c.mp4" becomes "_a_b_c.mp4", giving "Data/_a_b_c.mp4.mem".
        std::string key = row.filePath;
        for (char& c : key) {
            if (c == '/' || c == ':') c = '_';
        }
        std::string hex = HashToHex(row.hash.bytes);
        std::string oldMem = old + "Data/" + key + ".mem", oldSeed = old + "Data/" + key + ".torrent";
        std::string oldData = old + "Media/" + name, oldTemp = oldData + ".!mv";
        // The new seed and state files are named by the hash, while the media file keeps its name.
        std::string newMem = seeds + hex + ".mem", newSeed = seeds + hex + ".torrent";
        std::string newData = media + name, newTemp = newData + ".!mv";
        // Files move only when the new folders hold neither the seed nor the finished media file.
        // A stray state or partial file does not count and is cleared away before the move.
        if (!fileExists(newSeed) && !fileExists(newData)) {
            removeIfPresent(newMem);
            removeIfPresent(newSeed);
            removeIfPresent(newTemp);
            removeIfPresent(newData);
            renameIfPresent(oldMem, newMem);
            renameIfPresent(oldSeed, newSeed);
            renameIfPresent(oldData, newData);
            renameIfPresent(oldTemp, newTemp);
        } else {
            WriteLog(3, "new task exist %s, newmedia %s, remove old\n", newSeed.c_str(), newData.c_str());
            // The task already exists in the new folders, so its files there win and the old
            // copies are removed.
            removeIfPresent(oldSeed);
            removeIfPresent(oldMem);
            removeIfPresent(oldTemp);
            removeIfPresent(oldData);
        }
        // Both branches end with the media file in the new folder, so the row is pointed there
        // either way.
        row.filePath = newData;
        rows->push_back(row);
    }
    // With this file gone, the test at the top finds nothing to migrate at the next start.
    DeleteFileOrDirectory(oldDb.c_str());
    return true;
}

int CInitApp::StartStoredTasks() {
    CDbTaskConfig* db = CDbTaskConfig::Instance();
    std::vector<TaskCfg> rows;
    if (db->GetAllTask(rows) != 0) {
        WriteLog(1, "CDbTaskConfig::Instance()->GetAllTask error\n");
        return 0;
    }
    static const std::string kOldContainer = "/var/mobile/Applications/";
    std::string home = GetHomeDirectory();
    for (TaskCfg& row : rows) {
        // Paths that already contain the current home folder need no repair.
        if (home.empty() || row.filePath.find(home) != std::string::npos) continue;
        size_t at = row.filePath.find(kOldContainer);
        if (at == std::string::npos) continue;
        // Finds the end of the container's own folder name. With home "/h/",
        // "/var/mobile/Applications/AB12/Documents/x.mp4" becomes "/h/Documents/x.mp4".
        size_t next = row.filePath.find('/', at + kOldContainer.size());
        if (next == std::string::npos) continue;
        // The row in memory carries the current path; the stored row keeps its path, so the same repair is
        // made at every start.
        row.filePath = home + row.filePath.substr(next + 1);
        db->UpdateTask(row);
    }
    LoadTaskList(rows);
    return 1;
}

void CInitApp::LoadTaskList(std::vector<TaskCfg>& rows) {
    CDbTaskConfig* db = CDbTaskConfig::Instance();
    // The status and removal of every row reach the disk together.
    db->BeginBatch();
    // The destructor ends the batch on every way out, including the early break and an exception.
    struct Commit {
        CDbTaskConfig* db;
        ~Commit() { db->EndBatch(); }
    } commit{db};
    for (TaskCfg& row : rows) {
        // Rows not reached yet stay in the database for the next start.
        if (!g_bEngineRunning.load()) break;
        uint8_t hash[20];
        memcpy(hash, row.hash.bytes, 20);
        int result = 0;
        switch (row.type) {
            case TASK_TYPE_SHARE_OWN:
                result = CServerProduct::LoadShareTask(row.filePath, hash, &row);
                break;
            case TASK_TYPE_TORRENT:
                result = CServerProduct::LoadBtTask(row.filePath, hash, &row);
                break;
            case TASK_TYPE_LINK:
                result = CServerProduct::LoadVexoTask(row.hash.bytes, row.filePath, &row);
                // Only link tasks are set to PAUSE after a good load; the other two types are left
                // as their loaders set them.
                if (result == 0) CServerProduct::SetTaskStatus(row.hash.bytes, PAUSE, 0, 0);
                break;
            default:
                // This continues the row loop and so passes over the deletion below: a row of
                // another type stays stored.
                continue;
        }
        // A task that cannot be loaded loses its row, so it is not tried again at the next start.
        if (result != 0) db->DeleteTask(row.hash);
    }
}

// Takes the saved account from the login file and hands it over without a password prompt.
// Anything missing, short or out of range ends the attempt quietly, and the start goes on.
void CInitApp::AutoLogin() {
    if (GetEngineConfig().autoLogin != 1) return;
    IUsers* users = CUsersInterface::Instance();
    if (!users) return;
    int fd = open(EngineFolders::LoginFilePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    uint8_t bytes[256];
    ssize_t got = read(fd, bytes, sizeof bytes);
    close(fd);
    // Covers a failed read (-1) as well as a file too short to hold bytes 8 and 9.
    if (got <= 9) return;
    auto n = static_cast<int>(got);
    // Byte 8 says how far the record is shifted. It is read as signed, so values above 127 turn
    // negative and are refused. At the most, 127 + 11 + 31 + 40 = 209 bytes are needed, which fits
    // the buffer.
    int p = static_cast<int8_t>(bytes[8]);
    if (p < 0 || p + 9 >= n) return;
    int length = static_cast<int8_t>(bytes[p + 9]);
    if (length < 6 || length > 31) return;
    // With a shift of 0 and a length of 8, the name fills bytes 10 to 17, byte 18 must not be
    // zero, and the 40-character id fills 19 to 58, so at least 59 bytes are needed.
    int idStart = p + 11 + length;
    if (idStart + 40 > n || bytes[p + 10 + length] == 0) return;
    std::string name(reinterpret_cast<const char*>(bytes + p + 10), static_cast<size_t>(length));
    std::string userId(reinterpret_cast<const char*>(bytes + idStart), 40);
    users->SetUserInfo(userId.c_str(), name.c_str(), nullptr, nullptr, 3);
}

// ---- stop ----

void CInitApp::Close() {
    WriteLog(3, "into CInitApp::Close\n");
    // Seen by the task loader between rows, so a Close during a long load does not wait for all of it.
    g_bEngineRunning.store(false);
    // Waits for a start in progress to end. The lock is kept through the pause below, so a new
    // start cannot begin before the old threads have had their time.
    std::lock_guard<std::mutex> guard(m_lifeLock);
    closeLocked();
    // The service threads check their flags: they get this long to leave before the caller goes on.
    GetEngineSettings()->pause(kCloseSettleMs);
}

// The caller must hold m_lifeLock. It also runs after a start that failed halfway, so the services
// it stops may never have been started.
void CInitApp::closeLocked() {
    g_bEngineRunning.store(false);
    g_bNetworkRunning.store(false);
    if (ICacheClient* cache = CCacheClientInterface::Instance()) cache->Stop();
    if (IHttpServerMgr* server = CHttpServerMgrInterface::Instance()) server->Stop();
    CShareTaskMgr::Instance()->Stop();
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) agent->Stop();
    if (IMsgPool* pool = CMsgPoolInterface::Instance()) pool->Stop();
    if (IDispatchMgr* dispatch = CDispatchMgrInterface::Instance()) dispatch->Stop();
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) tracker->Stop();
    CDbTaskConfig::Instance()->CloseDataBase();
    if (IUpnp* upnp = CUpnpInterface::Instance()) upnp->Stop();
    if (IUsers* users = CUsersInterface::Instance()) users->Close();

    // Freeing begins only after every stop call above. A service still at work could otherwise use
    // a deleted object, or make a new one through Instance.
    CHttpServerMgrInterface::FreeInstance();
    CCacheClientInterface::FreeInstance();
    CHttpAgentInterface::FreeInstance();
    CShareTaskMgr::FreeInstance();
    CTrackerInterface::FreeInstance();
    CMsgPoolInterface::FreeInstance();
    CDispatchMgrInterface::FreeInstance();
    CNetworkInterfaceService::FreeInstance();
    CTaskMgrInterFace::FreeInstance();
    CProcessCmd::FreeInstance();
    CDbTaskConfig::FreeInstance();
    CDNSCacheInterface::FreeInstance();
    // The ids go with the list: after the next start they count from 1000 again, so an id must not
    // be kept across a stop.
    CHash2ID::FreeInstance();
    CSpeedCounter::FreeInstance();
    CLanSearchInterface::FreeInstance();
    CUpnpInterface::FreeInstance();
    CUsersInterface::FreeInstance();
    CUlogInterface::FreeInstance();
    CAccTrackInterface::FreeInstance();
    // From here Init does a full start again instead of returning at once.
    m_started = false;
}

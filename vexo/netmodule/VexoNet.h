#pragma once
// The component's one door into the peer-to-peer engine. The engine starts once, on a background thread,
// at the first use of an operation or when the component starts; every operation is one engine call whose
// result passes through unchanged, and -1 while no engine exists. `clear` waits for calls in flight and
// releases the engine; later calls answer -1.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "vexo/foundation/LocalMediaServerPort.h"

class IVexoNet;
struct GLOBALINFO;
struct TASKINFO;
struct FILEINFO;
struct PEERINFO;
struct USERINFO;

namespace vexo {

extern const char* const NotificationP2PInitComplete;

class VexoNet {
public:
    static constexpr std::size_t kVersionBufferSize = 1024;
    // How the engine's own folder in the process's temporary folder begins.
    static constexpr const char* kEngineTempFolderPrefix = "vexo-engine-";
    // The setting that, when it holds an IPv4 address, makes every engine server name resolve to it.
    static constexpr const char* kEngineServerAddressKey = "KesuEngineServerAddress";
    static constexpr const char* kEngineMediaServerPortKey = vexo::kEngineMediaServerPortKey;
    // The setting that, when it holds "FIRST-LAST", bounds every port the engine listens on to that range.
    static constexpr const char* kEngineListenPortsKey = "KesuEngineListenPorts";
    using FinishHandler = void (*)(const char* hash);
    using CreateFunction = IVexoNet* (*)(IVexoNet** out, const char* dataPath, char* versionOut);
    using ReleaseFunction = void (*)(IVexoNet* net);

    VexoNet() = default;
    ~VexoNet();
    VexoNet(const VexoNet&) = delete;
    VexoNet& operator=(const VexoNet&) = delete;

    // The one instance (reset with the other singletons).
    static std::shared_ptr<VexoNet> sharedVexoNet();
    // Starts the engine on a background thread, once per instance.
    static void initialize();
    // The functions that create and release the engine (the engine's own entry functions unless a test
    // puts a recording engine in their place).
    static void setEngineEntry(CreateFunction create, ReleaseFunction release);
    static void resetEngineEntry();

    // The start's body: refreshes the configuration file, creates the engine, clears the caches folder
    // after the first start and posts NotificationP2PInitComplete whatever the outcome.
    int initP2P();
    // 0 when the engine exists or was just created, -1 when creating it failed.
    int initVexoNet();
    void clear();
    // The engine's version text (empty before the engine exists).
    const char* version();
    void setDownloadFinishHandleFuc(FinishHandler handler);
    // Waits until the background start has run (tests and orderly shutdown); on the main thread the main
    // loop keeps running meanwhile, for the observers the start waits for there.
    void waitForStart();
    // Waits for a start already begun, and starts none (the program's end).
    void finishStart();
    // Whether the background start is under way (its network probes may take seconds). Until it ends no
    // call has reached the engine.
    bool isStarting() const { return _starting.load(); }
    // Whether the start has run (set just before NotificationP2PInitComplete is posted), so that an
    // object made later still learns that the engine is up.
    bool isEngineUp() const { return _engineUp.load(); }

    int createTaskWithSrcURL(const std::string& url, char hashOut[41], const std::string& refUrl);
    int queryGlobalInfoWithInfo(GLOBALINFO* info);
    int setDefaultDownPath(const std::string& folder);
    int queryFileInfoWithHash(const std::string& hash, FILEINFO* buffer, std::uint32_t* length,
                              std::uint32_t* count);
    int deleteTaskWithHash(const std::string& hash);
    int pauseTaskWithHash(const std::string& hash);
    int runTaskWithHash(const std::string& hash);
    int playTaskWithHash(const std::string& hash, int index);
    int queryTaskInfoWithBuffer(TASKINFO* buffer, std::uint32_t* length, std::uint32_t* count);
    int queryPeersWithHash(const std::string& hash, PEERINFO* buffer, std::uint32_t* length,
                           std::uint32_t* count);
    int readFileWithHash(const std::string& hash, int fileIndex, std::uint8_t* buffer, std::int64_t position,
                         std::int32_t length, std::int32_t* readLen);
    int queryBitInfoWithHash(const std::string& hash, std::uint8_t* buffer, std::uint32_t* length);
    int setRateLimit(int level);
    int queryTaskWithHash(const std::string& hash, TASKINFO* info);
    int queryTaskReferUrlWithHash(const std::string& hash, char* buffer, std::uint32_t* length);
    int localIP(char* buffer);
    int queryFileLengthWithHash(const std::string& hash, std::int64_t* length);
    int setDownloadPosWithHash(const std::string& hash, std::int64_t position, bool isFromUser);
    int setNetPara(bool httpOnly, bool ishttp, bool keepTerminal, bool reserved);
    int setFileIndexPositionWithHash(const std::string& hash, std::int64_t position);
    int queryAdUrlWithHash(const std::string& hash, char* buffer, std::uint32_t* length, int type);
    int reInitNetwork();
    int forceReinitNetwork();
    int setNetworkStatus(bool run);
    int SetNplusFile(const std::string& path);
    int vipSetUserInfo(const std::string& userId, const std::string& userName, const std::string& email,
                       const std::string& cellPhone);
    int vipUserInfo(USERINFO* info);
    int vipSetBelvinPassword(const std::uint8_t* password, int length);
    int vipSetTaskAccelerateWithhash(const std::string& hash, bool isAccelerate);
    int vipSearchAccontWithHash(const std::string& hash);
    int vipLogout();
    // No engine call: -6 for a missing hash, else playing file 0 or running the task.
    int startDownload(const std::optional<std::string>& hash, bool needPlay);

    // The engine's event relay: code 0 hands the text to the finish handler, whatever the kind.
    static void VexoNetStatusCallback(int kind, int code, const char* text);

private:
    void startOnce();
    template <class Call>
    int withEngine(Call call);

    std::atomic<bool> _engineUp{false};
    std::atomic<bool> _starting{false};
    std::once_flag _startOnce;
    std::mutex _startThreadMutex;  // guards _startThread between its start and its join
    std::thread _startThread;
    std::mutex _createMutex;
    std::shared_mutex _gate;  // shared by calls, exclusive while the engine appears or goes
    IVexoNet* _net = nullptr;
    IVexoNet* _handle = nullptr;
    ReleaseFunction _release = nullptr;
    std::mutex _versionMutex;
    char _version[kVersionBufferSize] = {};
};

}  // namespace vexo

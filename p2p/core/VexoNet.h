#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "p2p/core/EngineLock.h"
#include "p2p/core/EngineStatus.h"

struct GLOBALINFO;
struct TASKINFO;
struct FILEINFO;
struct PEERINFO;
struct USERINFO;

// Facade result codes.
enum : int {
    VEXONET_OK = 0,
    VEXONET_FAILED = -1,
    VEXONET_BAD_ARGUMENT = -5,
    VEXONET_NOT_READY = -10,
    VEXONET_NOT_READABLE = -11,
    VEXONET_NO_SPACE = -13,
    VEXONET_CREATE_FAILED = -14,
    VEXONET_BUFFER_TOO_SMALL = -15,
    VEXONET_NO_TASK = -24,
};

// The only door into the engine. Tasks are named by their content hash as 40 hexadecimal characters.
// Operations 0 to 20 run one at a time under the facade's lock and answer -10 while the facade is not
// ready; the network, callback and member operations (21 to 30) take no facade lock.
class IVexoNet {
public:
    virtual int CreateTask(const char* link, char* hashOut, const char* referUrl, int mode) = 0;
    virtual int QueryGlobalInfo(GLOBALINFO* info) = 0;
    virtual int SetDefaultDownPath(const char* folder) = 0;
    virtual int QueryFileInfo(const char* hash, FILEINFO* files, uint32_t* length, uint32_t* count) = 0;
    virtual int DeleteTask(const char* hash) = 0;
    virtual int PauseTask(const char* hash, int all) = 0;
    virtual int RunTask(const char* hash, int all) = 0;
    virtual int PlayTask(const char* hash, int fileIndex) = 0;
    virtual int QueryTaskInfo(TASKINFO* tasks, uint32_t* length, uint32_t* count) = 0;
    virtual int QueryPeers(const char* hash, PEERINFO* peers, uint32_t* length, uint32_t* count) = 0;
    virtual int ReadFile(const char* hash, int fileIndex, uint8_t* buffer, int64_t position, int32_t length,
                         int32_t* lengthRead) = 0;
    virtual int QueryBitInfo(const char* hash, uint8_t* buffer, uint32_t* length) = 0;
    virtual int SetRateLimit(int level) = 0;
    virtual int QueryTask(const char* hash, TASKINFO* info) = 0;
    virtual int QueryTaskReferUrl(const char* hash, char* buffer, uint32_t* length) = 0;
    virtual int GetLocalIP(char* text) = 0;
    virtual int QueryFileLength(const char* hash, int64_t* length, int fileIndex) = 0;
    virtual int SetDownloadPos(const char* hash, int64_t position, int fromUser) = 0;
    virtual int SetNetPara(int httpOnly, int keepTerminal, int reserved1, int reserved2) = 0;
    virtual int SetFileIndexPosition(const char* hash, int64_t position) = 0;
    virtual int QueryAdUrl(int kind, const char* hash, char* buffer, uint32_t* length) = 0;
    virtual int ReInitNetwork(int force) = 0;
    virtual int SetNetworkStatus(int run) = 0;
    virtual int SetStatusCallback(EngineStatusCallback callback) = 0;
    virtual int SetUploadStatus(int upload) = 0;
    virtual int SetNplusFile(const char* path) = 0;
    virtual int SetUserInfo(const char* userId, const char* name, const char* email, const char* phone) = 0;
    virtual int GetUserInfo(USERINFO* info) = 0;
    virtual int SetServicePassword(const uint8_t* password, uint32_t length) = 0;
    virtual int Logout() = 0;
    virtual int SetLogType(int kind) = 0;
    // Switches a task's acceleration on (nonzero) or off: VEXONET_OK, VEXONET_BAD_ARGUMENT,
    // VEXONET_NOT_READY or VEXONET_NO_TASK.
    virtual int SetTaskAccelerate(const char* /*hash*/, int /*on*/) { return VEXONET_FAILED; }
    // Asks the acceleration directory for the task: VEXONET_OK when the search went out, VEXONET_FAILED
    // when it could not, or the argument and state codes above.
    virtual int SearchAccelerateHash(const char* /*hash*/) { return VEXONET_FAILED; }

protected:
    ~IVexoNet() = default;
};

class CVexoNet final : public IVexoNet {
public:
    static constexpr char kVersion[] = "1.0.0.5";

    // Stores the data path, starts the engine over the installed services and makes the facade; null
    // when either fails. versionOut (8 bytes or more) receives the version text.
    static CVexoNet* Create(IVexoNet** out, const char* dataPath, char* versionOut);
    // Stops the engine, then deletes the facade (when given).
    static void Release(IVexoNet* net);

    int CreateTask(const char* link, char* hashOut, const char* referUrl, int mode) override;
    int QueryGlobalInfo(GLOBALINFO* info) override;
    int SetDefaultDownPath(const char* folder) override;
    int QueryFileInfo(const char* hash, FILEINFO* files, uint32_t* length, uint32_t* count) override;
    int DeleteTask(const char* hash) override;
    int PauseTask(const char* hash, int all) override;
    int RunTask(const char* hash, int all) override;
    int PlayTask(const char* hash, int fileIndex) override;
    int QueryTaskInfo(TASKINFO* tasks, uint32_t* length, uint32_t* count) override;
    int QueryPeers(const char* hash, PEERINFO* peers, uint32_t* length, uint32_t* count) override;
    int ReadFile(const char* hash, int fileIndex, uint8_t* buffer, int64_t position, int32_t length,
                 int32_t* lengthRead) override;
    int QueryBitInfo(const char* hash, uint8_t* buffer, uint32_t* length) override;
    int SetRateLimit(int level) override;
    int QueryTask(const char* hash, TASKINFO* info) override;
    int QueryTaskReferUrl(const char* hash, char* buffer, uint32_t* length) override;
    int GetLocalIP(char* text) override;
    int QueryFileLength(const char* hash, int64_t* length, int fileIndex) override;
    int SetDownloadPos(const char* hash, int64_t position, int fromUser) override;
    int SetTaskAccelerate(const char* hash, int on) override;
    int SearchAccelerateHash(const char* hash) override;
    int SetNetPara(int httpOnly, int keepTerminal, int reserved1, int reserved2) override;
    int SetFileIndexPosition(const char* hash, int64_t position) override;
    int QueryAdUrl(int kind, const char* hash, char* buffer, uint32_t* length) override;
    int ReInitNetwork(int force) override;
    int SetNetworkStatus(int run) override;
    int SetStatusCallback(EngineStatusCallback callback) override;
    int SetUploadStatus(int upload) override;
    int SetNplusFile(const char* path) override;
    int SetUserInfo(const char* userId, const char* name, const char* email, const char* phone) override;
    int GetUserInfo(USERINFO* info) override;
    int SetServicePassword(const uint8_t* password, uint32_t length) override;
    int Logout() override;
    int SetLogType(int kind) override;

    bool IsReady() const { return m_ready.load(); }

private:
    CVexoNet() = default;
    ~CVexoNet() = default;
    void stopNetwork();
    int startNetwork();

    std::atomic<bool> m_ready{false};
    CEngineLock m_lock;
    // The network operations, one at a time: two starts side by side (the main thread's network-change
    // handler and the background re-initialisation) would both start the tracker agent's threads.
    std::mutex m_networkLock;
};

#pragma once
// A recording stand-in for the engine behind the component's facade, and entry functions that hand it out.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/VexoNet.h"
#include "p2p/core/VexoNetRecords.h"

namespace vexo::enginefake {

// An engine that records every call as text and answers with a fixed code.
class RecordingEngine : public IVexoNet {
public:
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<int> inFlight{0};
    std::atomic<bool> released{false};
    std::atomic<bool> calledAfterRelease{false};
    EngineStatusCallback callback = nullptr;
    std::atomic<int> answer{7};

    int record(std::string call) {
        if (released) calledAfterRelease = true;
        ++inFlight;
        {
            std::lock_guard<std::mutex> guard(mutex);
            calls.push_back(std::move(call));
        }
        std::this_thread::yield();
        --inFlight;
        return answer;
    }
    std::string last() {
        std::lock_guard<std::mutex> guard(mutex);
        return calls.empty() ? "" : calls.back();
    }
    static std::string s(const char* text) { return text ? text : "(null)"; }

    int CreateTask(const char* link, char* hashOut, const char* referUrl, int mode) override {
        std::memcpy(hashOut, "0123456789ABCDEF0123456789ABCDEF01234567", 41);
        return record("CreateTask " + s(link) + " " + s(referUrl) + " " + std::to_string(mode));
    }
    int QueryGlobalInfo(GLOBALINFO*) override { return record("QueryGlobalInfo"); }
    int SetDefaultDownPath(const char* folder) override { return record("SetDefaultDownPath " + s(folder)); }
    int QueryFileInfo(const char* hash, FILEINFO*, uint32_t*, uint32_t*) override {
        return record("QueryFileInfo " + s(hash));
    }
    int DeleteTask(const char* hash) override { return record("DeleteTask " + s(hash)); }
    int PauseTask(const char* hash, int all) override {
        return record("PauseTask " + s(hash) + " " + std::to_string(all));
    }
    int RunTask(const char* hash, int all) override {
        return record("RunTask " + s(hash) + " " + std::to_string(all));
    }
    int PlayTask(const char* hash, int index) override {
        return record("PlayTask " + s(hash) + " " + std::to_string(index));
    }
    int QueryTaskInfo(TASKINFO*, uint32_t*, uint32_t*) override { return record("QueryTaskInfo"); }
    int QueryPeers(const char* hash, PEERINFO*, uint32_t*, uint32_t*) override {
        return record("QueryPeers " + s(hash));
    }
    int ReadFile(const char* hash, int index, uint8_t*, int64_t position, int32_t length, int32_t*) override {
        return record("ReadFile " + s(hash) + " " + std::to_string(index) + " " + std::to_string(position) +
                      " " + std::to_string(length));
    }
    int QueryBitInfo(const char* hash, uint8_t*, uint32_t*) override {
        return record("QueryBitInfo " + s(hash));
    }
    int SetRateLimit(int level) override { return record("SetRateLimit " + std::to_string(level)); }
    // What QueryTask writes into the answer before it returns.
    std::function<void(const char* hash, TASKINFO*)> taskAnswer;
    int QueryTask(const char* hash, TASKINFO* info) override {
        if (taskAnswer) taskAnswer(hash, info);
        return record("QueryTask " + s(hash));
    }
    int QueryTaskReferUrl(const char* hash, char*, uint32_t*) override {
        return record("QueryTaskReferUrl " + s(hash));
    }
    int GetLocalIP(char*) override { return record("GetLocalIP"); }
    int QueryFileLength(const char* hash, int64_t*, int index) override {
        return record("QueryFileLength " + s(hash) + " " + std::to_string(index));
    }
    int SetDownloadPos(const char* hash, int64_t position, int fromUser) override {
        return record("SetDownloadPos " + s(hash) + " " + std::to_string(position) + " " +
                      std::to_string(fromUser));
    }
    int SetNetPara(int a, int b, int c, int d) override {
        return record("SetNetPara " + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                      std::to_string(d));
    }
    int SetFileIndexPosition(const char* hash, int64_t position) override {
        return record("SetFileIndexPosition " + s(hash) + " " + std::to_string(position));
    }
    int QueryAdUrl(int kind, const char* hash, char*, uint32_t*) override {
        return record("QueryAdUrl " + std::to_string(kind) + " " + s(hash));
    }
    int ReInitNetwork(int force) override { return record("ReInitNetwork " + std::to_string(force)); }
    int SetNetworkStatus(int run) override { return record("SetNetworkStatus " + std::to_string(run)); }
    int SetStatusCallback(EngineStatusCallback c) override {
        callback = c;
        return record("SetStatusCallback");
    }
    int SetUploadStatus(int) override { return record("SetUploadStatus"); }
    int SetNplusFile(const char* path) override { return record("SetNplusFile " + s(path)); }
    int SetUserInfo(const char* a, const char* b, const char* c, const char* d) override {
        return record("SetUserInfo " + s(a) + " " + s(b) + " " + s(c) + " " + s(d));
    }
    int GetUserInfo(USERINFO*) override { return record("GetUserInfo"); }
    int SetServicePassword(const uint8_t*, uint32_t length) override {
        return record("SetServicePassword " + std::to_string(length));
    }
    int Logout() override { return record("Logout"); }
    int SetTaskAccelerate(const char* hash, int on) override {
        return record("SetTaskAccelerate " + s(hash) + " " + std::to_string(on));
    }
    int SearchAccelerateHash(const char* hash) override { return record("SearchAccelerateHash " + s(hash)); }
    int SetLogType(int) override { return record("SetLogType"); }
};

// The fake entry functions: creation can be held back so that a test sees calls before the engine exists.
struct FakeEntry {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    bool fail = false;
    int creations = 0;
    std::string dataPath;
    RecordingEngine* engine = nullptr;
};
inline FakeEntry* g_fake = nullptr;

inline IVexoNet* fakeCreate(IVexoNet** out, const char* dataPath, char* version) {
    std::unique_lock<std::mutex> lock(g_fake->mutex);
    g_fake->changed.wait(lock, [] { return g_fake->open; });
    ++g_fake->creations;
    g_fake->dataPath = dataPath;
    if (g_fake->fail) return nullptr;
    std::strcpy(version, "2.0.test");
    *out = g_fake->engine;
    return g_fake->engine;
}

inline void fakeRelease(IVexoNet* net) { static_cast<RecordingEngine*>(net)->released = true; }

}  // namespace vexo::enginefake

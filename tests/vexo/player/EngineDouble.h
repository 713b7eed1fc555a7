#pragma once
// A peer-to-peer engine that records every call as text and answers with a set code; the player screens'
// tests put it behind the engine facade.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/core/VexoNet.h"

class EngineDouble final : public IVexoNet {
public:
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(_mutex);
        return _calls;
    }
    // Calls that start with the prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) {
        std::vector<std::string> found;
        for (auto& call : calls())
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
    void setCreateAnswer(int code) { _createAnswer = code; }

    int CreateTask(const char* link, char* hashOut, const char*, int) override {
        std::memcpy(hashOut, "0123456789ABCDEF0123456789ABCDEF01234567", 41);
        record("CreateTask " + s(link));
        return _createAnswer;
    }
    int QueryGlobalInfo(GLOBALINFO*) override { return record("QueryGlobalInfo"); }
    int SetDefaultDownPath(const char*) override { return record("SetDefaultDownPath"); }
    int QueryFileInfo(const char*, FILEINFO*, uint32_t*, uint32_t*) override {
        return record("QueryFileInfo");
    }
    int DeleteTask(const char* hash) override { return record("DeleteTask " + s(hash)); }
    int PauseTask(const char* hash, int) override { return record("PauseTask " + s(hash)); }
    int RunTask(const char* hash, int) override { return record("RunTask " + s(hash)); }
    int PlayTask(const char* hash, int) override { return record("PlayTask " + s(hash)); }
    int QueryTaskInfo(TASKINFO*, uint32_t*, uint32_t*) override { return record("QueryTaskInfo"); }
    int QueryPeers(const char*, PEERINFO*, uint32_t*, uint32_t*) override { return record("QueryPeers"); }
    int ReadFile(const char*, int, uint8_t*, int64_t, int32_t, int32_t*) override {
        return record("ReadFile");
    }
    int QueryBitInfo(const char*, uint8_t*, uint32_t*) override { return record("QueryBitInfo"); }
    int SetRateLimit(int) override { return record("SetRateLimit"); }
    int QueryTask(const char* hash, TASKINFO*) override { return record("QueryTask " + s(hash)); }
    int QueryTaskReferUrl(const char*, char*, uint32_t*) override { return record("QueryTaskReferUrl"); }
    int GetLocalIP(char*) override { return record("GetLocalIP"); }
    int QueryFileLength(const char*, int64_t*, int) override { return record("QueryFileLength"); }
    int SetDownloadPos(const char* hash, int64_t position, int fromUser) override {
        return record("SetDownloadPos " + s(hash) + " " + std::to_string(position) + " " +
                      std::to_string(fromUser));
    }
    int SetNetPara(int, int, int, int) override { return record("SetNetPara"); }
    int SetFileIndexPosition(const char* hash, int64_t position) override {
        return record("SetFileIndexPosition " + s(hash) + " " + std::to_string(position));
    }
    int QueryAdUrl(int, const char*, char*, uint32_t*) override { return record("QueryAdUrl"); }
    int ReInitNetwork(int) override { return record("ReInitNetwork"); }
    int SetNetworkStatus(int) override { return record("SetNetworkStatus"); }
    int SetStatusCallback(EngineStatusCallback) override { return record("SetStatusCallback"); }
    int SetUploadStatus(int) override { return record("SetUploadStatus"); }
    int SetNplusFile(const char* path) override { return record("SetNplusFile " + s(path)); }
    int SetUserInfo(const char*, const char*, const char*, const char*) override {
        return record("SetUserInfo");
    }
    int GetUserInfo(USERINFO*) override { return record("GetUserInfo"); }
    int SetServicePassword(const uint8_t*, uint32_t) override { return record("SetServicePassword"); }
    int Logout() override { return record("Logout"); }
    int SetLogType(int) override { return record("SetLogType"); }

private:
    static std::string s(const char* text) { return text ? text : "(null)"; }
    int record(std::string call) {
        std::lock_guard<std::mutex> guard(_mutex);
        _calls.push_back(std::move(call));
        return 1;
    }
    std::mutex _mutex;
    std::vector<std::string> _calls;
    int _createAnswer = 0;
};

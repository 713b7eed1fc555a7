#pragma once

#include "p2p/httpserver/HttpTaskSource.h"

// The engine's task manager as the local media server's task source.
class CTaskMgrSource : public IHttpTaskSource {
public:
    uint64_t GetFileLen(const uint8_t hash[20]) override;
    int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length, uint64_t position) override;
    bool FindTask(const uint8_t hash[20]) override;
    void PlayTask(const uint8_t hash[20]) override;
    void SetSourceUrl(const uint8_t hash[20], const std::string& url) override;
    void SetBuffingPos(const uint8_t hash[20], uint64_t position) override;
    bool IsTaskComplete(const uint8_t hash[20]) override;
    int CreateTask(const uint8_t hash[20], const std::string& path, bool save) override;
    bool HasFreeSpace(uint64_t needed) override;
    std::string DownloadFolder() override;
    std::string SeedFolder() override;
    // Tasks do not report new data: the server looks again every 20 ms while a reader waits.
    bool SetDataListener(std::function<void()> listener) override;
};

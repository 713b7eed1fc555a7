#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the local media server needs of the engine's tasks. The engine's task manager satisfies it through
// CTaskMgrSource; tests give their own.
class IHttpTaskSource {
public:
    virtual ~IHttpTaskSource() = default;

    // The task's file length; 0 while it is not known or when there is no such task.
    virtual uint64_t GetFileLen(const uint8_t hash[20]) = 0;
    // Copies task bytes from the position: the count, 0 or -1 while they are not present yet, -2 when the
    // read failed.
    virtual int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length, uint64_t position) = 0;
    // Whether the task exists.
    virtual bool FindTask(const uint8_t hash[20]) = 0;
    // Sets the task running with every other task paused.
    virtual void PlayTask(const uint8_t hash[20]) = 0;
    virtual void SetSourceUrl(const uint8_t hash[20], const std::string& url) = 0;
    // The player reads from here: the task downloads from this position first.
    virtual void SetBuffingPos(const uint8_t hash[20], uint64_t position) = 0;
    virtual bool IsTaskComplete(const uint8_t hash[20]) = 0;
    // Creates a task for playing with its data file at path; save off marks it temporary. 0 on success.
    virtual int CreateTask(const uint8_t hash[20], const std::string& path, bool save) = 0;
    // Whether the download folder has more than the given number of free bytes.
    virtual bool HasFreeSpace(uint64_t needed) = 0;
    // The download folder and the seed folder, each ending in "/".
    virtual std::string DownloadFolder() = 0;
    virtual std::string SeedFolder() = 0;
    // Registers the call made whenever task data becomes readable, so waiting readers need not poll.
    // Answers false when the source never calls it; the server then looks again every 20 ms.
    virtual bool SetDataListener(std::function<void()> listener) = 0;
};

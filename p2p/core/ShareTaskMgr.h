#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// A file fetched by acceleration to be shared; ordered by its first text.
struct ShareAccTask {
    std::string first;   // the file's path
    std::string second;  // the URL it was fetched from
    uint8_t hash[20] = {0};
    bool operator<(const ShareAccTask& other) const { return first < other.first; }
};

// Owns the share thread, which takes local files from a queue one at a time (lowest in byte order first)
// and turns each into a share task. An entry is a file path, optionally followed by "|" and the address
// that goes into the seed as "adurl" (further "|" fields are ignored). The thread works in passes of one
// entry, each followed by a pause of 900 ms on the engine clock, so an empty queue is looked at every
// 0.9 s. A stop ends the pause at once and a seed build in progress within one piece.
class CShareTaskMgr {
public:
    static CShareTaskMgr* Instance();
    static void FreeInstance();

    void Start();
    void Stop();
    void AddSharePath(const std::string& entry);
    void AddSharePaths(const std::set<std::string>& entries);
    // Drops every queued entry that contains text and stops a build of a file that contains it.
    void RemoveSharePaths(const std::string& text);
    // Keeps the job and queues its file for sharing.
    void AddShareAccTask(const ShareAccTask& job);
    size_t QueuedCount();
    // True while the thread works on an entry it took; once it is false again the pass's pause has begun.
    bool IsWorking();

    static constexpr uint32_t kPassMs = 900;

    CShareTaskMgr(const CShareTaskMgr&) = delete;
    CShareTaskMgr& operator=(const CShareTaskMgr&) = delete;

private:
    CShareTaskMgr() = default;
    ~CShareTaskMgr();
    void ThreadProc();

    std::thread m_thread;
    bool m_running = false;  // under m_pathLock
    bool m_working = false;  // under m_pathLock
    std::set<std::string> m_paths;
    std::mutex m_pathLock;
    std::condition_variable m_wake;
    std::set<ShareAccTask> m_jobs;
    std::mutex m_jobLock;
};

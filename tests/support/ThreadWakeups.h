#pragma once
// How often threads of this process wake, read from /proc: how tests see that an idle thread sleeps
// instead of waking on a short period. Counts, not times: each sleep a thread wakes from is one voluntary
// context switch (preemptions, which a busy machine adds, are not counted).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace kesu_test {

// A thread as /proc shows it: its name and its voluntary context switches so far.
struct ThreadWakeCount {
    std::string name;
    long long switches = 0;
};

// The threads of a process (its folder in /proc), by thread id.
inline std::map<std::string, ThreadWakeCount> threadsOf(const std::filesystem::path& process) {
    std::map<std::string, ThreadWakeCount> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(process / "task", error)) {
        ThreadWakeCount& thread = threads[task.path().filename().string()];
        std::getline(std::ifstream(task.path() / "comm"), thread.name);
        std::ifstream status(task.path() / "status");
        std::string key;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:") {
                status >> thread.switches;
                break;
            }
        }
    }
    return threads;
}

// Voluntary context switches so far of each thread of this process, by thread id.
inline std::map<std::string, long long> threadSwitches() {
    std::map<std::string, long long> switches;
    for (const auto& [id, thread] : threadsOf("/proc/self")) switches[id] = thread.switches;
    return switches;
}

// Runs `start`, lets its work settle, then counts the wake-ups over `idle` of the threads it began (those
// still running then), leaving out threads of the names in `skipped`.
inline long long wakeupsOfThreadsStartedBy(const std::function<void()>& start, std::chrono::milliseconds idle,
                                           std::chrono::milliseconds settle = std::chrono::milliseconds(0),
                                           const std::set<std::string>& skipped = {}) {
    const auto before = threadsOf("/proc/self");
    start();
    std::this_thread::sleep_for(settle);
    const auto started = threadsOf("/proc/self");
    std::this_thread::sleep_for(idle);
    const auto after = threadsOf("/proc/self");
    long long wakeups = 0;
    for (const auto& [id, thread] : started) {
        if (before.count(id) || !after.count(id) || skipped.count(after.at(id).name)) continue;
        wakeups += after.at(id).switches - thread.switches;
    }
    return wakeups;
}

}  // namespace kesu_test

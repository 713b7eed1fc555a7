#pragma once

// A resolver the test scripts for the engine settings: answers from a table (0 for a name it lacks),
// counts calls and can hold callers at a gate, as a slow name server would.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

struct ScriptedResolver {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, uint32_t> table;
    std::map<std::string, int> calls;
    bool gateOpen = true;

    uint32_t Resolve(const std::string& host) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return gateOpen; });
        ++calls[host];
        auto it = table.find(host);
        return it == table.end() ? 0 : it->second;
    }
    void Set(const std::string& host, uint32_t address) {
        std::lock_guard<std::mutex> guard(lock);
        table[host] = address;
    }
    void Gate(bool open) {
        std::lock_guard<std::mutex> guard(lock);
        gateOpen = open;
        changed.notify_all();
    }
    int Calls(const std::string& host) {
        std::lock_guard<std::mutex> guard(lock);
        return calls[host];
    }
};

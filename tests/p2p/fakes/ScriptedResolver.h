#pragma once

// A resolver the test scripts for the engine settings: answers from a table (0 for a name it lacks), or
// from a list of answers given in turn, counts calls and can hold callers at a gate, as a slow name server
// would.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

struct ScriptedResolver {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, uint32_t> table;
    std::map<std::string, int> calls;
    std::map<std::string, std::deque<uint32_t>> turns;
    bool gateOpen = true;

    uint32_t Resolve(const std::string& host) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return gateOpen; });
        ++calls[host];
        auto turn = turns.find(host);
        if (turn != turns.end() && !turn->second.empty()) {
            uint32_t answer = turn->second.front();
            turn->second.pop_front();
            return answer;
        }
        auto it = table.find(host);
        return it == table.end() ? 0 : it->second;
    }
    void Set(const std::string& host, uint32_t address) {
        std::lock_guard<std::mutex> guard(lock);
        table[host] = address;
    }
    // The name's next answers, one per call; the table answers after them.
    void Answers(const std::string& host, std::deque<uint32_t> answers) {
        std::lock_guard<std::mutex> guard(lock);
        turns[host] = std::move(answers);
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

#pragma once
// One log of the jumps the demuxers announce ("A"), the server's range requests ("R") and the test's own
// marks, in the order they happened.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace streaming_test {

struct JumpLog {
    std::mutex mutex;
    std::vector<std::pair<char, int64_t>> entries;

    void Add(char kind, int64_t position) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.emplace_back(kind, position);
    }
    std::vector<std::pair<char, int64_t>> Entries() {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

    // The PLAYER_EVENT_SEEK_POSITION callback, registered with the log as its user data.
    static void OnSeekPosition(void* userData, intptr_t data) {
        static_cast<JumpLog*>(userData)->Add('A', *reinterpret_cast<const int64_t*>(data));
    }
};

}  // namespace streaming_test

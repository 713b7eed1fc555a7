/*
 * Holds a whole file in memory and shows readers a prefix of it that grows with elapsed time.
 * Reads and the completeness check both take that prefix from Completed(), and whichever asks
 * first starts the clock. The full length is reported from the start, even while no data is
 * readable. Contents, hash and rate stay as constructed; the start time is set later, under the
 * lock.
 */
#pragma once
// A task source over a local file whose pieces complete at a fixed rate from the first read on, as a
// download would: the local media server streams it while it "downloads".
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/httpserver/HttpTaskSource.h"

class PacedFileSource : public IHttpTaskSource {
public:
    static constexpr uint64_t kPiece = 65536;

    PacedFileSource(const std::string& path, const uint8_t hash[20], uint64_t bytesPerSecond)
        : m_rate(bytesPerSecond) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened leaves this empty, just as an empty one does; Loaded() is
        // false for both.
        m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::memcpy(m_hash, hash, 20);
    }
    bool Loaded() const { return !m_data.empty(); }

    uint64_t GetFileLen(const uint8_t hash[20]) override { return FindTask(hash) ? m_data.size() : 0; }
    int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length, uint64_t position) override {
        if (!FindTask(hash)) return -2;
        const uint64_t ready = Completed();
        // 0 means the bytes have not completed yet; -2 means the position is at or past the end,
        // the same code as for an unknown hash.
        if (position >= ready) return position >= m_data.size() ? -2 : 0;
        // A read stops at the completed edge: with 196608 bytes ready, 4096 asked for at 196000
        // gives 608.
        const uint64_t count = std::min<uint64_t>(length, ready - position);
        std::memcpy(buffer, m_data.data() + position, count);
        return static_cast<int32_t>(count);
    }
    bool FindTask(const uint8_t hash[20]) override { return std::memcmp(hash, m_hash, 20) == 0; }
    void PlayTask(const uint8_t[20]) override {}
    void SetSourceUrl(const uint8_t[20], const std::string&) override {}
    void SetBuffingPos(const uint8_t[20], uint64_t) override {}
    bool IsTaskComplete(const uint8_t hash[20]) override {
        return FindTask(hash) && Completed() >= m_data.size();
    }
    int CreateTask(const uint8_t[20], const std::string&, bool) override { return -1; }
    bool HasFreeSpace(uint64_t) override { return true; }
    std::string DownloadFolder() override { return "/tmp/"; }
    std::string SeedFolder() override { return "/tmp/"; }
    bool SetDataListener(std::function<void()>) override { return false; }

private:
    // Bytes readable now: whole pieces at the rate since the first question, the last piece when it ends
    // the file.
    uint64_t Completed() {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto now = std::chrono::steady_clock::now();
        // Checked under the lock so that concurrent first callers agree on one start time.
        if (!m_started) {
            m_start = now;
            m_started = true;
        }
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        const auto bytes = static_cast<uint64_t>(seconds * static_cast<double>(m_rate));
        // Integer division drops the unfinished piece: 200000 bytes give 3 pieces, 196608.
        const uint64_t whole = bytes / kPiece * kPiece;
        // A short last piece takes as long as a full one: a 100000-byte file stays at 65536 until
        // 131072 bytes are due.
        return std::min<uint64_t>(whole, m_data.size());
    }

    std::vector<char> m_data;
    uint8_t m_hash[20] = {};
    uint64_t m_rate;
    std::mutex m_lock;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_start;
};

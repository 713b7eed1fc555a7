#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/httpserver/HttpTaskSource.h"

// Tasks held in memory whose pieces a test completes one by one; data becomes readable only in whole
// completed pieces, as with a downloading task.
class FakeTaskSource : public IHttpTaskSource {
public:
    static constexpr uint32_t kPiece = 65536;

    // A task with its data; nothing is readable and the length is unknown until the test says so.
    void AddTask(const uint8_t hash[20], std::string data, bool lengthKnown, bool complete);
    void SetLengthKnown(const uint8_t hash[20]);
    // Marks the pieces covering [0, upTo) complete and tells the listener.
    void CompleteUpTo(const uint8_t hash[20], uint64_t upTo);
    // Completes one piece and tells the listener.
    void CompletePiece(const uint8_t hash[20], size_t index);
    size_t PieceCount(const uint8_t hash[20]);
    bool HasPiece(const uint8_t hash[20], size_t index);

    uint64_t GetFileLen(const uint8_t hash[20]) override;
    int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length, uint64_t position) override;
    bool FindTask(const uint8_t hash[20]) override;
    void PlayTask(const uint8_t hash[20]) override;
    void SetSourceUrl(const uint8_t hash[20], const std::string& url) override;
    void SetBuffingPos(const uint8_t hash[20], uint64_t position) override;
    bool IsTaskComplete(const uint8_t hash[20]) override;
    int CreateTask(const uint8_t hash[20], const std::string& path, bool save) override;
    bool HasFreeSpace(uint64_t needed) override;
    std::string DownloadFolder() override { return downloadFolder; }
    std::string SeedFolder() override { return seedFolder; }
    bool SetDataListener(std::function<void()> listener) override;

    struct Created {
        std::string path;
        bool save;
    };
    std::vector<Created> Creations();
    std::vector<uint64_t> BuffingPositions();
    std::string SourceUrl(const uint8_t hash[20]);
    int Reads() const { return m_reads.load(); }
    // How often a file length was asked for: the send step asks once for each refill it tries.
    int LengthLooks() const { return m_lengthLooks.load(); }

    std::atomic<bool> freeSpace{true};
    std::atomic<bool> createFails{false};
    bool notify = true;
    std::string downloadFolder = "/tmp/";
    std::string seedFolder = "/tmp/";

private:
    struct Task {
        std::string data;
        bool lengthKnown = false;
        std::vector<bool> pieces;
        std::string source;
    };
    std::string key(const uint8_t hash[20]) const {
        return std::string(reinterpret_cast<const char*>(hash), 20);
    }

    std::mutex m_lock;
    std::map<std::string, Task> m_tasks;
    std::vector<Created> m_created;
    std::vector<uint64_t> m_buffing;
    std::function<void()> m_listener;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_lengthLooks{0};
};

#pragma once

#include <cstdint>
#include <string>

#include "p2p/core/Task.h"

// The task that offers a complete local file to peers (type 3 when its seed names the own tracker, 4
// otherwise). It builds the file's seed when there is none and serves reads; it never writes, and never
// deletes the shared file.
class CUpLoadTask : public CTask {
public:
    CUpLoadTask(const std::string& filePath, const std::string& adurl);

    // 0 ready, -1 discarded (file gone, seed cannot be built, or a task with the hash exists).
    int Init(int mode) override;
    int32_t ReadData(uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset, int forPeer) override;
    int32_t WriteData(const uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset) override;
    // Deletes the seed and state files; the shared file stays.
    void RemoveTmpFile() override;

    // The name under which the seed of a shared file is kept: the path with "/" and ":" made "_".
    static std::string SeedNameOf(const std::string& filePath);

protected:
    ~CUpLoadTask() override;

private:
    bool buildSeed();
    void dropSeed();
    std::string m_adurl;
    std::string m_seedName;
};

#pragma once

#include <cstdint>
#include <string>

#include "p2p/core/Task.h"

// The task that downloads content: the one file of an own link, named by its content hash (type 1), or
// the files of a BitTorrent seed file (type 2). Its set-up decides from what is on disk (final data file,
// temporary data file, seed, download state) whether the task resumes, starts from nothing, is complete,
// is handed to sharing or is discarded. A data file that carries its final name is never deleted.
class CDownLoadTask : public CTask {
public:
    // Type 1: a content hash and the final data path.
    CDownLoadTask(const uint8_t hash[20], const std::string& dataPath);
    // Type 2: a seed file name in the seed folder and the data folder (ending in "/").
    CDownLoadTask(const std::string& seedFileName, const std::string& dataFolder);

    // Mode 1: loaded again from the task database; otherwise created now. 0 ready (or waiting for its
    // seed), 1 complete, 2 a task with the hash exists, -1 discarded, -2 a file of the name is in the way.
    int Init(int mode) override;
    // Bytes read; 0 when a piece of the range is missing; -2 at or past the end.
    int32_t ReadData(uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset, int forPeer) override;
    // The length written, or -1 (the piece is dropped and asked for again).
    int32_t WriteData(const uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset) override;
    void RemoveTmpFile() override;

    // Type 1: the seed's piece table hashes to the task's hash. Type 2: takes the info hash as the task's.
    bool CheckHash();
    // Loads the state for the seed's figures; true when a state is in memory.
    bool InitState();
    // Builds the data file list (final or temporary names); false for a path that leaves the folder.
    bool InitFileList(bool keepName);

protected:
    ~CDownLoadTask() override;

private:
    int initLink(int mode);
    int initSeedFile(int mode);
    // The seed is given up while the final data file stays: the task goes on as with no seed there.
    int keepDataWithoutSeed(int mode);
    // Every piece of the final data file matches the seed.
    bool dataMatchesSeed();
    bool stateLoadedFromFile();
    bool belowMinimum() const;
    // The file holding a task position and the offset in it; false past every file.
    bool locate(uint64_t position, size_t* file, uint64_t* offset) const;
    void finishSetup(bool complete);
    std::string finalPath() const { return m_dataFolder + m_dataFileName; }
    std::string tempPath() const { return finalPath() + ".!mv"; }

    bool m_seedFileKind = false;  // made from a seed file (type 2)
};

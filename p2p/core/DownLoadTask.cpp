/*
 * Works out from the files on disk whether a download can resume, then moves piece data to and
 * from its data files. Init picks the link or the seed file path; both load the seed, check the
 * hash, load the state and build the file list before finishSetup, as each step needs the results
 * of the one before. WriteData and ReadData then treat the data files as one continuous range and
 * use locate to find the file for a piece offset. The write that completes the task also renames
 * the files and sends the completion notices.
 */
#include "p2p/core/DownLoadTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineStatus.h"
#include "p2p/core/Mem.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoFile.h"

namespace {

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void removeFile(const std::string& path) {
    if (fileExists(path)) DeleteFileOrDirectory(path.c_str());
}

// A seed's file path must stay inside the task's folder.
bool pathStaysInside(const std::string& relative) {
    if (relative.empty() || relative[0] == '/') return false;
    size_t start = 0;
    // The bound includes the size, so the empty element after a trailing slash is handled too.
    // Only whole elements are compared: "a/../b" is refused, while "a..b/c" passes.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string element = relative.substr(start, end - start);
        if (element == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// Splits the path after the last slash: "/d/a.mkv" gives the folder "/d/" and the name "a.mkv".
// The slash stays with the folder because finalPath() simply joins the two. Seed and state are
// created under the hex hash, so they do not depend on the data file's name.
CDownLoadTask::CDownLoadTask(const uint8_t hash[20], const std::string& dataPath) {
    m_type = TASK_TYPE_LINK;
    m_filePath = dataPath;
    size_t slash = dataPath.rfind('/');
    m_dataFolder = slash == std::string::npos ? std::string() : dataPath.substr(0, slash + 1);
    m_dataFileName = slash == std::string::npos ? dataPath : dataPath.substr(slash + 1);
    SetHash(hash);
    std::string name = HashToHex(hash);
    m_seed = std::make_unique<CSeed>(name);
    m_state = std::make_unique<CMem>(name);
}

// Removes the last extension, so "x.torrent" gives the name "x" for the data, the seed and the
// state. No hash is known yet; CheckHash takes it from the seed during Init.
CDownLoadTask::CDownLoadTask(const std::string& seedFileName, const std::string& dataFolder) {
    m_type = TASK_TYPE_TORRENT;
    m_seedFileKind = true;
    m_dataFolder = dataFolder;
    size_t dot = seedFileName.rfind('.');
    m_dataFileName = dot == std::string::npos ? seedFileName : seedFileName.substr(0, dot);
    m_seed = std::make_unique<CSeed>(m_dataFileName);
    m_state = std::make_unique<CMem>(m_dataFileName);
}

CDownLoadTask::~CDownLoadTask() {
    // With any status other than STOP the seed, state and temporary data stay on disk, so that a
    // later task can resume from them. Inside the destructor the virtual call resolves to this
    // class's version.
    if (GetStatus() == STOP) RemoveTmpFile();
}

bool CDownLoadTask::CheckHash() {
    if (m_type == TASK_TYPE_LINK) {
        uint8_t digest[20];
        return m_seed->GetPiecesHash(digest) && memcmp(digest, GetHash().bytes, 20) == 0;
    }
    if (m_type == TASK_TYPE_TORRENT) {
        uint8_t digest[20];
        // There is no earlier hash to compare with, so this type fails only when the seed yields
        // no info hash.
        if (!m_seed->GetInfoHash(digest)) return false;
        SetHash(digest);
        return true;
    }
    return true;
}

// Needs a loaded seed, since its length and piece length define the state.
bool CDownLoadTask::InitState() {
    if (!m_state->Init(m_seed->GetLength(), m_seed->GetPieceLength())) return false;
    SetupFromSeed();
    return true;
}

bool CDownLoadTask::stateLoadedFromFile() {
    // InitState alone is not enough, because it can also succeed without stored progress. The file
    // must exist beforehand, and the state loaded from it must not have been discarded.
    return m_state->MemFileExists() && InitState() && m_state->LastLoadState() != CMem::kDiscarded;
}

// Multiplies before dividing to get a whole percentage: 49 of 1000 bytes gives 4900 / 1000 = 4,
// which is below a minValue of 5. A negative minValue counts as 0, and nothing is below that. The
// test for a zero length also prevents a division by zero.
bool CDownLoadTask::belowMinimum() const {
    EngineConfig config = GetEngineConfig();
    uint64_t length = m_seed->GetLength();
    if (!config.enableDelTask || length == 0) return false;
    uint64_t percent = m_state->GetDownloaded() * 100u / length;
    return percent < static_cast<uint64_t>(config.minValue < 0 ? 0 : config.minValue);
}

bool CDownLoadTask::InitFileList(bool keepName) {
    // Files are collected here and handed to the task only at the end, so a path refused halfway
    // leaves the task's own list unchanged.
    std::vector<std::unique_ptr<CVexoFile>> files;
    if (m_type == TASK_TYPE_LINK) {
        std::unique_ptr<CVexoFile> file;
        if (m_flags & TASK_FLAG_PLAY_ONLY) {
            file = std::make_unique<CTmpVexoFile>(finalPath(), m_seed->GetLength(), m_seed->GetPieceLength());
        } else {
            file = std::make_unique<CVexoFile>(finalPath(), m_seed->GetLength(), keepName);
        }
        file->SetPresentBytes(m_state->GetDownloaded());
        files.push_back(std::move(file));
    } else if (m_type == TASK_TYPE_TORRENT) {
        const auto& list = m_seed->GetFiles();
        // A seed without a file list describes a single file, which takes the torrent name itself
        // and must pass the same path check.
        if (list.empty()) {
            if (!pathStaysInside(m_seed->GetTorrentName())) return false;
            files.push_back(std::make_unique<CVexoFile>(m_dataFolder + m_seed->GetTorrentName(),
                                                        m_seed->GetLength(), keepName));
        }
        for (size_t i = 0; i < list.size(); ++i) {
            std::string relative = m_seed->GetFilePath(i);
            // Checked before the folders are created, so a refused path creates nothing on disk.
            if (!pathStaysInside(relative)) return false;
            std::string path = m_dataFolder + relative;
            size_t slash = path.rfind('/');
            if (slash != std::string::npos) CreateDirectoryPath(path.substr(0, slash + 1).c_str());
            files.push_back(std::make_unique<CVexoFile>(path, list[i].length, keepName));
        }
    } else {
        return false;
    }
    for (auto& file : files) AddDataFile(std::move(file));
    return true;
}

void CDownLoadTask::finishSetup(bool complete) {
    // Clearing the flag keeps WriteData from renaming the files and reporting completion again for
    // a task that was already whole.
    if (complete) m_notFinished.store(0);
    ComputePlayEndCount();
    // Has to come last: ReadData turns requests away until IsReady() holds, and by then the files
    // and the play end count must be in place.
    MarkReady();
}

int CDownLoadTask::Init(int mode) {
    // A database row may have set the type; the constructor's kind decides.
    if (m_seedFileKind) {
        m_type = TASK_TYPE_TORRENT;
        return initSeedFile(mode);
    }
    m_type = TASK_TYPE_LINK;
    return initLink(mode);
}

// Reads the final file piece by piece and compares each SHA-1 with the seed, stopping at the first
// mismatch. This costs a read of the whole file, so initLink uses it only when no usable state is
// left.
bool CDownLoadTask::dataMatchesSeed() {
    uint64_t length = m_seed->GetLength();
    uint32_t pieceLength = m_seed->GetPieceLength();
    // With zero pieces the loop below would never run and the data would count as matching, so
    // empty figures are refused.
    if (length == 0 || pieceLength == 0) return false;
    int fd = open(finalPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<uint8_t> buffer(pieceLength);
    bool good = true;
    for (uint32_t index = 0; good && index < m_seed->GetPieceCount(); ++index) {
        uint64_t at = static_cast<uint64_t>(index) * pieceLength;
        // The last piece may be shorter: for a length of 10 and pieces of 4, piece 2 starts at 8
        // and has 2 bytes.
        size_t size = static_cast<size_t>(length - at < pieceLength ? length - at : pieceLength);
        size_t done = 0;
        while (done < size) {
            ssize_t n = pread(fd, buffer.data() + done, size - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            // An error or an early end of the file leaves done below size, which makes the piece
            // bad below whatever its digest is.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        uint8_t digest[20];
        Sha1Digest(buffer.data(), size, digest);
        good = done == size && m_seed->IsPieceHash(index, digest);
    }
    close(fd);
    return good;
}

// Common exit for a seed that cannot be used beside a final data file. A task from the database
// has its file passed to sharing and ends with -1; a new task gets -2, because the name is taken.
int CDownLoadTask::keepDataWithoutSeed(int mode) {
    m_seed->Clear();
    m_seed->RemoveSeedFile();
    m_state->Remove();
    if (mode != 1) return -2;
    WriteLog(1, "%s File Exist,Seed unusable,share Task\n", m_dataFileName.c_str());
    CShareTaskMgr::Instance()->AddSharePath(finalPath());
    return -1;
}

// Branches on three facts: whether the final file, the temporary file and the seed exist. Without
// data the seed decides, with temporary data alone the task resumes or resets, and a final file
// takes precedence over a temporary one. A return of 0 without finishSetup means the task is alive
// but still waits for its seed.
int CDownLoadTask::initLink(int mode) {
    const char* name = m_dataFileName.c_str();
    std::string D = finalPath(), T = tempPath();
    // A play-only task is not resumed from the database: its files, seed and state are removed and
    // the task ends.
    if ((m_flags & TASK_FLAG_PLAY_ONLY) && mode == 1) {
        WriteLog(1, "%s Bcheckkey and Delete Task!\n", name);
        removeFile(D);
        removeFile(T);
        m_seed->RemoveSeedFile();
        m_state->Remove();
        return -1;
    }
    bool hasD = fileExists(D), hasT = fileExists(T), hasS = m_seed->SeedFileExists();
    if (!hasD && !hasT) {
        // A state without data or seed describes nothing, so it is dropped and the task waits for
        // a seed.
        if (!hasS) {
            if (mode == 1) WriteLog(1, "%s Tmp File and Seed Not Exist,Reset Task!\n", name);
            m_state->Remove();
            return 0;
        }
        if (!m_seed->Load()) {
            m_seed->RemoveSeedFile();
            m_state->Remove();
            if (mode == 1) {
                WriteLog(1, "%s Tmp File Not Exist,Seed Exist,Load Seed Error,LoadTask,Delete Task!\n", name);
                return -1;
            }
            WriteLog(1, "%s Tmp File Not Exist,Seed Exist,Load Seed Error,Reset Task!\n", name);
            m_seed->Clear();
            return 0;
        }
        if (!CheckHash()) {
            if (mode == 1) WriteLog(1, "%s Tmp File Not Exist,Seed Exist,Load Task,Hash Invalid,Delete Task!\n", name);
            if (mode == 0) m_seed->Clear();
            m_seed->RemoveSeedFile();
            m_state->Remove();
            return -1;
        }
        if (!InitState()) {
            WriteLog(1, "%s Tmp File Not Exist,Seed Exist,Load Mem Failed,Delete Task!\n", name);
            m_seed->RemoveSeedFile();
            m_state->Remove();
            return -1;
        }
        // A state with no bytes agrees with the missing data file, so the task can start at once.
        // Any other figure claims data that no file holds, and the state is dropped below.
        if (m_state->GetDownloaded() == 0) {
            if (!InitFileList(false)) return -1;
            finishSetup(false);
            return 0;
        }
        m_state->Remove();
        if (mode == 1) {
            WriteLog(1, "%s Tmp File Not Exist,Seed Exist,Mem GetDownLoadLen!=0,Delete Task\n", name);
            m_seed->RemoveSeedFile();
            return -1;
        }
        m_seed->Clear();
        return 0;
    }
    if (!hasD) {
        if (!hasS) {
            // For a new task an existing temporary file blocks the name. A task from the database
            // deletes it, as data without a seed cannot be checked, and starts over.
            if (mode != 1) return -2;
            WriteLog(1, "%s Tmp File Exist,Seed Not Exist,Reset Task!\n", name);
            removeFile(T);
            m_state->Remove();
            return 0;
        }
        // Gives up the temporary data with its seed and state but keeps the task: it returns 0, so
        // the caller sees a task waiting for its seed, in either mode.
        auto reset = [&](const char* text) {
            WriteLog(1, text, name);
            m_seed->Clear();
            removeFile(T);
            m_seed->RemoveSeedFile();
            m_state->Remove();
            return 0;
        };
        if (!m_seed->Load()) return reset("%s Tmp File and Seed Exist,Load Seed Error and Reset Task!\n");
        if (!CheckHash()) return reset("%s Tmp File and Seed Exist,Hash Invalid,Reset Task!\n");
        // Without the state nothing tells which pieces of the temporary file are filled, so the
        // data cannot be resumed.
        if (!stateLoadedFromFile()) {
            return reset("%s Tmp File and Seed Exist,Mem Not Exist or Load Failed,Reset Task!\n");
        }
        if (belowMinimum()) {
            WriteLog(1, "%s EnableDelTask,Delete Task!\n", name);
            m_seed->RemoveSeedFile();
            m_state->Remove();
            removeFile(T);
            return -1;
        }
        if (!InitFileList(false)) return reset("%s Tmp File and Seed Exist,InitFileList Error,Reset Task!\n");
        finishSetup(false);
        return 0;
    }
    // The final data file is there.
    if (!hasS) {
        if (mode != 1) return -2;
        WriteLog(1, "%s File Exist,Load Task but Not Found Seed,Delete and share Task!\n", name);
        m_state->Remove();
        CShareTaskMgr::Instance()->AddSharePath(D);
        return -1;
    }
    if (!m_seed->Load()) {
        WriteLog(1, "%s File Exist,Load Seed Fail\n", name);
        return keepDataWithoutSeed(mode);
    }
    if (!CheckFileSize()) {
        WriteLog(1, "%s File Exist,Seed OK,File Size is not matching\n", name);
        return keepDataWithoutSeed(mode);
    }
    if (!CheckHash()) {
        WriteLog(1, "%s File Exist,Seed OK,Hash Invalid\n", name);
        return keepDataWithoutSeed(mode);
    }
    if (stateLoadedFromFile()) {
        // A final name contradicts an unfinished state. The state is removed, while the data file
        // stays and goes to sharing in place of this task.
        if (!m_state->IsComplete()) {
            WriteLog(1, "%s Seed and File Exist,Mem is not Down finish,change Task\n", name);
            m_state->Remove();
            CShareTaskMgr::Instance()->AddSharePath(D);
            return -1;
        }
        // true keeps the final name, as the data is already complete under it.
        if (!InitFileList(true)) {
            WriteLog(1, "%s Seed and File Exist,InitFileList Error,Delete Task!\n", name);
            m_seed->RemoveSeedFile();
            m_state->Remove();
            return -1;
        }
        finishSetup(true);
        return 1;
    }
    // The state is gone: the data itself says whether the file is whole.
    if (dataMatchesSeed()) {
        // Rebuilds a full state and stores it, so the next start can load it instead of hashing
        // the whole file again.
        m_state->InitFull(m_seed->GetLength(), m_seed->GetPieceLength());
        m_state->WriteMemFile();
        SetupFromSeed();
        if (InitFileList(true)) {
            finishSetup(true);
            return 1;
        }
    }
    WriteLog(1, "%s Seed and File Exist,Mem disappear or Load Fail\n", name);
    return keepDataWithoutSeed(mode);
}

int CDownLoadTask::initSeedFile(int mode) {
    const char* name = m_dataFileName.c_str();
    // Without a seed file the task stays alive but is not marked ready.
    if (!m_seed->SeedFileExists()) return 0;
    if (!m_seed->Load()) {
        WriteLog(1, "%s\n &*&*&*&*&*&*&*&*&*&*&*&*&* Load Seed Failed! Delete Task!\n", name);
        return -1;
    }
    if (m_seed->AnnounceHoldsOwnTracker()) return -1;
    // Must precede the lookup below, which needs the hash this takes from the seed.
    CheckHash();
    if (CTaskMgr::Instance()->HasTask(GetHash().bytes)) return 2;
    if (!InitState()) return -1;
    bool complete = m_state->IsComplete() != 0;
    // Only a complete task opens its files under their final names.
    if (!InitFileList(complete)) return -1;
    // A new task is exempt, since it has naturally downloaded little or nothing yet.
    if (mode == 1 && belowMinimum()) {
        WriteLog(1, "%s\n &*&*&*&*&*&*&*&*&*&*&*&*&* GetDownLoadedLen Less than g_iMinValue! Delete Task!\n",
                 name);
        m_seed->Clear();
        m_seed->RemoveSeedFile();
        m_state->Remove();
        removeFile(tempPath());
        return -1;
    }
    finishSetup(complete);
    return complete ? 1 : 0;
}

// Subtracts the file sizes until the position falls inside one. With files of 100 and 50 bytes,
// position 120 gives file 1 at offset 20, and 150 gives false. Empty files are passed over,
// because no position is below 0.
bool CDownLoadTask::locate(uint64_t position, size_t* file, uint64_t* offset) const {
    size_t count = DataFileCount();
    for (size_t i = 0; i < count; ++i) {
        uint64_t size = DataFile(i)->GetSize();
        if (position < size) {
            *file = i;
            *offset = position;
            return true;
        }
        position -= size;
    }
    return false;
}

int32_t CDownLoadTask::WriteData(const uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset) {
    uint64_t position = static_cast<uint64_t>(index) * GetPieceLength() + offset;
    size_t file = 0;
    uint64_t at = 0;
    // Common failure exit: the piece is removed, and while the task is unfinished its requested
    // mark is cleared, so that it can be asked for again.
    auto drop = [&] {
        RemovePiece(index);
        if (!IsComplete()) ClearRequested(index);
        return -1;
    };
    if (!buffer || !locate(position, &file, &at)) return drop();
    uint32_t done = 0;
    // The data may run over a file boundary. With files of 100 and 50 bytes, 20 bytes at position
    // 90 put 10 at the end of the first and 10 at the start of the second; only the first file
    // begins at an offset, hence at = 0 afterwards.
    for (size_t i = file; done < length && i < DataFileCount(); ++i, at = 0) {
        CVexoFile* target = DataFile(i);
        uint64_t room = target->GetSize() - at;
        auto part = static_cast<uint32_t>(room < length - done ? room : length - done);
        if (part == 0) continue;
        if (target->Write(at, buffer + done, part) < 0) {
            WriteLog(1, "DownLoadTask write file failed:%s,%d!\n", m_dataFileName.c_str(), errno);
            return drop();
        }
        done += part;
    }
    bool finished = false;
    {
        // The reports of progress wait for this: a task is never reported complete while its data is
        // still under the temporary name or its state is not stored.
        std::unique_lock<std::shared_mutex> progress(m_progressLock);
        // Byte counts and the state file change only when SetPiece accepts the piece, after its
        // data has been written.
        if (m_state->SetPiece(index)) {
            AddDownloadedBytes(length);
            m_state->SetDownLength(length);
            m_state->WriteMemFile();
        }
        // The exchange lets a single thread see the 1, so renaming and notices happen once even if
        // several writers find the task complete.
        finished = m_state->IsComplete() && m_notFinished.exchange(0) == 1;
        if (finished) RenameFiles();
    }
    if (finished) {
        // The notices go out after the progress lock is released, so a receiver that asks for
        // progress does not wait on this thread.
        if (IMsgPool* pool = CMsgPoolInterface::Instance()) pool->NotifyTaskComplete(GetHash().bytes);
        if (GetEngineStatusCallback()) {
            std::string hex = HashToHex(GetHash().bytes);
            WriteLog(3, "notify player task download finish %s\n", hex.c_str());
            ReportEngineStatus(ENGINE_EVENT_TASK_COMPLETE, 0, hex.c_str());
        }
    }
    OnPieceWritten(index);
    return static_cast<int32_t>(length);
}

int32_t CDownLoadTask::ReadData(uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset, int forPeer) {
    uint64_t pieceLength = GetPieceLength();
    uint64_t total = GetFileLength();
    uint64_t position = static_cast<uint64_t>(index) * pieceLength + offset;
    if (!IsReady() || pieceLength == 0 || position >= total) return -2;
    // Shortens a request that runs past the end: with a total of 1000, 64 bytes at position 990
    // become 10.
    if (length > total - position) length = static_cast<uint32_t>(total - position);
    if (length == 0) return -2;
    if (!buffer) return 0;
    uint64_t last = (position + length - 1) / pieceLength;
    // The range may touch several pieces, and all must be present. With pieces of 100 bytes, 20
    // bytes at position 90 need pieces 0 and 1.
    for (uint64_t i = position / pieceLength; i <= last; ++i) {
        if (!HasPiece(static_cast<uint32_t>(i))) return 0;
    }
    size_t file = 0;
    uint64_t at = 0;
    if (!locate(position, &file, &at)) return 0;
    uint32_t done = 0;
    for (size_t i = file; done < length && i < DataFileCount(); ++i, at = 0) {
        CVexoFile* source = DataFile(i);
        uint64_t room = source->GetSize() - at;
        auto part = static_cast<uint32_t>(room < length - done ? room : length - done);
        if (part == 0) continue;
        int32_t got = source->Read(at, buffer + done, part);
        if (got < 0) return got;
        done += static_cast<uint32_t>(got);
        if (static_cast<uint32_t>(got) < part) break;  // a file shorter than its size: nothing more here
    }
    // Only reads for a peer count as upload, and only with the bytes actually read.
    if (forPeer == 1) AddUploadedBytes(done);
    return static_cast<int32_t>(done);
}

void CDownLoadTask::RemoveTmpFile() {
    // Both constructors create the seed and the state together, so testing one covers both.
    if (m_seed) {
        m_seed->RemoveSeedFile();
        m_state->Remove();
    }
    for (size_t i = 0; i < DataFileCount(); ++i) DataFile(i)->RemoveIfTemporary();
}

#include "p2p/core/UpLoadTask.h"

#include <unistd.h>

#include <cstring>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/MakeSeed.h"
#include "p2p/core/Mem.h"
#include "p2p/core/Seed.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoFile.h"

std::string CUpLoadTask::SeedNameOf(const std::string& filePath) {
    std::string name = filePath;
    for (char& c : name) {
        if (c == '/' || c == ':') c = '_';
    }
    return name;
}

CUpLoadTask::CUpLoadTask(const std::string& filePath, const std::string& adurl) : m_adurl(adurl) {
    m_type = TASK_TYPE_SHARE_OWN;
    m_filePath = filePath;
    size_t slash = filePath.rfind('/');
    m_dataFolder = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    m_dataFileName = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    m_seedName = SeedNameOf(filePath);
    m_seed = std::make_unique<CSeed>(m_seedName);
    m_state = std::make_unique<CMem>(m_seedName);
}

CUpLoadTask::~CUpLoadTask() {
    if (GetStatus() == STOP) RemoveTmpFile();
}

void CUpLoadTask::dropSeed() {
    m_seed->RemoveSeedFile();
    m_state->Remove();
}

bool CUpLoadTask::buildSeed() {
    std::string path = m_dataFolder + m_dataFileName;
    return MakeSeed(path, m_dataFileName, EngineFolders::TorrentPath() + m_seedName, m_adurl,
                    GetEngineSettings()->ownTrackerUrl, "", "") == 0 &&
           m_seed->Load();
}

int CUpLoadTask::Init(int mode) {
    std::string path = m_dataFolder + m_dataFileName;
    if (access(path.c_str(), F_OK) != 0) {
        WriteLog(1, "file %s not exist\n", path.c_str());
        dropSeed();
        WriteLog(1, "Upload Task:File Not exist!Delete Task(%s)!!\n", path.c_str());
        return -1;
    }
    if (!m_seed->Load()) {
        if (mode == 1 || !buildSeed()) {
            dropSeed();
            if (mode != 1) WriteLog(1, "%s Build seed failed!\n", path.c_str());
            return -1;
        }
    } else if (!CheckFileSize()) {
        dropSeed();
        m_seed->Clear();
        if (!buildSeed()) {
            dropSeed();
            WriteLog(1, "%s ReBuild seed failed!\n", path.c_str());
            return -1;
        }
    }
    uint8_t hash[20];
    bool own = m_seed->AnnounceHoldsOwnTracker();
    if (!(own ? m_seed->GetPiecesHash(hash) : m_seed->GetInfoHash(hash))) {
        dropSeed();
        return -1;
    }
    m_state->InitFull(m_seed->GetLength(), m_seed->GetPieceLength());
    SetHash(hash);
    if (CTaskMgr::Instance()->HasTask(hash)) {
        WriteLog(1, "%s,Task has already existed!Share failed!\n\t\tHash is %s\n", path.c_str(),
                 HashToHex(hash).c_str());
        return -1;
    }
    if (own) {
        AddDataFile(std::make_unique<CVexoFile>(path, m_seed->GetLength(), true));
    } else {
        for (size_t i = 0; i < m_seed->GetFiles().size(); ++i) {
            AddDataFile(std::make_unique<CVexoFile>(m_dataFolder + m_seed->GetFilePath(i),
                                                    m_seed->GetFiles()[i].length, true));
        }
        if (m_seed->GetFiles().empty()) {
            AddDataFile(std::make_unique<CVexoFile>(m_dataFolder + m_seed->GetTorrentName(), m_seed->GetLength(),
                                                    true));
        }
        m_type = TASK_TYPE_SHARE_OTHER;
    }
    SetupFromSeed();
    m_notFinished.store(0);
    ComputePlayEndCount();
    MarkReady();
    m_status.store(RUNNING);
    return 0;
}

int32_t CUpLoadTask::ReadData(uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset, int forPeer) {
    uint64_t pieceLength = GetPieceLength();
    uint64_t total = GetFileLength();
    uint64_t position = static_cast<uint64_t>(index) * pieceLength + offset;
    if (!IsReady() || position >= total) return -2;
    if (length > total - position) length = static_cast<uint32_t>(total - position);
    if (length == 0) return -2;
    if (!buffer) return 0;
    uint32_t done = 0;
    for (size_t i = 0; done < length && i < DataFileCount(); ++i) {
        CVexoFile* source = DataFile(i);
        uint64_t size = source->GetSize();
        if (position >= size) {
            position -= size;
            continue;
        }
        auto part = static_cast<uint32_t>(size - position < length - done ? size - position : length - done);
        int32_t got = source->Read(position, buffer + done, part);
        if (got < 0) return got;
        done += static_cast<uint32_t>(got);
        if (static_cast<uint32_t>(got) < part) break;
        position = 0;
    }
    if (forPeer == 1) AddUploadedBytes(done);
    return static_cast<int32_t>(done);
}

int32_t CUpLoadTask::WriteData(const uint8_t*, uint32_t, uint32_t, uint32_t) { return -1; }

void CUpLoadTask::RemoveTmpFile() { dropSeed(); }

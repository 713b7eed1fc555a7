/*
 * Gives each engine test its own folder tree, settings and recording services, and takes them down
 * again so that the engine's singletons carry nothing over. SetUp creates the root folder first,
 * because the settings and engine folders are derived from it. The helpers place raw files and
 * piece states where the engine looks for them. The seed builders at the end write bencoded
 * torrents by hand and compute their info hash, so tests can know a task's identity before the
 * engine reads the file.
 */
#include "tests/p2p/engine/EngineFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineStatus.h"
#include "p2p/core/Hash2ID.h"
#include "p2p/core/InitApp.h"
#include "p2p/core/MakeSeed.h"
#include "p2p/core/Mem.h"
#include "p2p/core/ProcessCmd.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskMgr.h"

void EngineFixture::SetUp() {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/p2pengine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = std::string(pattern) + "/";
    mkdir((root + "tmp").c_str(), 0777);
    mkdir((root + "home").c_str(), 0777);
    ApplySettings();
    EngineFolders::SetDataFolder(root + "engine");
    CreateDirectoryPath(EngineFolders::MediaPath().c_str());
    SetEngineConfig(EngineConfig{});
    services = std::make_unique<RecordingServices>();
    ASSERT_TRUE(CDbTaskConfig::Instance()->OpenDataBase(EngineFolders::TaskDbPath()));
    InstallEngineTaskMakers();
    SetEngineStatusCallback(nullptr);
    g_bMakeSeedContinue.store(true);
}

void EngineFixture::ApplySettings() {
    EngineSettings settings;
    settings.tempFolder = root + "tmp/";
    settings.homeFolder = root + "home/";
    // This lambda and the free space probe capture the fixture, so the settings must be reset
    // before it is destroyed; TearDown does that.
    settings.tickCount = [this] { return clock.load(); };
    settings.currentTime = [] { return int64_t{1700000000}; };
    settings.freeSpaceProbe = [this](const std::string&) { return freeSpace.load(); };
    settings.localAddress = 0x0100007Fu;
    // No routing table: UPnP finds no gateway and never searches beyond loopback.
    settings.upnpRouteFile = root + "no-route";
    SetEngineSettings(settings);
}

// Also called in the middle of a test to imitate a restart. Files on disk are untouched, but the
// task database must be opened again afterwards.
void EngineFixture::FreeEngineObjects() {
    CShareTaskMgr::FreeInstance();
    CTaskMgrInterFace::FreeInstance();
    CDbTaskConfig::FreeInstance();
    CHash2ID::FreeInstance();
    CProcessCmd::FreeInstance();
}

void EngineFixture::TearDown() {
    // Engine objects go first, while the services, settings and folders they may still use exist;
    // the folder tree is removed last.
    FreeEngineObjects();
    CTaskMgr::SetTaskMakers({});
    services.reset();
    SetEngineStatusCallback(nullptr);
    SetEngineConfig(EngineConfig{});
    EngineFolders::Reset();
    ResetEngineSettings();
    RemoveDirectoryTree(root.c_str());
}

std::string EngineFixture::Media(const std::string& name) const { return EngineFolders::MediaPath() + name; }
std::string EngineFixture::Seeds(const std::string& name) const { return EngineFolders::TorrentPath() + name; }

// Builds count files of 100 bytes each, so 200 files make 20000 bytes in 2 pieces. The hash is
// filled in by the create call, whose result is returned. A count of 0 would produce a single-file
// seed instead.
int EngineFixture::CreateManyFileTask(int count, uint8_t hash[20]) {
    std::vector<std::pair<std::string, uint64_t>> files;
    for (int i = 0; i < count; ++i) files.push_back({"f" + std::to_string(i) + ".bin", 100});
    MultiSeed seed = MakeSparseSeed(100ull * static_cast<uint64_t>(count), 16384, "many", files);
    WriteText(Seeds("many.torrent"), seed.bytes);
    return CTaskMgr::Instance()->CreateTaskFromSeedFile("many.torrent", EngineFolders::MediaPath(), hash, 0, nullptr);
}

void EngineFixture::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Truncating on open means that an empty vector still leaves a zero-length file, which the
    // ZeroBytes state relies on. The parent folder has to exist already.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void EngineFixture::WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<uint8_t> EngineFixture::ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty vector, so comparing with empty content does not prove that
    // the file exists.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EngineFixture::Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

long long EngineFixture::SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void EngineFixture::WriteState(const std::string& name, uint64_t length, uint32_t pieceLength,
                               const std::vector<uint32_t>& pieces) {
    CMem state(name);
    // Any earlier state under this name is dropped first, so the pieces listed are the only ones
    // marked.
    state.Remove();
    ASSERT_EQ(state.Init(length, pieceLength), 1);
    for (uint32_t index : pieces) {
        uint64_t start = static_cast<uint64_t>(index) * pieceLength;
        // The last piece may be shorter: with 168840 bytes, piece 10 starts at 163840 and has
        // 5000. An index past the end would make the subtraction wrap, so callers must stay within
        // the piece count.
        uint64_t size = std::min<uint64_t>(pieceLength, length - start);
        if (state.SetPiece(index)) state.SetDownLength(size);
    }
    ASSERT_EQ(state.WriteMemFile(), 1);
}

void EngineFixture::SetMinValue(int enableDelTask, int minValue) {
    // Starts from the current configuration so that the other values are kept.
    EngineConfig config = GetEngineConfig();
    config.enableDelTask = enableDelTask;
    config.minValue = minValue;
    SetEngineConfig(config);
}

namespace {

// A bencoded string is its byte count, a colon and the bytes, so a.bin becomes 5:a.bin.
std::string text(const std::string& s) { return std::to_string(s.size()) + ":" + s; }
std::string number(uint64_t n) { return "i" + std::to_string(n) + "e"; }

// Bencoded dictionaries need their keys in sorted order, which fixes the sequence length or files,
// name, piece length, pieces.
MultiSeed assemble(const std::string& pieces, uint64_t total, uint32_t pieceLength, const std::string& name,
                   const std::vector<std::pair<std::string, uint64_t>>& files, const std::string& announce) {
    std::string info = "d";
    if (files.empty()) {
        info += "6:length" + number(total);
    } else {
        info += "5:filesl";
        for (const auto& file : files) {
            info += "d6:length" + number(file.second) + "4:pathl";
            size_t start = 0;
            // Each path part becomes its own list entry: sub/b.bin is written as 3:sub followed by
            // 5:b.bin.
            while (true) {
                size_t slash = file.first.find('/', start);
                info += text(file.first.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
                if (slash == std::string::npos) break;
                start = slash + 1;
            }
            info += "ee";
        }
        info += "e";
    }
    info += "4:name" + text(name) + "12:piece length" + number(pieceLength) + "6:pieces" + text(pieces) + "e";
    MultiSeed seed;
    seed.bytes = "d8:announce" + text(announce) + "4:info" + info + "e";
    // The hash covers the info dictionary alone, so changing the announce address leaves the
    // task's identity the same.
    Sha1Digest(reinterpret_cast<const uint8_t*>(info.data()), info.size(), seed.infoHash);
    return seed;
}

}  // namespace

MultiSeed MakeMultiFileSeed(const std::vector<uint8_t>& data, uint32_t pieceLength, const std::string& name,
                            const std::vector<std::pair<std::string, uint64_t>>& files, const std::string& announce) {
    std::string pieces;
    // Pieces run over the joined data regardless of file borders, and the last digest may cover a
    // shorter rest. The file lengths have to add up to the data size, which is not checked here.
    for (size_t at = 0; at < data.size(); at += pieceLength) {
        uint8_t digest[20];
        Sha1Digest(data.data() + at, std::min<size_t>(pieceLength, data.size() - at), digest);
        pieces.append(reinterpret_cast<const char*>(digest), 20);
    }
    return assemble(pieces, data.size(), pieceLength, name, files, announce);
}

MultiSeed MakeSparseSeed(uint64_t length, uint32_t pieceLength, const std::string& name,
                         const std::vector<std::pair<std::string, uint64_t>>& files) {
    // Rounds up so that a partial last piece counts: 6 GiB in pieces of 4 MiB gives 1536 pieces
    // and 30720 filler bytes.
    uint64_t count = (length + pieceLength - 1) / pieceLength;
    std::string pieces(static_cast<size_t>(count * 20), '\x5A');
    return assemble(pieces, length, pieceLength, name, files, "http://tracker.test/announce");
}

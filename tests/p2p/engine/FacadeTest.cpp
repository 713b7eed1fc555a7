/*
 * Calls the engine through its facade, as an application would, and checks result codes, raw
 * record layouts and the calls that reach the recorded services. Buffers are filled with a marker
 * byte beforehand, so a test can tell a field that was written from one left alone, and queries
 * are first given too little room to see them answer the needed size. The tests on networking and
 * shutdown hook into the process-wide engine settings to act at an exact moment inside an
 * operation. Such a test copies the settings, installs its hook and puts the copy back at the end.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "p2p/core/BinaryWriter.h"
#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/Peer.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoIni.h"
#include "p2p/core/VexoNetRecords.h"
#include "tests/p2p/engine/FacadeFixture.h"

namespace {

constexpr uint32_t kPiece = 16384;
// Most tests use this hash for a task the engine does not have; NameIsCleanedAndSpaceIsChecked
// creates a task under it.
const char kHex[] = "00112233445566778899AABBCCDDEEFF00112233";

// Reads four bytes at any offset in the machine's byte order. The copy avoids a misaligned access,
// as the record offsets need not suit a 32-bit value.
uint32_t word(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

using FacadeTest = FacadeFixture;

TEST_F(FacadeTest, LinkTable) {
    struct Case {
        std::string link;
        int result;
    };
    const std::string hash = "00112233445566778899aabbccddeeff00112233";
    // A wrong scheme answers -1. A right scheme with a bad size, hash or name, or without the
    // closing bar, answers -5. Blanks around the link and the case of the scheme do not matter.
    // The hash must have exactly 40 hex digits: the cases try 39, 41 and a "g" as the last one.
    const Case cases[] = {
        {"  vexo://1000|" + hash + "|movie.mp4|  ", 0},
        {"VEXO://1000|" + hash + "|caps.mp4|", 0},
        {"http://1000|" + hash + "|movie.mp4|", -1},
        {"vexo://1000|" + hash + "|movie.mp4", -5},
        {"vexo://1000|" + hash.substr(1) + "|movie.mp4|", -5},
        {"vexo://1000|" + hash + "0|movie.mp4|", -5},
        {"vexo://0|" + hash + "|movie.mp4|", -5},
        {"vexo://1x0|" + hash + "|movie.mp4|", -5},
        {"vexo://-1000|" + hash + "|movie.mp4|", -5},
        {"vexo://1000|" + hash.substr(0, 39) + "g|movie.mp4|", -5},
        {"vexo://1000|" + hash + "||", -5},
        {"vexo:1000|" + hash + "|movie.mp4|", -1},
    };
    for (const Case& c : cases) {
        char out[41] = {0};
        EXPECT_EQ(net->CreateTask(c.link.c_str(), out, nullptr, 2), c.result) << c.link;
        if (c.result == 0) {
            // The hash comes back as the link spelled it, here in lower case.
            EXPECT_EQ(std::string(out, 40), hash) << c.link;
        }
    }
    // The first two links share one hash, so the second finds a task already there; the task is
    // still filed under the first name.
    AutoPtr<CTask> task = CTaskMgr::Instance()->FindTaskByPath(Media("movie.mp4"));
    ASSERT_TRUE(task);
    char out[41] = {0};
    EXPECT_EQ(net->CreateTask(nullptr, out, nullptr, 2), -5);
    EXPECT_EQ(net->CreateTask(cases[0].link.c_str(), nullptr, nullptr, 2), -5);
}

TEST_F(FacadeTest, DownloadFolderIsMadeAndKeptInTheConfiguration) {
    // Null, an empty text and "/a" are refused with the code for a bad argument.
    for (const char* refused : {static_cast<const char*>(nullptr), "", "/a"})
        EXPECT_EQ(net->SetDefaultDownPath(refused), -5) << (refused ? refused : "null");
    const std::string folder = root + "downloads/films";
    ASSERT_EQ(net->SetDefaultDownPath(folder.c_str()), 0);
    // The folder was given without a closing slash; the engine adds it, in memory as well as in
    // the stored configuration.
    EXPECT_EQ(EngineFolders::MediaPath(), folder + "/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Read from the configuration file itself. The default is empty, so a missing key would fail
    // the comparison.
    char stored[1024] = {0};
    VexoGetPrivateProfileString("VEXOTERMINAL", "mediapath", "", stored, sizeof stored,
                                EngineFolders::ConfigFilePath().c_str());
    EXPECT_EQ(std::string(stored), folder + "/");
}

// A task made for playing is set to play at once (the others pause); one made for downloading is not.
TEST_F(FacadeTest, APlayTaskIsSetToPlayAtOnce) {
    // The last argument is the mode: 1 makes a task for playing, 2 one for downloading.
    std::string played = CreateLinkTask(MakeTestContent(kPiece, 3), "play.mp4", kPiece, 1);
    std::string fetched = CreateLinkTask(MakeTestContent(kPiece, 4), "fetch.mp4", kPiece, 2);
    ASSERT_EQ(played.size(), 40u);
    ASSERT_EQ(fetched.size(), 40u);
    uint8_t hp[20], hf[20];
    HexToHash(played.c_str(), hp);
    HexToHash(fetched.c_str(), hf);
    EXPECT_TRUE(services->log->Contains("MsgPool.PauseOtherTask " + ShortHash(hp)));
    EXPECT_FALSE(services->log->Contains("MsgPool.PauseOtherTask " + ShortHash(hf)));
}

TEST_F(FacadeTest, LocalAddressIsTheHostNameResolvedWithoutATerminator) {
    EXPECT_EQ(net->GetLocalIP(nullptr), -5);
    // One byte more than gethostname may fill, so a name of full length still ends in a zero.
    char host[257] = {0};
    ASSERT_EQ(gethostname(host, 256), 0);
    {
        std::lock_guard<std::mutex> guard(services->dns->lock);
        services->dns->hosts[host] = 0x0900A8C0u;
    }
    char text[16];
    memset(text, 'x', sizeof text);
    ASSERT_EQ(net->GetLocalIP(text), 0);
    EXPECT_EQ(std::string(text, 12), "192.168.0.9x");
}

TEST_F(FacadeTest, NameIsCleanedAndSpaceIsChecked) {
    char out[41] = {0};
    std::string link = std::string("vexo://1000|") + kHex + "|../../evil.mp4|";
    ASSERT_EQ(net->CreateTask(link.c_str(), out, nullptr, 2), 0);
    uint8_t hash[20];
    HexToHash(kHex, hash);
    std::string path;
    ASSERT_TRUE(CTaskMgr::Instance()->GetTaskPath(hash, &path));
    EXPECT_EQ(path.rfind(EngineFolders::MediaPath(), 0), 0u);
    // Each slash in the name became a blank, so "../../evil.mp4" turns into one file name and the
    // path stays inside the media folder.
    EXPECT_EQ(path, EngineFolders::MediaPath() + ".. .. evil.mp4");

    // One byte less than the 1000 the next link asks for: the smallest shortage there is.
    freeSpace = 999;
    std::string big = "vexo://1000|AABBCCDDEEFF00112233445566778899AABBCCDD|big.mp4|";
    EXPECT_EQ(net->CreateTask(big.c_str(), out, nullptr, 2), -13);
    std::vector<TaskCfg> rows;
    CDbTaskConfig::Instance()->GetAllTask(rows);
    // The refused task left neither a stored row nor a task in memory; what is counted is the
    // first one.
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskCount(), 1u);
}

TEST_F(FacadeTest, TaskRecordsHoldTheirFieldsAtTheirOffsets) {
    // 2 * 16384 + 300 = 33068 bytes, which makes three pieces with a short last one.
    std::vector<uint8_t> content = MakeTestContent(2 * kPiece + 300, 1);
    std::string hex = CreateLinkTask(content, "clip.mp4", kPiece, 2);
    ASSERT_EQ(hex.size(), 40u);
    uint8_t hash[20];
    HexToHash(hex.c_str(), hash);
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(hash);
    // Stores the middle piece alone, so the present size is 16384 and differs from both the total
    // and zero.
    task->WriteData(content.data() + kPiece, kPiece, 1, 0);

    uint8_t info[620];
    // A field that the query forgets keeps 0xEE and fails its check.
    memset(info, 0xEE, sizeof info);
    ASSERT_EQ(net->QueryTask(hex.c_str(), reinterpret_cast<TASKINFO*>(info)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info), 40), hex);
    // 64-bit sizes are held as two words with the high one first: the length at 40 and 44, the
    // present size at 48 and 52.
    EXPECT_EQ(word(info + 40), 0u);
    EXPECT_EQ(word(info + 44), content.size());
    EXPECT_EQ(word(info + 48), 0u);
    EXPECT_EQ(word(info + 52), kPiece);
    EXPECT_EQ(word(info + 60), kPiece);
    for (int i = 72; i < 84; ++i) EXPECT_EQ(info[i], 0) << i;
    EXPECT_EQ(info[85], RUNNING);
    EXPECT_EQ(info[87], TASK_TYPE_LINK);
    // The creation time comes from the fixture's fixed wall clock.
    EXPECT_EQ(word(info + 88), 1700000000u);
    EXPECT_EQ(info[92] | info[93] << 8, 1);
    std::string path = Media("clip.mp4");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info + 100), path.size()), path);

    uint8_t bits[64];
    uint32_t length = 1 + 23;  // the field is one byte: n + 23 is one short
    // Called with 23 bytes, the query answers -15 and writes the needed 25 back into the length;
    // the next call uses just that.
    EXPECT_EQ(net->QueryBitInfo(hex.c_str(), bits, &(--length)), -15);
    EXPECT_EQ(length, 25u);
    ASSERT_EQ(net->QueryBitInfo(hex.c_str(), bits, &length), 0);
    EXPECT_EQ(word(bits), kPiece);
    EXPECT_EQ(word(bits + 4), 3u);
    EXPECT_EQ(word(bits + 12), kPiece);
    // The first piece is the highest bit of a byte, so piece 1 alone is 0x80 >> 1 = 0x40.
    EXPECT_EQ(bits[23], 0x40);

    uint8_t files[284];
    uint32_t size = 0, count = 0;
    // A size of 0 asks for the room needed: 284 bytes, one record for a single file.
    EXPECT_EQ(net->QueryFileInfo(hex.c_str(), reinterpret_cast<FILEINFO*>(files), &size, &count), -15);
    EXPECT_EQ(size, 284u);
    ASSERT_EQ(net->QueryFileInfo(hex.c_str(), reinterpret_cast<FILEINFO*>(files), &size, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(word(files + 4), content.size());
    EXPECT_EQ(word(files + 12), kPiece);
    // The file record names the file on disk, with the suffix of an incomplete one, while the task
    // record above has the final name.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(files + 26)), path + ".!mv");

    GLOBALINFO global;
    memset(&global, 0xEE, sizeof global);
    // 5 << 20 is 5 MiB in bytes; the global record reports it as 5.
    services->msgPool->totalUploaded = 5ull << 20;
    ASSERT_EQ(net->QueryGlobalInfo(&global), 0);
    uint8_t* g = reinterpret_cast<uint8_t*>(&global);
    EXPECT_EQ(word(g + 20), 5u);
    EXPECT_EQ(word(g + 36), 1u);
    EXPECT_EQ(g[51] & 0x20, 0x20);  // the fake tracker agent runs
    EXPECT_EQ(word(g + 72), 0u);

    // The refer URL given to CreateTask goes to the log only: the task has none.
    char url[64];
    uint32_t urlLength = sizeof url;
    EXPECT_EQ(net->QueryTaskReferUrl(hex.c_str(), url, &urlLength), -11);
    std::string referred = CreateReferredTask(MakeTestContent(kPiece, 9), "referred.mp4", kPiece,
                                              "http://refer.test/page");
    ASSERT_EQ(referred.size(), 40u);
    // Three bytes are too few for the URL, so -15 comes back together with the needed 22. That
    // length has no room for a terminator, hence the string built from a length below.
    urlLength = 3;
    EXPECT_EQ(net->QueryTaskReferUrl(referred.c_str(), url, &urlLength), -15);
    EXPECT_EQ(urlLength, strlen("http://refer.test/page"));
    EXPECT_EQ(net->QueryTaskReferUrl(referred.c_str(), url, &urlLength), 0);
    EXPECT_EQ(std::string(url, urlLength), "http://refer.test/page");

    int64_t fileLength = 0;
    EXPECT_EQ(net->QueryFileLength(hex.c_str(), &fileLength, 0), 0);
    EXPECT_EQ(fileLength, static_cast<int64_t>(content.size()));
    // A well-formed hash without a task answers -24 and sets the length to -1; a text that is no
    // hash at all answers -5.
    EXPECT_EQ(net->QueryFileLength(kHex, &fileLength, 0), -24);
    EXPECT_EQ(fileLength, -1);
    EXPECT_EQ(net->QueryTask(kHex, reinterpret_cast<TASKINFO*>(info)), -24);
    EXPECT_EQ(net->QueryTask("not a hash", reinterpret_cast<TASKINFO*>(info)), -5);
}

// The caller sizes its buffer by the count, so every one of the counted records is filled, also past 255.
TEST_F(FacadeTest, EveryCountedFileRecordIsFilled) {
    uint8_t hash[20];
    ASSERT_EQ(CreateManyFileTask(300, hash), 0);
    const std::string hex = HashToHex(hash);
    std::vector<FILEINFO> files(300);
    memset(files.data(), 0xEE, files.size() * sizeof(FILEINFO));
    uint32_t size = static_cast<uint32_t>(files.size() * sizeof(FILEINFO)), count = 0;
    ASSERT_EQ(net->QueryFileInfo(hex.c_str(), files.data(), &size, &count), 0);
    ASSERT_EQ(count, 300u);
    // Samples both ends and both sides of 255. A count squeezed into one byte would be 300 - 256 =
    // 44 and leave records unfilled.
    for (uint32_t i : {0u, 254u, 255u, 299u}) {
        EXPECT_EQ(files[i].index, i);
        EXPECT_EQ(files[i].sizeLow, 100u) << i;
        EXPECT_NE(std::string(files[i].path).find("f" + std::to_string(i) + ".bin"), std::string::npos) << i;
    }
}

TEST_F(FacadeTest, APeerThatLeavesDuringThePeerQueryIsNotCounted) {
    std::string hex = CreateLinkTask(MakeTestContent(2 * kPiece, 9), "leave.mp4", kPiece);
    uint8_t hash[20];
    HexToHash(hex.c_str(), hash);
    // Exactly 20 characters, the size of a peer id; the terminator behind them is not part of it.
    const char id[] = "VEXO0021000000000042";
    // Same address, different ports: the key tells the two peers apart by the port.
    const PeerKey stays{0x0200007Fu, 6881, 1}, leaves{0x0200007Fu, 6882, 1};
    for (const PeerKey& key : {stays, leaves}) {
        ASSERT_EQ(CTaskMgr::Instance()->AddPeer(hash, key, key.address, key.port, true, 1, PEER_LINK_TCP,
                                                reinterpret_cast<const uint8_t*>(id)),
                  0);
    }
    // The second peer goes between the count and the walk.
    const EngineSettings before = *GetEngineSettings();
    EngineSettings settings = before;
    // The hook runs at the start of the walk, when the size has already been worked out for two
    // peers.
    settings.peerWalkStart = [&] { CTaskMgr::Instance()->DelPeer(hash, leaves); };
    SetEngineSettings(settings);
    uint8_t peers[2 * 52];
    memset(peers, 0xEE, sizeof peers);
    uint32_t size = sizeof peers, count = 0;
    const int result = net->QueryPeers(hex.c_str(), reinterpret_cast<PEERINFO*>(peers), &size, &count);
    // Restored before the first check that can return, because the hook refers to local variables
    // of this test.
    SetEngineSettings(before);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(peers[48] | peers[49] << 8, 6881);
    // The second record was never written, so the count of 1 agrees with what the buffer holds.
    EXPECT_EQ(peers[52], 0xEE);
}

TEST_F(FacadeTest, PeerRecordsAskForRoomAndHoldTheirFields) {
    std::string hex = CreateLinkTask(MakeTestContent(2 * kPiece, 9), "peers.mp4", kPiece);
    uint8_t hash[20];
    HexToHash(hex.c_str(), hash);
    const char id[] = "VEXO0021000000000042";
    PeerKey key{0x0200007Fu, 6881, 1};
    ASSERT_EQ(CTaskMgr::Instance()->AddPeer(hash, key, 0x0200007Fu, 6881, true, 1, PEER_LINK_TCP,
                                            reinterpret_cast<const uint8_t*>(id)),
              0);
    CTaskMgr::Instance()->AddUploaded(hash, key, 5000);
    uint8_t peers[2 * 52];
    memset(peers, 0xEE, sizeof peers);
    // One byte short of a record: the query must answer the needed 52 and leave the buffer alone.
    uint32_t size = 51, count = 0;
    EXPECT_EQ(net->QueryPeers(hex.c_str(), reinterpret_cast<PEERINFO*>(peers), &size, &count), -15);
    EXPECT_EQ(size, 52u);
    EXPECT_EQ(peers[0], 0xEE);
    size = sizeof peers;
    ASSERT_EQ(net->QueryPeers(hex.c_str(), reinterpret_cast<PEERINFO*>(peers), &size, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(peers), 20), id);
    EXPECT_EQ(word(peers + 20), 0u);
    // The uploaded count is again a high word and then a low word, at 20 and 24.
    EXPECT_EQ(word(peers + 24), 5000u);
    EXPECT_EQ(word(peers + 44), 0x0200007Fu);
    EXPECT_EQ(peers[48] | peers[49] << 8, 6881);
    EXPECT_EQ(peers[50], 1);
    EXPECT_EQ(peers[51], 0);
    EXPECT_EQ(peers[52], 0xEE);
    EXPECT_EQ(net->QueryPeers(kHex, reinterpret_cast<PEERINFO*>(peers), &size, &count), -24);

    // The command processor's list: counters as two big-endian words, the port as the key holds it.
    BinaryWriter writer;
    ASSERT_EQ(CTaskMgr::Instance()->WritePeerList(hash, writer), 0);
    // The parts of an entry add up to 52 bytes, the same as a PEERINFO, but the numbers in it are
    // in network order, hence the ntohl below.
    ASSERT_EQ(writer.GetLength(), BinaryWriter::kHeaderBytes + 20 + 8 + 8 + 4 + 4 + 4 + 2 + 1 + 1);
    const uint8_t* p = writer.GetBuffer() + BinaryWriter::kHeaderBytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 20), id);
    EXPECT_EQ(ntohl(word(p + 20)), 0u);
    EXPECT_EQ(ntohl(word(p + 24)), 5000u);
    EXPECT_EQ(ntohl(word(p + 44)), 0x0200007Fu);
    uint16_t port;
    memcpy(&port, p + 48, 2);
    EXPECT_EQ(port, 6881);
    EXPECT_EQ(p[50], 1);
    EXPECT_EQ(p[51], 0);
    // The text has 19 characters, so with its terminator it supplies the 20 bytes that are read as
    // a hash.
    EXPECT_EQ(CTaskMgr::Instance()->WritePeerList(reinterpret_cast<const uint8_t*>("no such task here!!"), writer), -1);
}

TEST_F(FacadeTest, TaskListAsksForRoomAndLeavesOutShares) {
    for (int i = 0; i < 3; ++i) {
        // Sizes and seeds differ, so the three tasks get different hashes.
        std::vector<uint8_t> content = MakeTestContent(kPiece + 10 * i, 20 + i);
        ASSERT_FALSE(CreateLinkTask(content, "t" + std::to_string(i) + ".mp4", kPiece).empty());
    }
    WriteBytes(Media("shared.mp4"), MakeTestContent(5000, 3));
    uint8_t shareHash[20] = {0};
    ASSERT_EQ(CServerProduct::CreateShareTask(Media("shared.mp4"), shareHash, 0), 0);
    // A link task running in the background is not listed either.
    TestSeed background = MakeTestSeed(MakeTestContent(kPiece, 30), kPiece, "bg.mp4");
    ASSERT_TRUE(InstallTestSeed(background));
    TaskCfg row;
    row.type = TASK_TYPE_LINK;
    row.status = RUNNING;
    memcpy(row.hash.bytes, background.hash, 20);
    std::string backgroundPath = Media("bg.mp4");
    row.filePath = backgroundPath;
    // The fourth argument is 1 here and marks the task as a background one; the fixture's helper
    // passes 0.
    ASSERT_EQ(CServerProduct::CreateTask(background.hash, backgroundPath, 0, 1, &row, 2), 0);
    ASSERT_TRUE(CTaskMgr::Instance()->HasTask(background.hash));
    std::vector<uint8_t> buffer(1000, 0xEE);
    uint32_t size = 1000, count = 0;
    EXPECT_EQ(net->QueryTaskInfo(reinterpret_cast<TASKINFO*>(buffer.data()), &size, &count), -15);
    // Three records of 620 bytes. The 1000 bytes offered would hold one, yet nothing is written:
    // the list comes whole or not at all.
    EXPECT_EQ(size, 1860u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(1000, 0xEE));
    buffer.assign(size, 0);
    ASSERT_EQ(net->QueryTaskInfo(reinterpret_cast<TASKINFO*>(buffer.data()), &size, &count), 0);
    // Offset 87 of each record is the task type, so a share in the list would show here.
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(buffer[i * 620 + 87], TASK_TYPE_LINK);
}

TEST_F(FacadeTest, ReadFileIsAllOrNothingWithTheAgentBehind) {
    std::vector<uint8_t> content = MakeTestContent(3 * kPiece, 2);
    std::string hex = CreateLinkTask(content, "read.mp4", kPiece);
    uint8_t hash[20];
    HexToHash(hex.c_str(), hash);
    // Only the first piece is present, which makes bytes 0 to 16383 readable.
    CTaskMgr::Instance()->GetTask(hash)->WriteData(content.data(), kPiece, 0, 0);
    std::vector<uint8_t> buffer(2 * kPiece, 0xEE);
    int32_t got = -7;
    // Bytes 100 to 32867 reach beyond the first piece. The read is refused as a whole and touches
    // neither the buffer nor the returned count.
    EXPECT_EQ(net->ReadFile(hex.c_str(), 0, buffer.data(), 100, 2 * kPiece, &got), -11);
    EXPECT_EQ(buffer, std::vector<uint8_t>(2 * kPiece, 0xEE));
    EXPECT_EQ(got, -7);
    ASSERT_EQ(net->ReadFile(hex.c_str(), 0, buffer.data(), 100, 1000, &got), 0);
    EXPECT_EQ(got, 1000);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 1000),
              std::vector<uint8_t>(content.begin() + 100, content.begin() + 1100));
    // A range the task lacks comes from the HTTP agent when it has all of it.
    services->httpAgent->data = content;
    // The range starts 5 bytes into the second piece, which the task does not have, so a correct
    // answer can only be the agent's data.
    ASSERT_EQ(net->ReadFile(hex.c_str(), 0, buffer.data(), kPiece + 5, 300, &got), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 300),
              std::vector<uint8_t>(content.begin() + kPiece + 5, content.begin() + kPiece + 305));
    EXPECT_EQ(net->ReadFile(hex.c_str(), 0, buffer.data(), -1, 10, &got), -5);
    EXPECT_EQ(net->ReadFile(hex.c_str(), 0, buffer.data(), 0, -1, &got), -5);
}

TEST_F(FacadeTest, StatusOperationsAndMissingTasks) {
    std::string a = CreateLinkTask(MakeTestContent(kPiece, 1), "a.mp4", kPiece);
    std::string b = CreateLinkTask(MakeTestContent(kPiece, 2), "b.mp4", kPiece);
    uint8_t ha[20], hb[20];
    HexToHash(a.c_str(), ha);
    HexToHash(b.c_str(), hb);
    // With the second argument set, the hash text is not looked at and the call pauses both tasks.
    EXPECT_EQ(net->PauseTask("anything at all", 1), 0);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskStatus(ha), PAUSE);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskStatus(hb), PAUSE);
    EXPECT_EQ(net->PlayTask(a.c_str(), 0), 0);
    EXPECT_EQ(CTaskMgr::Instance()->GetTaskStatus(ha), RUNNING);
    EXPECT_EQ(net->DeleteTask(b.c_str()), 0);
    EXPECT_EQ(CTaskMgr::Instance()->HasTask(hb), 0);
    // A task the engine lost still answers 0, so callers can drop it from their lists.
    EXPECT_EQ(net->DeleteTask(kHex), 0);
    // Pausing, running and playing an unknown task answer 0 as well; only a missing hash text is
    // an error.
    EXPECT_EQ(net->PauseTask(kHex, 0), 0);
    EXPECT_EQ(net->RunTask(kHex, 0), 0);
    EXPECT_EQ(net->PlayTask(kHex, 0), 0);
    EXPECT_EQ(net->PauseTask(nullptr, 0), -5);
}

TEST_F(FacadeTest, EveryDownloadPositionMoveResetsTheAgentAndAsksForSourcesOnlyTheUserRestoresSpeed) {
    std::vector<uint8_t> content = MakeTestContent(4 * kPiece, 2);
    std::string hex = CreateLinkTask(content, "pos.mp4", kPiece);
    ASSERT_EQ(net->SetRateLimit(3), 0);
    // The current limit is 3 and the remembered one 10, so the two outcomes below can be told
    // apart.
    g_lastSpeedlimit.store(10);
    services->log->Clear();
    // A move the user did not make keeps the limit but still ends the agent's transfers and asks for
    // sources for the missing window ahead of it.
    EXPECT_EQ(net->SetDownloadPos(hex.c_str(), kPiece, 0), 0);
    EXPECT_EQ(g_speedlimit.load(), 3);
    EXPECT_TRUE(services->log->Contains("HttpAgent.ResetHash " + hex));
    EXPECT_TRUE(services->log->Contains("AccTrack.RequestSources " + hex));
    // Cleared so that the next checks cannot be met by the lines of the first move.
    services->log->Clear();
    EXPECT_EQ(net->SetDownloadPos(hex.c_str(), kPiece, 1), 0);
    EXPECT_EQ(g_speedlimit.load(), 10);
    EXPECT_TRUE(services->log->Contains("HttpAgent.ResetHash " + hex));
    EXPECT_TRUE(services->log->Contains("AccTrack.RequestSources " + hex));
    // A task the engine does not have answers -24.
    EXPECT_EQ(net->SetDownloadPos(kHex, 0, 1), -24);
}

TEST_F(FacadeTest, MemberOperationsAnswerAsTheServiceDoes) {
    USERINFO info;
    memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(net->GetUserInfo(&info), -1);
    // A refused query leaves the caller's record as it was.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&info)[0], 0xAB);
    EXPECT_EQ(net->SetUserInfo("0123456789012345678901234567890123456789", "", "a@b.test", nullptr), 0);
    EXPECT_TRUE(services->log->Contains("Users.SetUserInfo 0123456789012345678901234567890123456789 - a@b.test - 3"));
    // The third argument must not be null, whereas the call above was accepted with a null fourth
    // one.
    EXPECT_EQ(net->SetUserInfo("id", "", nullptr, ""), -1);
    const uint8_t password[] = {1, 2, 3};
    EXPECT_EQ(net->SetServicePassword(password, 3), -1);
    // The same password call is refused before this change of the fake's login state and accepted
    // after it.
    services->users->loginState = -11;
    EXPECT_EQ(net->SetServicePassword(password, 3), 0);
    EXPECT_EQ(net->GetUserInfo(&info), 0);
    EXPECT_EQ(net->Logout(), 0);
    EXPECT_EQ(net->SetNplusFile(nullptr), -1);
}

// The network operations take no facade lock: they run beside locked operations (checked under the
// thread sanitizer in CI).
TEST_F(FacadeTest, NetworkOperationsBesideLockedOnes) {
    std::string hex = CreateLinkTask(MakeTestContent(kPiece, 2), "net.mp4", kPiece);
    std::atomic<bool> done{false};
    std::thread network([&] {
        // Remainders of 2 and 3 give changing combinations of stopping, starting and initialising
        // again.
        for (int i = 0; i < 50; ++i) {
            net->SetNetworkStatus(i % 2);
            net->ReInitNetwork(i % 3 == 0);
            net->SetUploadStatus(i % 2);
        }
        done = true;
    });
    TASKINFO info;
    // Ends with the other thread or after 200 rounds, whichever comes first, so the test is
    // bounded either way.
    for (int i = 0; i < 200 && !done.load(); ++i) {
        net->QueryTask(hex.c_str(), &info);
        GLOBALINFO global;
        net->QueryGlobalInfo(&global);
    }
    network.join();
    // The state after the join depends on the last round, so each of the two final checks first
    // sets the state it expects.
    EXPECT_EQ(net->SetNetworkStatus(1), 0);
    EXPECT_TRUE(g_bNetworkRunning.load());
    EXPECT_EQ(net->SetNetworkStatus(0), 0);
    EXPECT_FALSE(g_bNetworkRunning.load());
}

// Stopping networking stops the tracker agent, the message pool's keys, the pool and the dispatcher in
// that order, and holds its caller no longer than those stops: the callers include the main thread's
// reachability handler and cellular switch, which must not freeze on a network change.
TEST_F(FacadeTest, StoppingNetworkingStopsTheServicesInOrderAndHoldsNoCaller) {
    const EngineSettings before = *GetEngineSettings();
    EngineSettings settings = before;
    // Shared ownership keeps the list alive for as long as any copy of the settings holds the
    // hook.
    auto pauses = std::make_shared<std::vector<uint32_t>>();
    settings.pause = [pauses](uint32_t milliseconds) { pauses->push_back(milliseconds); };
    SetEngineSettings(settings);
    ASSERT_TRUE(g_bNetworkRunning.load());

    services->log->Clear();
    EXPECT_EQ(net->SetNetworkStatus(0), 0);
    EXPECT_FALSE(g_bNetworkRunning.load());
    const std::vector<std::string> stop{"Tracker.Stop", "MsgPool.StopAllKeys", "MsgPool.Stop", "Dispatch.Stop"};
    EXPECT_EQ(services->log->Lines(), stop);
    EXPECT_EQ(net->SetNetworkStatus(0), 0);  // already stopped: nothing more
    // An unchanged log shows that a second stop does not reach the services again.
    EXPECT_EQ(services->log->Lines(), stop);

    EXPECT_EQ(net->SetNetworkStatus(1), 0);
    services->log->Clear();
    EXPECT_EQ(net->ReInitNetwork(0), 0);
    EXPECT_TRUE(g_bNetworkRunning.load());
    std::vector<std::string> lines = services->log->Lines();
    ASSERT_GE(lines.size(), 6u);
    // The first line belongs to a step before the stops; the four after it must be the stop
    // sequence, followed directly by the new start of the dispatcher.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5), stop);
    EXPECT_EQ(lines[5], "Dispatch.Start");

    // The message is built only when the check fails, that is when the list has a first entry;
    // asking an empty vector for one is not allowed.
    EXPECT_TRUE(pauses->empty()) << "the caller was held " << pauses->front() << " ms";
    SetEngineSettings(before);
}

// Whether the thread sleeps in the kernel (state S: here, waiting for a lock another thread holds).
bool Sleeping(pid_t thread) {
    // Read with plain calls: the thread may end meanwhile, and its file then fails to read.
    int fd = open(("/proc/self/task/" + std::to_string(thread) + "/stat").c_str(), O_RDONLY);
    // A thread that has already ended counts as not sleeping.
    if (fd < 0) return false;
    char buffer[512];
    ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0) return false;
    std::string stat(buffer, static_cast<size_t>(got));
    // The thread's name stands in parentheses and may itself hold blanks or a closing parenthesis,
    // so the last one is searched for. The state letter comes two characters later: in "12 (a) b)
    // S 1" it is the "S".
    size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}

// A start of networking on one thread (the main thread's reachability handler) and another on a second
// (the re-initialisation when the program comes back to the foreground) run one after the other: the
// second finds networking running. Two starts at once would both start the tracker agent, whose threads
// cannot be started twice.
TEST_F(FacadeTest, TwoStartsOfNetworkingRunOneAfterTheOther) {
    ASSERT_EQ(net->SetNetworkStatus(0), 0);
    struct Shared {
        std::atomic<int> entered{0};
        std::atomic<pid_t> second{0};
        std::atomic<bool> secondDone{false};
        std::atomic<bool> overlapped{false};
        std::thread thread;
        std::atomic<int> secondResult{-100};
    };
    // Shared, because the log hook and the second thread each keep a hold on it.
    auto shared = std::make_shared<Shared>();
    IVexoNet* facade = net;
    const EngineSettings before = *GetEngineSettings();
    EngineSettings settings = before;
    // Inside the first start (its first log line), a second start begins on another thread; the first goes
    // on once the second either is inside too or waits for it.
    settings.logSink = [shared, facade](int, const std::string& text) {
        // The counter rises only for this one message. The first start gets 0 and goes on into the
        // hook; a second start that gets this far raises it to 2 and returns at once, which is the
        // sign of an overlap.
        if (text != "set network status to run\n" || shared->entered.fetch_add(1) != 0) return;
        shared->thread = std::thread([shared, facade] {
            shared->second = static_cast<pid_t>(syscall(SYS_gettid));
            shared->secondResult = facade->SetNetworkStatus(1);
            shared->secondDone = true;
        });
        int asleep = 0;
        // Three ways out: the second start came inside, it finished, or it was seen asleep 20
        // times in a row. One sighting is not enough, since a thread may sleep briefly for other
        // reasons; a waking in between starts the count again.
        while (shared->entered.load() < 2 && !shared->secondDone.load() && asleep < 20) {
            pid_t second = shared->second.load();
            asleep = second != 0 && Sleeping(second) ? asleep + 1 : 0;
            std::this_thread::yield();
        }
        shared->overlapped = shared->entered.load() >= 2;
    };
    SetEngineSettings(settings);
    services->log->Clear();
    EXPECT_EQ(net->SetNetworkStatus(1), 0);
    ASSERT_TRUE(shared->thread.joinable());
    // Joined before the results are read and before the settings are put back.
    shared->thread.join();
    SetEngineSettings(before);
    EXPECT_EQ(shared->secondResult.load(), 0);
    EXPECT_FALSE(shared->overlapped.load()) << "the second start ran inside the first";
    std::vector<std::string> lines = services->log->Lines();
    // One start of each service, although both calls answered 0: the later one found networking
    // running.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Dispatch.Start"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Tracker.Init", 0) == 0; }),
              1);
    EXPECT_TRUE(g_bNetworkRunning.load());
}

// While the engine stops, the services go away: the facade already answers "not ready" then.
TEST_F(FacadeTest, OperationsDuringReleaseAreRefused) {
    // Neither success nor the expected code, so a hook that never ran would fail the check as
    // well.
    std::atomic<int> duringStop{1};
    const EngineSettings before = *GetEngineSettings();
    EngineSettings settings = before;
    IVexoNet* facade = net;
    settings.logSink = [&, facade](int, const std::string& text) {
        // This message is logged while the share thread ends, which puts the query in the middle
        // of the release.
        if (text.find("CShareTaskMgr::ThreadProc stop") == std::string::npos) return;
        GLOBALINFO global;
        duringStop = facade->QueryGlobalInfo(&global);
    };
    SetEngineSettings(settings);
    CVexoNet::Release(net);
    // TearDown passes net to Release again, so it must no longer point to the released engine.
    net = nullptr;
    SetEngineSettings(before);
    EXPECT_EQ(duringStop.load(), -10);
}

}  // namespace

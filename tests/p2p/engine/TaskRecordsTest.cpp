#include <arpa/inet.h>

#include <cstring>

#include "p2p/core/BinaryWriter.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoNetRecords.h"
#include "tests/p2p/engine/EngineFixture.h"

namespace {

constexpr uint32_t kPiece = 16384;

uint32_t be32At(const uint8_t* p) {
    uint32_t n;
    memcpy(&n, p, 4);
    return ntohl(n);
}

using TaskRecordsTest = EngineFixture;

TEST_F(TaskRecordsTest, ScrambledHashIsStable) {
    uint8_t hash[20];
    for (int i = 0; i < 20; ++i) hash[i] = static_cast<uint8_t>(i + 1);
    char text[40];
    CTaskMgr::ScrambleLinkHash(hash, text);
    EXPECT_EQ(std::string(text, 40), "5EC59E3E6283BE0CDBE2D75DF802773D7EE5BE1E");
}

TEST_F(TaskRecordsTest, LinkRecordsCoverLinksAndSharesWithinTheBuffer) {
    // A link task whose data path is 300 characters long, a seed-file task and a share.
    std::string media = EngineFolders::MediaPath();
    std::string longName(300 - media.size() - 4, 'n');
    std::string longPath = media + longName + ".mp4";
    ASSERT_EQ(longPath.size(), 300u);
    uint8_t link[20] = {0x31};
    std::string path = longPath;
    ASSERT_EQ(CServerProduct::CreateTask(link, path, 0, 0, nullptr, CServerProduct::kDownload), 0);
    std::vector<uint8_t> data = MakeTestContent(2 * kPiece, 6);
    MultiSeed seed = MakeMultiFileSeed(data, kPiece, "bt.mkv", {});
    WriteText(root + "bt.torrent", seed.bytes);
    uint8_t bt[20];
    ASSERT_EQ(CServerProduct::CreateBtTask(root + "bt.torrent", "", bt), 0);
    std::string shared = media + "zz-shared.mp4";
    WriteBytes(shared, data);
    uint8_t share[20];
    ASSERT_EQ(CServerProduct::CreateShareTask(shared, share, 0), 0);

    std::vector<uint8_t> buffer(4096, 0xEE);
    uint8_t* cursor = buffer.data();
    CTaskMgr::Instance()->GetShareLinkList(&cursor, buffer.data() + buffer.size());
    // Two records: the long link and the share (the seed-file task is no link).
    ASSERT_EQ(cursor - buffer.data(), static_cast<long>(52 + 300 + 52 + shared.size()));
    const uint8_t* first = buffer.data();
    char scrambled[40];
    CTaskMgr::ScrambleLinkHash(link, scrambled);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 8), 40), std::string(scrambled, 40));
    EXPECT_EQ(first[48], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 51)), longPath.substr(0, 259));
    const uint8_t* second = buffer.data() + 352;
    EXPECT_EQ(be32At(second), data.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 51)), shared);

    // A buffer too small for the second record gets only the first.
    std::vector<uint8_t> small(400, 0xEE);
    cursor = small.data();
    CTaskMgr::Instance()->GetShareLinkList(&cursor, small.data() + small.size());
    EXPECT_EQ(cursor - small.data(), 352);
    EXPECT_EQ(small[399], 0xEE);

    ShareLinkQuery query;
    query.flags = 4;
    query.text = "ZZ-SHARED";
    cursor = buffer.data();
    CTaskMgr::Instance()->SearchShareLinks(query, &cursor, buffer.data() + buffer.size());
    EXPECT_EQ(cursor - buffer.data(), static_cast<long>(52 + shared.size()));
    // Under a date range the text test is case-sensitive, in the buffer search and the written one alike.
    const struct {
        const char* text;
        long records;
    } ranged[] = {{"ZZ-SHARED", 0}, {"zz-shared", 1}};
    for (const auto& c : ranged) {
        SCOPED_TRACE(c.text);
        query = ShareLinkQuery{};
        query.flags = 2 | 4;
        query.dateFrom = 0;
        query.dateTo = 0xFFFFFFFFu;
        query.text = c.text;
        cursor = buffer.data();
        CTaskMgr::Instance()->SearchShareLinks(query, &cursor, buffer.data() + buffer.size());
        EXPECT_EQ(cursor - buffer.data(), c.records * static_cast<long>(52 + shared.size()));
        BinaryWriter search;
        CTaskMgr::Instance()->WriteShareLinkSearch(0, 0xFFFFFFFFu, 2 | 4, c.text, search);
        EXPECT_EQ(search.GetLength() > BinaryWriter::kHeaderBytes, c.records > 0);
    }

    // The query modes: 0 all or by folder, 1 by folder, 2 as 0 within a date range, 4 as 0 with the text
    // also in the path; any other mode none.
    const long linkRecord = 52 + 300, shareRecord = 52 + static_cast<long>(shared.size());
    const std::string folderStart = media.substr(0, media.size() - 1);
    const struct {
        uint8_t mode;
        std::string text;
        uint32_t from, to;
        long bytes;
    } modes[] = {
        {0, "", 0, 0, linkRecord + shareRecord},
        {0, folderStart, 0, 0, linkRecord + shareRecord},
        {0, "/nowhere", 0, 0, 0},
        {1, folderStart, 0, 0, linkRecord + shareRecord},
        {1, "/nowhere", 0, 0, 0},
        {2, "", 1, 0xFFFFFFFFu, shareRecord},  // the link task has no seed yet: its date is 0
        {2, "", 0, 0xFFFFFFFFu, linkRecord + shareRecord},
        {4, folderStart, 0, 0, linkRecord + shareRecord},
        {4, "ZZ-SHARED", 0, 0, 0},  // as mode 0, the text must also start the folder
        {3, "", 0, 0xFFFFFFFFu, 0},
    };
    for (const auto& c : modes) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.text);
        query = ShareLinkQuery{c.mode, c.from, c.to, c.text};
        cursor = buffer.data();
        CTaskMgr::Instance()->QueryShareLinks(query, &cursor, buffer.data() + buffer.size());
        EXPECT_EQ(cursor - buffer.data(), c.bytes);
    }
    // Written to a writer, a link record is 51 bytes and the whole path.
    BinaryWriter links;
    CTaskMgr::Instance()->WriteShareLinkList(links);
    ASSERT_EQ(links.GetLength(), BinaryWriter::kHeaderBytes + (51 + 301) + (51 + shared.size() + 1));
    const uint8_t* written = links.GetBuffer() + BinaryWriter::kHeaderBytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written + 8), 40), std::string(scrambled, 40));
    EXPECT_EQ(std::vector<uint8_t>(written + 48, written + 51), std::vector<uint8_t>(3, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written + 51)), longPath);

    // The facade's list holds the link and the seed-file task, never the share.
    uint32_t size = 0, count = 0;
    EXPECT_EQ(CTaskMgr::Instance()->QueryTaskInfoList(nullptr, &size, &count), -1);
    EXPECT_EQ(count, 2u);
    std::vector<TASKINFO> infos(count);
    size = static_cast<uint32_t>(infos.size() * sizeof(TASKINFO));
    ASSERT_EQ(CTaskMgr::Instance()->QueryTaskInfoList(reinterpret_cast<uint8_t*>(infos.data()), &size, &count), 0);
    for (const TASKINFO& info : infos) EXPECT_NE(info.type, TASK_TYPE_SHARE_OWN);
    // The path is cut to 517 bytes and a seed-file task shows its file.
    bool sawSeedFile = false;
    for (const TASKINFO& info : infos) {
        if (info.type != TASK_TYPE_TORRENT) continue;
        sawSeedFile = true;
        EXPECT_EQ(std::string(info.path, strnlen(info.path, 518)), media + "bt.mkv");
    }
    EXPECT_TRUE(sawSeedFile);
}

// A link task whose seed has not arrived yet: no refer URL and no bit field.
TEST_F(TaskRecordsTest, ATaskWithoutReferUrlOrBitFieldWritesNothingOrZeros) {
    uint8_t link[20] = {0x42};
    std::string path = EngineFolders::MediaPath() + "waiting.mp4";
    ASSERT_EQ(CServerProduct::CreateTask(link, path, 0, 0, nullptr, CServerProduct::kDownload), 0);
    BinaryWriter refer;
    CTaskMgr::Instance()->WriteReferUrl(link, refer);
    EXPECT_EQ(refer.GetLength(), static_cast<size_t>(BinaryWriter::kHeaderBytes));
    BinaryWriter bits;
    ASSERT_EQ(CTaskMgr::Instance()->WriteBitInfo(link, 0, bits), 0);
    ASSERT_EQ(bits.GetLength(), static_cast<size_t>(BinaryWriter::kHeaderBytes) + 24);
    const uint8_t* p = bits.GetBuffer() + BinaryWriter::kHeaderBytes;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 24), std::vector<uint8_t>(24, 0));
}

TEST_F(TaskRecordsTest, FileListCountEqualsTheEntriesWritten) {
    uint8_t hash[20];
    ASSERT_EQ(CreateManyFileTask(300, hash), 0);
    BinaryWriter writer;
    ASSERT_EQ(CTaskMgr::Instance()->WriteFileList(hash, writer), 0);
    const uint8_t* p = writer.GetBuffer() + BinaryWriter::kHeaderBytes;
    uint32_t count = be32At(p);
    // Walk the entries: each is 3 x 8 bytes, an index, a zero byte and a path with its zero.
    size_t at = 4, entries = 0;
    size_t end = writer.GetLength() - BinaryWriter::kHeaderBytes;
    while (at < end) {
        at += 24 + 2 + 1;
        at += strlen(reinterpret_cast<const char*>(p + at)) + 1;
        ++entries;
    }
    EXPECT_EQ(at, end);
    EXPECT_EQ(count, entries);
}

}  // namespace

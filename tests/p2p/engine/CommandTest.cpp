/*
 * Sends each engine command as raw request bytes through CProcessCmd's Dispatch and decodes the
 * answer at fixed offsets. Req builds the request, Ask sends it, and be32At and hostAt read the
 * reply; two readers are needed because records mix big-endian fields with fields in the machine's
 * own order. The fixture gives every test one link task with only its first piece present, so both
 * the present and the missing side of a read can be checked. Commands that answer nothing are
 * judged by the state they leave in the task manager, the folders or the pacing values.
 */
#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <set>
#include <unistd.h>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/Hash2ID.h"
#include "p2p/core/ProcessCmd.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "tests/p2p/engine/FacadeFixture.h"

namespace {

// The fixture's content is 2 * 16384 + 500 = 33268 bytes: two full pieces and a short third.
constexpr uint32_t kPiece = 16384;

// Request bytes, field by field.
struct Req {
    std::vector<uint8_t> b;
    Req& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Ends with a zero byte, unlike raw. Hashes go out either way depending on the command, so
    // picking the wrong one shifts every field behind it.
    Req& text(const std::string& s) {
        raw(s);
        b.push_back(0);
        return *this;
    }
    Req& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Req& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Req& be32(int32_t v) {
        uint32_t n = htonl(static_cast<uint32_t>(v));
        return bytes(&n, 4);
    }
    // Fields in the machine's own byte order; be32 is for those in network order. The command
    // decides which is expected, and swapping them changes the value.
    Req& host32(uint32_t v) { return bytes(&v, 4); }
    Req& host64(int64_t v) { return bytes(&v, 8); }
    Req& bytes(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
};

// Gives 0 when the answer is too short, so a check that expects 0 proves little unless the size is
// checked as well. The copy avoids reading an integer from an unaligned address.
int32_t be32At(const std::vector<uint8_t>& a, size_t at) {
    uint32_t n = 0;
    if (at + 4 <= a.size()) memcpy(&n, a.data() + at, 4);
    return static_cast<int32_t>(ntohl(n));
}

template <class T>
T hostAt(const std::vector<uint8_t>& a, size_t at) {
    T v{};
    if (at + sizeof v <= a.size()) memcpy(&v, a.data() + at, sizeof v);
    return v;
}

// Starts every test with a task for "cmd.mp4" whose hash and id the tests compare with. The id
// also serves as a base: tasks made later in a test are expected at id + 1 and id + 2.
class CommandTest : public FacadeFixture {
protected:
    void SetUp() override {
        FacadeFixture::SetUp();
        content = MakeTestContent(2 * kPiece + 500, 12);
        hex = CreateLinkTask(content, "cmd.mp4", kPiece);
        // Checked before the conversion, because a failed creation would otherwise leave hash
        // partly unset for everything after it.
        ASSERT_EQ(hex.size(), 40u);
        HexToHash(hex.c_str(), hash);
        // Only piece 0 is stored; pieces 1 and 2 stay missing on purpose.
        CTaskMgr::Instance()->GetTask(hash)->WriteData(content.data(), kPiece, 0, 0);
        id = CHash2ID::Instance()->Get(hash);
    }
    // Several commands answer with no bytes at all, so an empty answer cannot tell a handled
    // command from an unknown one. The known flag carries that difference.
    std::vector<uint8_t> Ask(uint32_t command, const Req& request, bool* known = nullptr) {
        std::vector<uint8_t> answer;
        bool found = CProcessCmd::Instance()->Dispatch(command, request.b.data(), request.b.size(), &answer);
        if (known) *known = found;
        return answer;
    }
    std::vector<uint8_t> content;
    std::string hex;
    uint8_t hash[20];
    int id = -1;
};

TEST_F(CommandTest, ReferUrlOfATaskThatHasOne) {
    const std::string referred =
        CreateReferredTask(MakeTestContent(kPiece, 13), "referred.mp4", kPiece, "http://refer.test/page");
    ASSERT_EQ(referred.size(), 40u);
    // The hash is sent without a terminator, but the URL in the answer comes with one.
    std::vector<uint8_t> answer = Ask(1059, Req{}.raw(referred));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data()), answer.size()),
              std::string("http://refer.test/page") + '\0');
}

TEST_F(CommandTest, EveryCommandAnswersItsRecord) {
    const std::string missing = "00000000000000000000000000000000000000AA";
    const std::string path = Media("cmd.mp4");
    // The table runs from top to bottom on one engine, and later rows build on earlier ones:
    // pacing set by one row is expected by the next, and a task made by one is removed by another.
    // Keep the order when adding rows.
    struct Case {
        uint32_t id;
        Req request;
        std::function<void(const std::vector<uint8_t>&)> check;
    };
    std::vector<Case> cases = {
        {1037, Req{}, [&](const auto& a) {
             ASSERT_EQ(a.size(), 76u);
             EXPECT_EQ(be32At(a, 36), 1);  // tasks
             // The last field is in the machine's order although the counters before it are
             // big-endian.
             EXPECT_EQ(hostAt<int32_t>(a, 72), 0);
         }},
        {1038, Req{}, [&](const auto& a) {
             EXPECT_EQ(be32At(a, 0), 1);
             EXPECT_EQ(std::string(a.begin() + 4, a.begin() + 44), hex);
             EXPECT_EQ(be32At(a, 44), id);
             EXPECT_EQ(be32At(a, 60), static_cast<int32_t>(content.size()));
             // 64-bit sizes travel as two 32-bit words, high word first. One piece fits in the low
             // word, so the high one is 0.
             EXPECT_EQ(be32At(a, 64), 0);  // present, high word
             EXPECT_EQ(be32At(a, 68), static_cast<int32_t>(kPiece));
         }},
        {1054, Req{}, [&](const auto& a) { EXPECT_EQ(be32At(a, 0), 1); }},
        {1039, Req{}.raw(hex), [&](const auto& a) {
             EXPECT_EQ(be32At(a, 0), 1);
             EXPECT_EQ(be32At(a, 8), static_cast<int32_t>(content.size()));
             // The path starts at 4 + 24 + 3 = 31 and runs to its terminator. The file is
             // unfinished, so its name still has the temporary suffix.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()) + 4 + 24 + 3), path + ".!mv");
         }},
        {1040, Req{}.raw(hex).u8(0).zeros(3), [&](const auto& a) { EXPECT_EQ(hostAt<int32_t>(a, 0), 0); }},
        {1040, Req{}.raw(hex).u8(5).zeros(3), [&](const auto& a) { EXPECT_EQ(hostAt<int32_t>(a, 0), 2); }},
        {1040, Req{}.raw(missing).u8(0).zeros(3), [&](const auto& a) { EXPECT_EQ(hostAt<int32_t>(a, 0), -1); }},
        {1048, Req{}.raw(hex), [&](const auto& a) {
             EXPECT_EQ(std::string(a.begin(), a.begin() + 40), hex);
             // The offsets add up to 40 + 56 + 7 + 2 + 1 + 2 + 4 = 112, and the make time fills
             // the four bytes just before, at 108. The path here has no temporary suffix and
             // closes with a bar.
             std::string tail(reinterpret_cast<const char*>(a.data()) + 40 + 4 * 14 + 7 + 2 + 1 + 2 + 4);
             EXPECT_EQ(tail, path + "|");
             EXPECT_EQ(a[40 + 4 * 14 + 5], TASK_TYPE_LINK);
             EXPECT_EQ(a[40 + 4 * 14 + 7 + 2 + 1], 0);
             EXPECT_EQ(a[40 + 4 * 14 + 7 + 2 + 2], 0);
             EXPECT_EQ(be32At(a, 40 + 4 * 14 + 7 + 2 + 1 + 2), 1700000000);  // make time
         }},
        {1049, Req{}.raw(hex).be32(7), [&](const auto& a) {
             EXPECT_EQ(be32At(a, 0), static_cast<int32_t>(kPiece));
             EXPECT_EQ(be32At(a, 4), 3);
             EXPECT_EQ(be32At(a, 12), static_cast<int32_t>(kPiece));
             ASSERT_EQ(a.size(), 20u + 3u + 1u);
             // One bit per piece with the highest bit first: piece 0 alone gives 0x80, and three
             // pieces need just one byte.
             EXPECT_EQ(a[23], 0x80);
         }},
        {1050, Req{}.raw(hex), [&](const auto& a) {
             // The length comes first and then the data, which stops where the first missing piece
             // begins.
             ASSERT_EQ(a.size(), 4u + kPiece);
             EXPECT_EQ(be32At(a, 0), static_cast<int32_t>(kPiece));
             EXPECT_TRUE(std::equal(a.begin() + 4, a.end(), content.begin()));
         }},
        {1051, Req{}.be32(999).be32(0), [&](const auto& a) { EXPECT_TRUE(a.empty()); }},
        {1051, Req{}.be32(id + 1).be32(0), [&](const auto& a) { EXPECT_TRUE(a.empty()); }},
        {1051, Req{}.be32(id).be32(0), [&](const auto& a) {
             // The result code is in the machine's order, while the id right behind it is
             // big-endian.
             EXPECT_EQ(hostAt<int32_t>(a, 0), 0);
             EXPECT_EQ(be32At(a, 4), id);
             EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 48), hex);
         }},
        {1053, Req{}.host32(static_cast<uint32_t>(id)), [&](const auto& a) {
             EXPECT_EQ(hostAt<uint32_t>(a, 0), static_cast<uint32_t>(id));
             EXPECT_EQ(hostAt<int32_t>(a, 4), 0);
         }},
        {1057, Req{}.text(path), [&](const auto& a) {
             EXPECT_EQ(a[0], 0);
             EXPECT_EQ(a[1], 100);
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()) + 4), path);
         }},
        {1057, Req{}.text(Media("nobody.mp4")), [&](const auto& a) {
             // An unknown path still gets a full record: four zero bytes and then the terminator
             // of an empty path.
             EXPECT_EQ(a, std::vector<uint8_t>({0, 0, 0, 0, 0}));
         }},
        {1058, Req{}.raw(hex).be32(1000).host64(kPiece - 10), [&](const auto& a) {
             // Only 10 bytes are present from this offset on. A range that is not wholly there is
             // refused, not shortened, and no data follows the code.
             EXPECT_EQ(a.size(), 4u);
             EXPECT_EQ(be32At(a, 0), -1);
         }},
        {1058, Req{}.raw(hex).be32(1000).host64(10), [&](const auto& a) {
             ASSERT_EQ(a.size(), 1004u);
             EXPECT_EQ(be32At(a, 0), 1000);
             EXPECT_TRUE(std::equal(a.begin() + 4, a.end(), content.begin() + 10));
         }},
        {1058, Req{}.raw(hex).be32(0x7FFFFFFF).host64(0), [&](const auto& a) {
             // The answer stays at four bytes even when the request names a length of almost 2 GB.
             EXPECT_EQ(a.size(), 4u);
             EXPECT_EQ(be32At(a, 0), -1);
         }},
        {1059, Req{}.raw(hex), [&](const auto& a) { EXPECT_TRUE(a.empty()) << "the link's task keeps no refer URL"; }},
        {1064, Req{}.host64(kPiece).be32(1).raw(hex), [&](const auto& a) { EXPECT_EQ(be32At(a, 0), 0); }},
        {1064, Req{}.host64(0).be32(0).raw(missing), [&](const auto& a) { EXPECT_EQ(be32At(a, 0), -1); }},
        {1066, Req{}.raw(hex).be32(0), [&](const auto& a) {
             EXPECT_EQ(hostAt<int64_t>(a, 0), static_cast<int64_t>(content.size()));
         }},
        {1066, Req{}.raw(hex.substr(0, 10)), [&](const auto& a) { EXPECT_EQ(hostAt<int64_t>(a, 0), -1); }},
        {1047, Req{}.u8(33).u8(44), [&](const auto& a) {
             // These values matter to the next row, which checks that they are still in force.
             EXPECT_EQ(hostAt<int32_t>(a, 0), 0);
             EXPECT_EQ(GetDownloadPacing(), 33);
             EXPECT_EQ(GetUploadPacing(), 44);
         }},
        {1284, Req{}.host32(12), [&](const auto& a) {
             // Level 12 is answered with 0 like any other, yet the pacing set before stays as it
             // was.
             EXPECT_EQ(hostAt<int32_t>(a, 0), 0);
             EXPECT_EQ(GetDownloadPacing(), 33);
             EXPECT_EQ(GetUploadPacing(), 44);
         }},
        {1284, Req{}.host32(3), [&](const auto&) {
             // Level 3 gives 3 * 20 = 60 down and 3 * 5 = 15 up.
             EXPECT_EQ(GetDownloadPacing(), 60);
             EXPECT_EQ(GetUploadPacing(), 15);
         }},
        {1035, Req{}.raw(hex), [&](const auto& a) { EXPECT_TRUE(a.empty()); }},
        {1041, Req{}.zeros(3).text(path), [&](const auto& a) {
             EXPECT_EQ(std::string(a.begin(), a.begin() + 40), hex);
             // Offset 40 + 44 + 7 + 2 + 2 = 95 holds the bare file name, without its folder.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()) + 40 + 4 * 11 + 7 + 2 + 2), "cmd.mp4|");
         }},
        {1537, Req{}, [&](const auto& a) { EXPECT_EQ(a.size(), 4u); }},
        {1033, Req{}.raw(hex).u8(2).u8(0), [&](const auto& a) {
             EXPECT_TRUE(a.empty());
             EXPECT_EQ(CTaskMgr::Instance()->GetTaskStatus(hash), 2);
         }},
        {1031, Req{}.raw("AB00000000000000000000000000000000000000").text(Media("made.mp4")), [&](const auto& a) {
             EXPECT_EQ(hostAt<int32_t>(a, 0), 0);
             // Ids are handed out one after the other, so the first task made here follows the
             // fixture's.
             EXPECT_EQ(be32At(a, 4), id + 1);
         }},
        {1281, Req{}.text("CD00000000000000000000000000000000000000").be32(0).be32(0).text(Media("made2.mp4")),
         [&](const auto& a) {
             // Here the id comes before the result code, the reverse of the record for 1031.
             EXPECT_EQ(be32At(a, 0), id + 2);
             EXPECT_EQ(hostAt<int32_t>(a, 4), 0);
         }},
        {1282, Req{}.text("CD00000000000000000000000000000000000000").host32(77), [&](const auto& a) {
             EXPECT_EQ(hostAt<int32_t>(a, 0), 0);
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()) + 4), "CD00000000000000000000000000000000000000");
             // The hash is sent back with its terminator, 41 bytes, so the caller's number 77
             // comes out at 4 + 41 = 45.
             EXPECT_EQ(hostAt<int32_t>(a, 4 + 41), 77);
             uint8_t removed[20];
             HexToHash("CD00000000000000000000000000000000000000", removed);
             EXPECT_EQ(CTaskMgr::Instance()->HasTask(removed), 0);
         }},
        {1045, Req{}.zeros(3).text(root + "other"), [&](const auto& a) {
             EXPECT_TRUE(a.empty());
             // The folder was sent without a final slash and is stored with one. The next row
             // sends the slash itself and must not end up with two.
             EXPECT_EQ(EngineFolders::MediaPath(), root + "other/");
         }},
        {1283, Req{}.text(root + "third/"), [&](const auto& a) {
             EXPECT_EQ(hostAt<int32_t>(a, 0), 0);
             EXPECT_EQ(EngineFolders::MediaPath(), root + "third/");
         }},
        {1026, Req{}.zeros(3).text(""), [&](const auto& a) {
             EXPECT_TRUE(a.empty());
             // An empty list is accepted but puts nothing in the share queue.
             EXPECT_EQ(CShareTaskMgr::Instance()->QueuedCount(), 0u);
         }},
        {1027, Req{}.zeros(3).text(root + "nothing"), [&](const auto& a) { EXPECT_TRUE(a.empty()); }},
    };
    std::set<uint32_t> ids;
    for (Case& c : cases) {
        bool known = false;
        std::vector<uint8_t> answer = Ask(c.id, c.request, &known);
        EXPECT_TRUE(known) << c.id;
        SCOPED_TRACE(c.id);
        c.check(answer);
        ids.insert(c.id);
    }
    // The table covers 28 different commands, and 1032 has its own test below. This number changes
    // whenever a command is added or dropped.
    EXPECT_EQ(CProcessCmd::Instance()->Count(), 29u);
    // Starts as true, so the check below shows that the unknown command really cleared it.
    bool known = true;
    EXPECT_TRUE(Ask(9999, Req{}, &known).empty());
    EXPECT_FALSE(known);
}

// Pacing set by command tells the message pool when the download limit went up or away, as a level
// change does; the level command leaves that mark alone.
TEST_F(CommandTest, PacingCommandsMarkARaisedLimit) {
    // Every step starts from the pacing the previous one left. Zero means no limit, so going from
    // 0 to 20 is a reduction and going from 30 to 0 is a rise.
    struct Step {
        uint32_t command;
        Req request;
        bool raised;
    } steps[] = {
        {1047, Req{}.u8(20).u8(5), false},   // from no limit down to 20
        {1047, Req{}.u8(40).u8(10), true},   // raised
        {1047, Req{}.u8(30).u8(10), false},  // lowered
        {1047, Req{}.u8(0).u8(0), true},     // removed
        {1284, Req{}.host32(3), false},      // not touched
    };
    SetPacingValues(0, 0);
    // Throws away any mark left by the setup or the call above, so the first step begins clean.
    TakeSpeedLimitRaised();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        Ask(step.command, step.request);
        // Taking the mark clears it, so one step cannot answer for the next.
        EXPECT_EQ(TakeSpeedLimitRaised(), step.raised) << GetDownloadPacing();
    }
}

TEST_F(CommandTest, SeedFileTaskAndShareQueue) {
    std::vector<uint8_t> data = MakeTestContent(2 * kPiece, 31);
    MultiSeed seed = MakeMultiFileSeed(data, kPiece, "film.mkv", {});
    std::string seedPath = root + "film.torrent";
    WriteText(seedPath, seed.bytes);
    std::vector<uint8_t> a = Ask(1032, Req{}.zeros(2).text(seedPath).text(root + "films/"));
    // Four bytes of result plus 40 hex digits. A failed request keeps the same layout, with 40
    // zero bytes where the hash would be.
    ASSERT_EQ(a.size(), 44u);
    EXPECT_EQ(be32At(a, 0), 0);
    EXPECT_EQ(std::string(a.begin() + 4, a.end()), HashToHex(seed.infoHash));
    a = Ask(1032, Req{}.zeros(2).text(root + "none.torrent").text(""));
    EXPECT_EQ(be32At(a, 0), -1);
    EXPECT_EQ(std::string(a.begin() + 4, a.end()), std::string(40, '\0'));

    std::string file = root + "share.mp4";
    WriteBytes(file, data);
    // The text after the bar goes along with the path; the task is later looked up by the path
    // alone.
    EXPECT_TRUE(Ask(1026, Req{}.zeros(3).text(file + "|http://ad.test/")).empty());
    // Truncated: the text never ends, so it reads as empty and nothing is queued.
    EXPECT_TRUE(Ask(1026, Req{}.zeros(3).raw("/tmp/x")).empty());
    // The file is taken up by another thread, so the test polls. The bound of 2000 passes with 2
    // ms sleeps gives up after a little over 4 seconds at the earliest.
    for (int i = 0; i < 2000 && !CTaskMgr::Instance()->FindTaskByPath(file); ++i) {
        // The share thread takes a queued file on its next pass of the engine clock.
        if (CShareTaskMgr::Instance()->QueuedCount() > 0) {
            // Time is moved on only while the file is still queued. The clock goes first and the
            // call after it adds no path, so the queue does not grow.
            clock += CShareTaskMgr::kPassMs;
            CShareTaskMgr::Instance()->AddSharePaths({});
        }
        usleep(2000);
    }
    ASSERT_TRUE(CTaskMgr::Instance()->FindTaskByPath(file));

    // Every folder starts with the empty text: withdrawing it ends every share of a local file, and only
    // those; the shared file stays.
    EXPECT_TRUE(Ask(1027, Req{}.zeros(3).text("")).empty());
    EXPECT_FALSE(CTaskMgr::Instance()->FindTaskByPath(file));
    // The fixture's link task is no share of a local file, so it must survive, and so must the
    // shared file itself on disk.
    EXPECT_TRUE(CTaskMgr::Instance()->HasTask(hash));
    EXPECT_TRUE(Exists(file));
}

}  // namespace

/*
 * Drives the data file classes against real files in a test folder and compares what they report
 * with what is on disk. A CVexoFile carries the suffix ".!mv" until Rename, unless its last
 * constructor argument is true. A CTmpVexoFile also holds the start of the data in memory, so
 * offsets on disk are shifted down by the size of that head. Several tests make a write stop
 * part-way, because a caller must never take a partly stored range as present.
 */
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineStatus.h"
#include "p2p/core/VexoFile.h"
#include "tests/p2p/core/EngineTestSupport.h"

namespace {

using DataFile = EngineFolderTest;

// The status callback below captures nothing, so it reports through these file-level variables.
std::atomic<int> g_events{0};
std::atomic<int> g_lastCode{0};

TEST_F(DataFile, TemporaryNameUntilRename) {
    CVexoFile file(Path("movie.rmvb"), 100, false);
    EXPECT_EQ(file.GetPath(), Path("movie.rmvb.!mv"));
    ASSERT_EQ(file.Write(0, "hello", 5), 5);
    EXPECT_TRUE(Exists(Path("movie.rmvb.!mv")));
    EXPECT_TRUE(file.Rename());
    EXPECT_EQ(file.GetPath(), Path("movie.rmvb"));
    EXPECT_EQ(ReadText(Path("movie.rmvb")), "hello");
    EXPECT_FALSE(file.Rename());  // no suffix left
    // Writing again reopens the final file.
    ASSERT_EQ(file.Write(5, "!", 1), 1);
    EXPECT_EQ(ReadText(Path("movie.rmvb")), "hello!");

    // The working name is "a.!mv.b" plus the suffix. Rename cuts at the first ".!mv", not the
    // last, which leaves "a".
    CVexoFile twice(Path("a.!mv.b"), 10, false);
    ASSERT_EQ(twice.Write(0, "x", 1), 1);
    EXPECT_TRUE(twice.Rename());
    EXPECT_EQ(twice.GetPath(), Path("a"));
    EXPECT_TRUE(Exists(Path("a")));

    CVexoFile kept(Path("kept.mp4"), 10, true);
    EXPECT_EQ(kept.GetPath(), Path("kept.mp4"));
    ASSERT_EQ(kept.Write(0, "k", 1), 1);
    kept.RemoveIfTemporary();
    EXPECT_TRUE(Exists(Path("kept.mp4")));

    CVexoFile removed(Path("gone.mp4"), 10, false);
    ASSERT_EQ(removed.Write(0, "g", 1), 1);
    removed.RemoveIfTemporary();
    EXPECT_FALSE(Exists(Path("gone.mp4.!mv")));
}

TEST_F(DataFile, WriteFarPastTheEndOfAMissingFile) {
    CVexoFile file(Path("far"), 2000000, true);
    EXPECT_TRUE(file.Create());
    EXPECT_FALSE(file.Create());  // already open
    ASSERT_EQ(file.Write(1000000, "0123456789", 10), 10);
    EXPECT_EQ(SizeOf(Path("far")), 1000010);
    std::vector<uint8_t> bytes = ReadBytes(Path("far"));
    // Writing far past the end first puts the data's first byte at offset 0 to extend the file.
    // The gap reads as zeros, and this extra byte is not counted as written.
    EXPECT_EQ(bytes[0], '0');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(file.GetWrittenBytes(), 10u);
    // Present bytes may start from a given number and then grow with each write, 100 + 2 = 102,
    // apart from the written count.
    file.SetPresentBytes(100);
    ASSERT_EQ(file.Write(0, "ab", 2), 2);
    EXPECT_EQ(file.GetPresentBytes(), 102u);

    char buffer[20] = {0};
    EXPECT_EQ(file.Read(1000005, buffer, 20), 5);  // short at the end
    EXPECT_EQ(std::string(buffer, 5), "56789");
    CVexoFile missing(Path("missing"), 10, true);
    EXPECT_EQ(missing.Read(0, buffer, 1), -1);
}

TEST_F(DataFile, ReadsSeeWritesWhileWritingGoesOn) {
    CVexoFile file(Path("concurrent"), 1 << 20, false);
    std::vector<uint8_t> block(4096, 0xAB);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<uint8_t> buffer(4096);
        while (!done) {
            int32_t n = file.Read(0, buffer.data(), 4096);
            // Index 1 is looked at, so at least two bytes must have arrived. Zero is allowed there
            // because a read may see the block before its data.
            if (n > 1) {
                EXPECT_TRUE(buffer[1] == 0 || buffer[1] == 0xAB);
            }
        }
    });
    // The ull suffix makes the offset 64-bit before the multiplication.
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(file.Write(i * 4096ull, block.data(), 4096), 4096);
    done = true;
    reader.join();
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(file.Read(63 * 4096ull, buffer.data(), 4096), 4096);
    EXPECT_EQ(buffer, block);
}

TEST_F(DataFile, AShortWriteReportsEvent3) {
    SetEngineStatusCallback([](int event, int code, const char*) {
        if (event == ENGINE_EVENT_WRITE_FAILED) {
            ++g_events;
            g_lastCode = code;
        }
    });
    CVexoFile file(Path("limited"), 100000, false);
    ASSERT_TRUE(file.Create());
    // A file-size limit makes the write stop part-way; the limit signal is ignored so the write reports
    // EFBIG.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // The write covers 950 to 1050, so just 50 bytes fit under the limit. Only the soft limit is
    // lowered, which lets the process raise it again.
    limited.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limited);
    std::vector<uint8_t> data(100, 'x');
    int32_t result = file.Write(950, data.data(), 100);
    // Both settings apply to the whole process, so they are put back before any check can fail and
    // write its own output.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_events.load(), 1);
    EXPECT_EQ(g_lastCode.load(), EFBIG);
    // The 50 bytes that did fit are not counted: a short write is a failure as a whole.
    EXPECT_EQ(file.GetWrittenBytes(), 0u);
}

TEST_F(DataFile, MemoryHeadKeepsTheFirstPieceOffDisk) {
    const uint64_t length = 10ull << 20;
    CTmpVexoFile file(Path("head"), length, 262144);
    EXPECT_EQ(file.GetSize(), length);
    EXPECT_EQ(file.GetPath(), Path("head.!mv"));
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    // The head ends at 262144, so 44 bytes of this write stay in memory and the other 56 go to
    // disk.
    ASSERT_EQ(file.Write(262100, data.data(), 100), 100);
    std::vector<uint8_t> disk = ReadBytes(Path("head.!mv"));
    ASSERT_EQ(disk.size(), 56u);
    EXPECT_EQ(disk[0], 45);  // byte 44 of the write lands at disk offset 0
    std::vector<uint8_t> back(100);
    EXPECT_EQ(file.Read(262100, back.data(), 100), 100);
    EXPECT_EQ(back, data);
    ASSERT_EQ(file.Write(0, "abc", 3), 3);
    EXPECT_EQ(ReadBytes(Path("head.!mv")).size(), 56u);  // head bytes never reach the disk

    // The head is larger than the file, so everything fits in memory and no file is ever made.
    CTmpVexoFile small(Path("small"), 1000, 262144);
    EXPECT_EQ(small.GetSize(), 1000u);
    ASSERT_EQ(small.Write(990, data.data(), 10), 10);
    EXPECT_FALSE(Exists(Path("small.!mv")));
    char out[10];
    EXPECT_EQ(small.Read(990, out, 10), 10);
    EXPECT_EQ(out[9], 10);
}

TEST_F(DataFile, AcrossTheMemoryHeadAFailedDiskPartFailsTheWriteAndShortensTheRead) {
    // The disk part cannot be made: its folder does not exist.
    CTmpVexoFile file(Path("missing-folder/head"), 1000, 100);
    // The head is 100 bytes: writing 50 at 80 puts 20 in memory and needs the disk for the other
    // 30.
    std::vector<uint8_t> data(50);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    // A write whose tail is lost must fail, so that its piece is fetched again rather than counted present.
    EXPECT_EQ(file.Write(80, data.data(), 50), -1);
    ASSERT_EQ(file.Write(80, data.data(), 20), 20);  // the head alone
    // A read gives the head's bytes it copied, no more and no fewer.
    std::vector<uint8_t> back(50, 0);
    EXPECT_EQ(file.Read(80, back.data(), 50), 20);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 20, back.begin()));
}

}  // namespace

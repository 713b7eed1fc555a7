/*
 * Exercises the engine's folder layout and its file helpers on a real file system, in a folder the
 * fixture makes for each case. Most cases put files under root, call a helper and then check both
 * its return code and what is left on disk, because a failed call must leave sources and existing
 * targets as they were. The copy, move, delete, create and atomic write helpers return 0 for
 * success and a negative number for failure, whereas GetTempDirectory returns a length.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineStatus.h"
#include "tests/p2p/core/EngineTestSupport.h"

namespace {

using EngineFiles = EngineFolderTest;

TEST_F(EngineFiles, DataFolderGivesTheEngineFolders) {
    EXPECT_EQ(EngineFolders::CurrentRoot(), root + "engine/");
    EXPECT_EQ(EngineFolders::TorrentPath(), root + "engine/Data/");
    EXPECT_EQ(EngineFolders::MediaPath(), root + "engine/Media/");
    EXPECT_EQ(EngineFolders::ConfigFilePath(), root + "engine/VexoCfg.ini");
    EXPECT_EQ(EngineFolders::TaskDbPath(), root + "engine/TaskCfg.info");
    EXPECT_EQ(EngineFolders::LoginFilePath(), root + "engine/Playlist/udh.bin");
    EXPECT_TRUE(Exists(root + "engine/Data"));
    // The path goes in without a trailing slash and comes back with one, so a file name can be
    // appended directly.
    EngineFolders::SetMediaPath(root + "movies");
    EXPECT_EQ(EngineFolders::MediaPath(), root + "movies/");
    EXPECT_EQ(EngineFolders::SetDataFolder(""), -1);
    EXPECT_EQ(GetHomeDirectory(), root + "home/");
    EXPECT_EQ(GetOldDataDirectory(), root + "home/Library/Caches/VexoPlayer/");
}

TEST_F(EngineFiles, CopyKeepsEveryByteAndRespectsKeepExisting) {
    // 4097 is one more than 4096, so a copy in blocks of that size must also handle a last block
    // of one byte. The values i * 7 wrap at 256 and run through all 256 byte values before
    // repeating, so a shift of fewer than 256 bytes shows.
    std::vector<uint8_t> data(4097);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    WriteBytes(Path("source"), data);
    EXPECT_EQ(CopyLocalFile(Path("source").c_str(), Path("target").c_str(), false), 0);
    EXPECT_EQ(ReadBytes(Path("target")), data);

    WriteText(Path("existing"), "keep me");
    // With true as the last argument an existing target wins. The result -2 tells this refusal
    // from the -1 of a real failure.
    EXPECT_EQ(CopyLocalFile(Path("source").c_str(), Path("existing").c_str(), true), -2);
    EXPECT_EQ(ReadText(Path("existing")), "keep me");
    EXPECT_EQ(ReadBytes(Path("source")), data);

    EXPECT_EQ(CopyLocalFile(Path("missing").c_str(), Path("other").c_str(), false), -1);
    EXPECT_FALSE(Exists(Path("other")));
    // The copy does not create the folders above its target.
    EXPECT_EQ(CopyLocalFile(Path("source").c_str(), Path("no/such/folder").c_str(), false), -1);
}

TEST_F(EngineFiles, MoveCopiesFilesOnlyAndNeverLosesOne) {
    std::vector<uint8_t> data(4097);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
    WriteBytes(Path("a"), data);
    WriteText(Path("b"), "old");
    EXPECT_EQ(MoveLocalFile(Path("a").c_str(), Path("b").c_str()), 0);
    EXPECT_EQ(ReadBytes(Path("b")), data);
    EXPECT_FALSE(Exists(Path("a")));
    // The first move took a away, so this one has no source and must not leave an empty c.
    EXPECT_EQ(MoveLocalFile(Path("a").c_str(), Path("c").c_str()), -1);
    EXPECT_FALSE(Exists(Path("c")));

    // A folder is no file to copy: it stays, and so does the target it was to replace.
    CreateDirectoryPath(Path("folder").c_str());
    WriteText(Path("folder/inside"), "kept");
    WriteText(Path("target"), "target");
    for (const char* to : {"moved", "target"}) {
        EXPECT_EQ(MoveLocalFile(Path("folder").c_str(), Path(to).c_str()), -1) << to;
        EXPECT_EQ(ReadText(Path("folder/inside")), "kept") << to;
    }
    EXPECT_FALSE(Exists(Path("moved")));
    EXPECT_EQ(ReadText(Path("target")), "target");

    // Onto itself, by the same path or through another link: the file stays whole.
    WriteText(Path("self"), "my content");
    // Both names now lead to one inode, so comparing path strings cannot tell that source and
    // target are the same file. Emptying the target before copying, or deleting the source
    // afterwards as if it were separate, would lose data or a name.
    ASSERT_EQ(link(Path("self").c_str(), Path("other-link").c_str()), 0);
    for (const char* to : {"self", "other-link"}) {
        EXPECT_EQ(MoveLocalFile(Path("self").c_str(), Path(to).c_str()), 0) << to;
        EXPECT_EQ(ReadText(Path("self")), "my content") << to;
        EXPECT_EQ(ReadText(Path("other-link")), "my content") << to;
    }
    // No copy is left behind (every name here is without a dot; the copies' are not).
    for (const std::string& name : ListFolder(root)) EXPECT_EQ(name.find('.'), std::string::npos) << name;
}

TEST_F(EngineFiles, DeleteRemovesFilesAndWholeTrees) {
    CreateDirectoryPath(Path("tree/x/y").c_str());
    WriteText(Path("tree/x/y/f1"), "1");
    WriteText(Path("tree/x/f2"), "2");
    WriteText(Path("tree/f3"), "3");
    // A folder can be removed only when it is empty, so f1 has to go before y, and y and f2 before
    // x.
    EXPECT_EQ(DeleteFileOrDirectory(Path("tree").c_str()), 0);
    EXPECT_FALSE(Exists(Path("tree")));
    WriteText(Path("single"), "1");
    EXPECT_EQ(DeleteFileOrDirectory(Path("single").c_str()), 0);
    EXPECT_EQ(DeleteFileOrDirectory(Path("single").c_str()), -1);
}

TEST_F(EngineFiles, CreateDirectoryPathMakesEveryLevel) {
    EXPECT_EQ(CreateDirectoryPath(Path("p/q/r").c_str()), 0);
    EXPECT_TRUE(Exists(Path("p/q/r")));
    EXPECT_EQ(CreateDirectoryPath(Path("p/q/r").c_str()), -1);  // exists already
    // The trailing slash adds no empty last level.
    EXPECT_EQ(CreateDirectoryPath(Path("s/t/").c_str()), 0);
    EXPECT_TRUE(Exists(Path("s/t")));
    // A single name of 300 characters is longer than the 255 bytes common file systems allow. The
    // check of the path cut to 255 characters catches a helper that shortens it to fit a buffer
    // and creates the wrong folder.
    std::string tooLong = root + std::string(300, 'd');
    EXPECT_EQ(CreateDirectoryPath(tooLong.c_str()), -1);
    EXPECT_FALSE(Exists(tooLong.substr(0, 255)));
}

TEST_F(EngineFiles, TempDirectoryNeedsRoom) {
    char buffer[256];
    memset(buffer, 'x', sizeof buffer);
    // Five bytes cannot hold the path and its terminator: the result is 0 and the buffer is not
    // written.
    EXPECT_EQ(GetTempDirectory(5, buffer), 0);
    EXPECT_EQ(buffer[0], 'x');
    int n = GetTempDirectory(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer), root + "tmp/");
    EXPECT_EQ(n, static_cast<int>(root.size() + 4));
}

// The callback captures nothing, so it hands its arguments to the case through these two.
std::atomic<int> g_event{0};
std::atomic<int> g_code{0};

TEST_F(EngineFiles, StatusCallbackIsCalledOnlyWhenRegistered) {
    ReportEngineStatus(1, 0, "X");  // nobody registered: nothing happens
    SetEngineStatusCallback([](int event, int code, const char*) {
        g_event = event;
        g_code = code;
    });
    ReportEngineStatus(ENGINE_EVENT_WRITE_FAILED, 28, nullptr);
    // This pins the number behind the constant, which a callback receives as a plain int.
    EXPECT_EQ(g_event.load(), 3);
    EXPECT_EQ(g_code.load(), 28);
}

TEST_F(EngineFiles, AtomicWriteLeavesNoTemporaryFiles) {
    WriteText(Path("state"), "old");
    EXPECT_EQ(WriteFileAtomically(Path("state"), "new", 3), 0);
    EXPECT_EQ(ReadText(Path("state")), "new");
    EXPECT_EQ(WriteFileAtomically(Path("no/folder/state"), "x", 1), -1);
    // Any name containing the target's name and a dot counts as a temporary file left by the
    // write.
    for (const std::string& name : ListFolder(root))
        EXPECT_EQ(name.find("state."), std::string::npos) << name;
}

}  // namespace

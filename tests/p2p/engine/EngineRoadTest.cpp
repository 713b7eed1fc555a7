/*
 * Runs the engine inside the test process and follows content along its whole way: from a link and
 * its seed, through pieces handed over by a scripted swarm, to the file on disk and the local HTTP
 * server. The helpers create a task, give it its seed and step the swarm until the task manager
 * reports completion. Further cases kill an engine halfway and resume from its data folder, share
 * a large local file, and check which local file paths are kept. The engine clock is virtual while
 * threads and outside programs run in real time, so the waiting loops mix clock steps with short
 * sleeps.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/Mem.h"
#include "p2p/core/ProcessCmd.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "p2p/httpserver/TaskMgrSource.h"
#include "tests/p2p/engine/LiveEngine.h"
#include "tests/p2p/fakes/ScriptedSwarm.h"
#include "tests/p2p/fakes/SimpleDownloadTask.h"

namespace {

constexpr uint32_t kPiece = 16384;

// Globals, because the status callback is a plain function without a context argument. A test that
// counts completions must reset the counter first.
std::atomic<int> g_completions{0};
std::string g_completed;

void countCompletion(int event, int code, const char* text) {
    // Other events, and a completion event with an error code, are ignored. For a completion the
    // text is the task's hash, as the first test checks.
    if (event == 1 && code == 0) {
        ++g_completions;
        g_completed = text;
    }
}

// The hash as the local media server's task URLs carry it.
std::string UrlHash(const uint8_t hash[20]) {
    char text[40];
    CTaskMgr::ScrambleLinkHash(hash, text);
    // Built with an explicit length because the 40 characters fill the array and leave no room for
    // a terminator.
    return std::string(text, 40);
}

std::string linkOf(const std::vector<uint8_t>& content, const std::string& hex, const std::string& name) {
    return "vexo://" + std::to_string(content.size()) + "|" + hex + "|" + name + "|";
}

class EngineRoadTest : public LiveEngine {
protected:
    // Creates the task of a link and hands it its seed, as peers would.
    std::string CreateWithSeed(const std::vector<uint8_t>& content, const std::string& name, int mode) {
        // The link holds no piece digests, so the seed is saved right after the task is made. Any
        // failure answers an empty string, which callers detect by the length of 40.
        TestSeed seed = MakeTestSeed(content, kPiece, name);
        std::string hex = HashToHex(seed.hash);
        char out[41] = {0};
        if (net->CreateTask(linkOf(content, hex, name).c_str(), out, "", mode) != 0) return {};
        // Success is 1 here, unlike the facade calls, which answer 0.
        if (CTaskMgr::Instance()->SaveTorrentFile(seed.hash, reinterpret_cast<const uint8_t*>(seed.bytes.data()),
                                                  static_cast<uint32_t>(seed.bytes.size())) != 1) {
            return {};
        }
        return hex;
    }
    // Steps the swarm in real time until the task completes or the bound passes.
    static bool Download(ScriptedSwarm& swarm, const uint8_t hash[20], int maxSteps, int sleepMs) {
        for (int i = 0; i < maxSteps; ++i) {
            if (CTaskMgr::Instance()->IsTaskComplete(hash)) return true;
            swarm.Step(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        }
        // The last step may have completed the task, so it is looked at once more after the loop.
        return CTaskMgr::Instance()->IsTaskComplete(hash) != 0;
    }
};

TEST_F(EngineRoadTest, LinkDownloadsPlaysIsStoredAndComesBack) {
    std::vector<uint8_t> content = MakeMovie();
    // The movie must span several pieces, so that playing can begin while later ones are still
    // missing.
    ASSERT_GT(content.size(), 6u * kPiece);
    Start();
    g_completions = 0;
    net->SetStatusCallback(countCompletion);
    std::string hex = CreateWithSeed(content, "clip.mp4", 1);
    ASSERT_EQ(hex.size(), 40u);
    uint8_t hash[20];
    HexToHash(hex.c_str(), hash);
    std::vector<uint8_t> head(1000, 0xEE);
    int32_t got = 0;
    // The task exists and has its seed but holds no data yet: the read is refused with -11.
    EXPECT_EQ(net->ReadFile(hex.c_str(), 0, head.data(), 0, 1000, &got), -11);

    ScriptedSwarm swarm(CTaskMgr::Instance(), hash, &content, &clock);
    PeerScript script;
    script.delayMs = 40;
    swarm.AddPeer(script);
    ASSERT_EQ(swarm.AttachPeers(), 1);
    std::atomic<bool> finished{false};
    // The swarm delivers on its own thread while this one runs ffprobe, so the HTTP server is
    // asked for parts of the file that may still be on their way.
    std::thread driver([&] { finished = Download(swarm, hash, 3000, 3); });
    std::string url = "http://127.0.0.1:" + std::to_string(HttpPort()) + "/" + std::to_string(content.size()) + "/" +
                      UrlHash(hash) + "/clip.mp4";
    int status = -1;
    std::string probe = Run("timeout 60 ffprobe -v error -show_entries stream=codec_name,width -of csv=p=0 '" + url +
                                "' 2>&1",
                            &status);
    // Joined before any check that can return from the test: destroying a thread that is still
    // joinable would end the whole program.
    driver.join();
    EXPECT_EQ(status, 0) << probe;
    EXPECT_NE(probe.find("mpeg4,320"), std::string::npos) << probe;
    ASSERT_TRUE(finished.load());

    ASSERT_EQ(net->ReadFile(hex.c_str(), 0, head.data(), 0, 1000, &got), 0);
    EXPECT_EQ(head, std::vector<uint8_t>(content.begin(), content.begin() + 1000));
    std::string final = EngineFolders::MediaPath() + "clip.mp4";
    // The suffix marks a file that is still incomplete; after completion the plain name has to be
    // the only one left.
    EXPECT_FALSE(Exists(final + ".!mv"));
    // uniq folds equal digests that follow each other, so two files with the same content give 1
    // and different ones give 2.
    std::string sums = Run("sha1sum '" + final + "' " + root + "movie.mp4 | cut -d' ' -f1 | uniq | wc -l");
    EXPECT_EQ(sums, "1\n");
    EXPECT_EQ(g_completions.load(), 1);
    EXPECT_EQ(g_completed, hex);

    // The second start reads the task back from the data folder. It must come back as complete
    // without reporting its completion a second time.
    Stop();
    Start();
    TASKINFO info;
    ASSERT_EQ(net->QueryTask(hex.c_str(), &info), 0);
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.presentLow, content.size());
    EXPECT_EQ(info.lengthLow, content.size());
    EXPECT_EQ(g_completions.load(), 1);
}

// The child downloads until it is killed; the parent resumes from what reached the disk.
TEST_F(EngineRoadTest, KilledMidDownloadResumesToTheSameBytes) {
    // 160 full pieces and one of 123 bytes: 2621563 bytes in 161 pieces. The short last piece is
    // part of the resume as well.
    std::vector<uint8_t> content = MakeTestContent(160 * kPiece + 123, 17);
    TestSeed seed = MakeTestSeed(content, kPiece, "resume.bin");
    std::string hex = HashToHex(seed.hash);
    std::vector<uint8_t> other = MakeTestContent(4 * kPiece, 18);
    TestSeed playSeed = MakeTestSeed(other, kPiece, "play.bin");
    // Forked before the engine starts, because only the calling thread lives on in a child. The
    // contents and seeds are made earlier, so both processes know the same hashes.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Start();
        std::string created = CreateWithSeed(content, "resume.bin", 2);
        CTaskMgrSource source;
        // A play-only task as the local media server makes it for "save=false".
        std::string playFolder = EngineFolders::TempPath();
        source.CreateTask(playSeed.hash, playFolder + "played.bin", false);
        CTaskMgr::Instance()->SaveTorrentFile(playSeed.hash, reinterpret_cast<const uint8_t*>(playSeed.bytes.data()),
                                              static_cast<uint32_t>(playSeed.bytes.size()));
        ScriptedSwarm swarm(CTaskMgr::Instance(), seed.hash, &content, &clock);
        PeerScript script;
        script.delayMs = 40;
        swarm.AddPeer(script);
        swarm.AttachPeers();
        Download(swarm, seed.hash, 6000, 5);
        // Reached only when nobody killed the child in time. The parent then sees a normal exit
        // and fails its check for a signal.
        _exit(created.empty() ? 3 : 4);
    }
    // Wait (bounded) until about a third is on disk, then kill without warning.
    std::string mem = data + "/Data/" + hex + ".mem";
    bool midway = false;
    for (int i = 0; i < 3000 && !midway; ++i) {
        std::vector<uint8_t> state = ReadBytes(mem);
        // One bit per piece: (160 + 1 + 7) / 8 = 21 bytes. The state file is therefore 8 + 21 + 16
        // = 45 bytes, with the downloaded count at offset 29. Any other size means that the file
        // is missing or not written out yet, and it is read again.
        size_t bits = (160 + 1 + 7) / 8;
        if (state.size() == 8 + bits + 16) {
            uint64_t downloaded = 0;
            // Copied, because offset 29 is not aligned for a 64-bit value.
            memcpy(&downloaded, state.data() + 8 + bits, 8);
            midway = downloaded > content.size() / 3;
        }
        if (!midway) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that two engines never work on the same data
    // folder.
    waitpid(child, &status, 0);
    ASSERT_TRUE(midway);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The play-only task's data file sits in the engine's own temporary folder until the next start.
    std::string played = Run("ls -d " + root + "tmp/vexo-engine-*/played.bin.!mv 2>/dev/null | tr -d '\\n'");
    EXPECT_FALSE(played.empty());
    Start();
    EXPECT_FALSE(Exists(played));
    EXPECT_EQ(CTaskMgr::Instance()->HasTask(playSeed.hash), 0);
    TASKINFO info;
    ASSERT_EQ(net->QueryTask(hex.c_str(), &info), 0);
    EXPECT_GT(info.presentLow, content.size() / 3);
    // Shows that the restart found a part and not the whole, so the download below really has
    // something left to do.
    EXPECT_LT(info.presentLow, content.size());
    ASSERT_EQ(net->RunTask(hex.c_str(), 0), 0);
    ScriptedSwarm swarm(CTaskMgr::Instance(), seed.hash, &content, &clock);
    swarm.AddPeer(PeerScript{});
    ASSERT_EQ(swarm.AttachPeers(), 1);
    ASSERT_TRUE(Download(swarm, seed.hash, 20000, 0));
    // The comparison covers the pieces written before the kill as well as those fetched after it.
    EXPECT_EQ(ReadBytes(EngineFolders::MediaPath() + "resume.bin"), content);
}

TEST_F(EngineRoadTest, SharedFileIsServedByteForByte) {
    Start();
    std::string file = root + "shared.mp4";
    int status = -1;
    Run("head -c 200000000 /dev/urandom > " + file, &status);
    ASSERT_EQ(status, 0);
    // The request is three zero bytes, the path and a closing zero byte.
    std::vector<uint8_t> request(3, 0);
    request.insert(request.end(), file.begin(), file.end());
    request.push_back(0);
    std::vector<uint8_t> answer;
    ASSERT_TRUE(CProcessCmd::Instance()->Dispatch(1026, request.data(), request.size(), &answer));
    AutoPtr<CTask> task;
    for (int i = 0; i < 3000 && !task; ++i) {
        task = CTaskMgr::Instance()->FindTaskByPath(file);
        if (task) break;
        // The share thread takes a queued file on its next pass of the engine clock.
        if (CShareTaskMgr::Instance()->QueuedCount() > 0) {
            clock += CShareTaskMgr::kPassMs;
            CShareTaskMgr::Instance()->AddSharePaths({});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetType(), TASK_TYPE_SHARE_OWN);
    std::string url = "http://127.0.0.1:" + std::to_string(HttpPort()) + "/200000000/" + UrlHash(task->GetHash().bytes) + "/shared.mp4";
    // curl pipes the body straight into sha1sum, so the 200 MB are not stored a second time. The
    // first line is the digest of what was served, the second that of the file.
    std::string sums = Run("timeout 120 curl -s '" + url + "' | sha1sum | cut -d' ' -f1; sha1sum " + file +
                           " | cut -d' ' -f1");
    size_t newline = sums.find('\n');
    ASSERT_NE(newline, std::string::npos);
    // Both halves keep their closing newline, which is why the first is cut one character later.
    EXPECT_EQ(sums.substr(0, newline + 1), sums.substr(newline + 1)) << sums;
}

TEST_F(EngineRoadTest, LocalFilesForTheTelevisionKeepTheNewestEleven) {
    Start();
    for (int i = 0; i < 12; ++i) {
        std::string path = root + "n" + std::to_string(i) + ".mp4";
        // The result does not tell a kept path from a refused one, so the server is asked
        // afterwards. Twelve paths with room for eleven push out n0 and keep n1 to n11.
        EXPECT_EQ(net->SetNplusFile(path.c_str()), -1) << "the answer is -1 even when the path is kept";
    }
    EXPECT_FALSE(CHttpServerMgr::Instance()->IsNplusFile(root + "n0.mp4"));
    for (int i = 1; i < 12; ++i) EXPECT_TRUE(CHttpServerMgr::Instance()->IsNplusFile(root + "n" + std::to_string(i) + ".mp4"));
    EXPECT_EQ(net->SetNplusFile(nullptr), -1);
}

}  // namespace

// Network media through the whole player core: every jump the demuxers make is announced to the client
// (PLAYER_EVENT_SEEK_POSITION) before the server sees the range request, and a file that is still
// growing plays from its start, with the buffering events around the waits.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "playercore/Core/BufferingManager.h"
#include "playercore/Core/PlayerGraphManager.h"
#include "playercore/Core/VexoPlayer.h"
#include "tests/playercore/playback/PlaybackHarness.h"
#include "tests/playercore/streaming/GrowingFileServer.h"
#include "tests/playercore/streaming/JumpLog.h"

namespace {

using namespace ios_vexo_player;
using playback_test::FixtureFolder;
using playback_test::PlayerHarness;
using playback_test::ReadFile;
using streaming_test::GrowingFileServer;
using streaming_test::JumpLog;

class RemotePlaybackTest : public ::testing::Test {
protected:
    FixtureFolder folder;
};

TEST_F(RemotePlaybackTest, JumpsAreAnnouncedBeforeTheirRangeIsRequested) {
    struct Case {
        const char* what;
        const char* name;
        const char* arguments;
    } cases[] = {
        {"MP4 with its movie atom at the end", "tail.mp4", "-c:v mpeg4 -b:v 1M -g 25 -c:a aac"},
        {"Matroska with cues", "cues.mkv", "-c:v mpeg4 -b:v 1M -g 25 -c:a libvorbis"},
        {"AVI with an index", "index.avi", "-c:v mpeg4 -b:v 1M -g 25 -c:a mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder.Make(
            c.name, std::string("-f lavfi -i testsrc=size=320x240:rate=25:duration=8 -f lavfi -i sine=duration=8 ") +
                        c.arguments);
        ASSERT_FALSE(file.empty());
        const std::vector<uint8_t> content = ReadFile(file);
        // The whole file is there, but reading on from the start stops at a third until the seek, so the
        // seek's target (three quarters in) is far from anything the demuxer has read. Otherwise, where the
        // demuxer happens to stand at the seek decides: a target among the bytes it holds, or a short way
        // ahead of them, is reached by reading on, with no jump to announce or request.
        const auto size = static_cast<int64_t>(content.size());
        GrowingFileServer server(content, size, 0, 60000);
        server.HoldFrom(size / 3);
        JumpLog log;
        server.OnRequest([&log](int64_t start) { log.Add('R', start); });
        ASSERT_TRUE(server.Start());

        PlayerHarness harness;
        ASSERT_EQ(harness.Created(), 0);
        VexoPlayerRegisterCallback(PLAYER_EVENT_SEEK_POSITION, &JumpLog::OnSeekPosition, &log, 0);
        ASSERT_EQ(VexoPlayerOpen(server.Url(c.name).c_str(), 0, 1), 0);
        ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_LOAD_FINISHED));
        VexoPlayerPlay();
        ASSERT_TRUE(harness.Pictures().WaitForCount(5, PlayerHarness::kWaitMs));
        VexoPlayerSeek(6.0);
        server.ReleaseHold();
        ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED));
        ASSERT_TRUE(harness.CloseMedia());

        const auto entries = log.Entries();
        int jumps = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].first == 'A') {
                EXPECT_NE(entries[i].second, 0);
            }
            if (entries[i].first != 'R' || entries[i].second == 0) continue;
            ++jumps;
            bool announced = false;
            for (size_t j = 0; j < i && !announced; ++j) announced = entries[j] == std::make_pair('A', entries[i].second);
            EXPECT_TRUE(announced) << "request at " << entries[i].second << " was not announced first";
        }
        EXPECT_GE(jumps, 1);
    }
}

TEST_F(RemotePlaybackTest, AGrowingFilePlaysBeforeItIsComplete) {
    const std::string file = folder.Make(
        "growing.mkv",
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi -i sine=duration=6 -c:v mpeg4 -q:v 2 -g 25 "
        "-c:a libvorbis");
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> content = ReadFile(file);
    const auto size = static_cast<int64_t>(content.size());
    // A fifth is there at the start, the rest arrives over about three seconds; connections wait for it.
    GrowingFileServer server(content, size / 5, size / 3, 30000);
    ASSERT_TRUE(server.Start());

    PlayerHarness harness;
    ASSERT_EQ(harness.Created(), 0);
    ASSERT_EQ(VexoPlayerOpen(server.Url("growing.mkv").c_str(), 0, 1), 0);
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_LOAD_FINISHED));
    VexoPlayerPlay();
    ASSERT_TRUE(harness.Pictures().WaitForCount(1, PlayerHarness::kWaitMs));
    EXPECT_LT(server.Available(), size);  // the first picture came before the last byte
    // The bytes the media library receives reach the graph manager, which feeds the buffering progress.
    EXPECT_GT(VexoPlayerInstance()->GraphManager()->ReceivedBytes(), 0);
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED));
    EXPECT_EQ(harness.Pictures().Count(), 150u);
    // The wait for network data at the start ends with a resume.
    const std::vector<int> events = harness.Events();
    const auto wait = std::find(events.begin(), events.end(), PLAYER_EVENT_WAIT_NETWORK_DATA);
    ASSERT_NE(wait, events.end());
    EXPECT_NE(std::find(wait, events.end(), PLAYER_EVENT_RESUME_FROM_WAIT), events.end());
    ASSERT_TRUE(harness.CloseMedia());
}

// Close and a new Open come together: the new source (a local file) is set before the graph thread
// closes the network media, and the network media's buffering watcher still stops.
TEST_F(RemotePlaybackTest, OpeningALocalFileRightAfterCloseStopsTheNetworkWatcher) {
    const std::string file = folder.Make(
        "short.mkv", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4 -q:v 2 -g 25");
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> content = ReadFile(file);
    GrowingFileServer server(content, static_cast<int64_t>(content.size()));
    ASSERT_TRUE(server.Start());

    PlayerHarness harness;
    ASSERT_EQ(harness.Created(), 0);
    ASSERT_EQ(VexoPlayerOpen(server.Url("short.mkv").c_str(), 0, 1), 0);
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_LOAD_FINISHED));
    CBufferingManager* watcher = VexoPlayerInstance()->GraphManager()->BufferingManager();
    ASSERT_TRUE(watcher->IsRunning());

    VexoPlayerClose();
    ASSERT_EQ(VexoPlayerOpen(file.c_str(), 0, 0), 0);
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_LOAD_FINISHED, 2));
    EXPECT_FALSE(watcher->IsRunning());
    ASSERT_TRUE(harness.CloseMedia());
}

TEST_F(RemotePlaybackTest, CloseDuringABlockedReadReturnsPromptly) {
    const std::string file = folder.Make(
        "stalled.mkv", "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -c:v mpeg4 -q:v 2 -g 25");
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> content = ReadFile(file);
    // A third is there and nothing more arrives; the server keeps every connection waiting for a minute.
    GrowingFileServer server(content, static_cast<int64_t>(content.size()) / 3, 0, 60000);
    ASSERT_TRUE(server.Start());

    PlayerHarness harness;
    ASSERT_EQ(harness.Created(), 0);
    ASSERT_EQ(VexoPlayerOpen(server.Url("stalled.mkv").c_str(), 0, 1), 0);
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_LOAD_FINISHED));
    VexoPlayerPlay();
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_WAIT_NETWORK_DATA));
    // The demuxer is now blocked on the socket; closing cuts the read short, well before the server's
    // minute is up.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness.CloseMedia());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

}  // namespace

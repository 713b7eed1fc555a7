// A remote RealMedia file does not read its index at open: the first seek announces the index, reads it
// with the player's own index reader and then announces and makes the jump to the target.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "playercore/libavformat/RealMediaIndex.h"
#include "tests/playercore/playback/PlaybackHarness.h"
#include "tests/playercore/streaming/GrowingFileServer.h"
#include "tests/playercore/streaming/JumpLog.h"
#include "tests/playercore/streaming/ZamWriter.h"

namespace {

using namespace ios_vexo_player;
using playback_test::FixtureFolder;
using playback_test::PlayerHarness;
using playback_test::ReadFile;
using streaming_test::ByteWriter;
using streaming_test::GrowingFileServer;
using streaming_test::JumpLog;

struct IndexedFile {
    std::vector<uint8_t> bytes;
    int64_t indexOffset = 0;
    int entries = 0;
};

// ffmpeg writes RealMedia without an index: add an "INDX" chunk of the video key frames at the end and
// point the properties chunk at it.
IndexedFile AddIndex(const std::string& path) {
    IndexedFile out;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(in, nullptr);
    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::vector<std::pair<uint32_t, uint32_t>> keys;  // (milliseconds, byte position)
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) && packet->pos > 0) {
            keys.emplace_back(static_cast<uint32_t>(packet->pts), static_cast<uint32_t>(packet->pos));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    const int number = video >= 0 ? in->streams[video]->id : 0;
    avformat_close_input(&in);

    out.bytes = ReadFile(path);
    out.indexOffset = static_cast<int64_t>(out.bytes.size());
    ByteWriter w;
    w.out = out.bytes;
    w.Bytes("INDX", 4);
    w.U32(static_cast<uint32_t>(20 + 14 * keys.size()));
    w.U16(0);
    w.U32(static_cast<uint32_t>(keys.size()));
    w.U16(static_cast<uint32_t>(number));
    w.U32(0);
    for (const auto& key : keys) {
        w.U16(0);
        w.U32(key.first);
        w.U32(key.second);
        w.U32(0);
    }
    out.bytes = std::move(w.out);
    const uint8_t* prop = static_cast<const uint8_t*>(memmem(out.bytes.data(), 512, "PROP", 4));
    if (!prop) return IndexedFile();
    const size_t field = static_cast<size_t>(prop - out.bytes.data()) + 38;
    for (int i = 0; i < 4; ++i) out.bytes[field + static_cast<size_t>(i)] = static_cast<uint8_t>(out.indexOffset >> (24 - 8 * i));
    out.entries = static_cast<int>(keys.size());
    return out;
}

TEST(RealMediaIndexTest, TheIndexOffsetIsFoundAndTheChunkRead) {
    FixtureFolder folder;
    const std::string rm = folder.Make("clip.rm",
                                       "-f lavfi -i testsrc=size=160x120:rate=25:duration=6 -c:v rv20 -g 25 -an");
    ASSERT_FALSE(rm.empty());
    const IndexedFile file = AddIndex(rm);
    ASSERT_GE(file.entries, 5);
    EXPECT_EQ(RealMediaIndexOffset(file.bytes.data(), 512), file.indexOffset);
    EXPECT_EQ(RealMediaIndexOffset(reinterpret_cast<const uint8_t*>("RIFF...."), 8), 0);
    const std::string indexed = folder.Path("indexed.rm");
    ASSERT_TRUE(streaming_test::SaveBytes(indexed, file.bytes));
    AVFormatContext* context = avformat_alloc_context();
    context->flags |= AVFMT_FLAG_IGNIDX;
    ASSERT_EQ(avformat_open_input(&context, indexed.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(avformat_index_get_entries_count(context->streams[0]), 0);
    EXPECT_EQ(ReadRealMediaIndex(context, file.indexOffset), file.entries);
    EXPECT_EQ(avformat_index_get_entries_count(context->streams[0]), file.entries);
    // Not an index there: an error, nothing added.
    EXPECT_LT(ReadRealMediaIndex(context, 10), 0);
    avformat_close_input(&context);
}

TEST(RealMediaIndexTest, ARemoteFileReadsItsIndexAtTheFirstSeek) {
    FixtureFolder folder;
    const std::string rm = folder.Make(
        "clip.rm", "-f lavfi -i testsrc=size=160x120:rate=25:duration=40 -f lavfi -i sine=duration=40 -c:v rv20 "
                   "-b:v 200k -g 25 -c:a ac3 -b:a 64k");
    ASSERT_FALSE(rm.empty());
    const IndexedFile file = AddIndex(rm);
    ASSERT_GE(file.entries, 5);
    GrowingFileServer server(file.bytes, static_cast<int64_t>(file.bytes.size()));
    JumpLog log;
    server.OnRequest([&log](int64_t start) { log.Add('R', start); });
    ASSERT_TRUE(server.Start());

    // The renderers follow the (fast) clock, so reading stays a pool's worth ahead of the playing time.
    PlayerHarness harness(1);
    ASSERT_EQ(harness.Created(), 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_SEEK_POSITION, &JumpLog::OnSeekPosition, &log, 0);
    ASSERT_EQ(VexoPlayerOpen(server.Url("clip.rm").c_str(), 0, 1), 0);
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_LOAD_FINISHED));
    VexoPlayerPlay();
    ASSERT_TRUE(harness.Pictures().WaitForCount(3, PlayerHarness::kWaitMs));
    // Paused, the demuxer stops when its packet pools are full, long before 30 s.
    VexoPlayerPause();
    log.Add('S', 0);
    VexoPlayerSeek(30.0);
    VexoPlayerPlay();
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED));
    ASSERT_TRUE(harness.CloseMedia());

    const auto entries = log.Entries();
    const auto seek = std::find(entries.begin(), entries.end(), std::make_pair('S', int64_t{0}));
    ASSERT_NE(seek, entries.end());
    // Nothing touched the index before the seek.
    for (auto it = entries.begin(); it != seek; ++it) EXPECT_NE(it->second, file.indexOffset) << it->first;
    // After it: the index announced, then requested, then a jump into the data announced and requested.
    const auto announced = std::find(seek, entries.end(), std::make_pair('A', file.indexOffset));
    ASSERT_NE(announced, entries.end());
    const auto requested = std::find(announced, entries.end(), std::make_pair('R', file.indexOffset));
    ASSERT_NE(requested, entries.end());
    auto target = std::find_if(requested, entries.end(), [&](const auto& e) {
        return e.first == 'R' && e.second > 0 && e.second < file.indexOffset;
    });
    ASSERT_NE(target, entries.end());
    EXPECT_NE(std::find(requested, target, std::make_pair('A', target->second)), target);
    // Once the index is read the next position announced is the target's: the client is never sent back
    // to where reading stood before the seek.
    const auto next = std::find_if(requested, entries.end(), [](const auto& e) { return e.first == 'A'; });
    ASSERT_NE(next, entries.end());
    EXPECT_EQ(next->second, target->second);
}

}  // namespace

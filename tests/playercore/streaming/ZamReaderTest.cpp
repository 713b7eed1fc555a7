// The zam reader: probing, header checks, packets, Vorbis headers, the index read at the first seek, and
// playback through the player core with the chroma of zam VP8 pictures put right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "playercore/libavformat/ZamDemuxer.h"
#include "tests/playercore/playback/PlaybackHarness.h"
#include "tests/playercore/streaming/ZamWriter.h"

namespace {

using namespace ios_vexo_player;
using namespace streaming_test;
using playback_test::FixtureFolder;
using playback_test::PlayerHarness;

// Opens `path` with the zam reader; the media library's answer, the context in *out on success.
int OpenZam(const std::string& path, AVFormatContext** out) {
    *out = nullptr;
    return avformat_open_input(out, path.c_str(), ZamInputFormat(), nullptr);
}

class ZamReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new FixtureFolder();
        // One second of VP8 and Vorbis, key frames every 5 pictures.
        webm = folder->Make("av.webm",
                            "-f lavfi -i testsrc=size=96x64:rate=10:duration=2 -f lavfi -i sine=duration=2 "
                            "-c:v libvpx -g 5 -c:a libvorbis");
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    std::string Save(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder->Path(name);
        EXPECT_TRUE(SaveBytes(path, bytes));
        return path;
    }

    static FixtureFolder* folder;
    static std::string webm;
};

FixtureFolder* ZamReaderTest::folder = nullptr;
std::string ZamReaderTest::webm;

TEST_F(ZamReaderTest, ProbeAnswersByTheMagicOnly) {
    struct Case {
        std::string bytes;
        int score;
    } cases[] = {
        {"ZAM \x00\x00\x00\x00", 100}, {"ZAM ", 100}, {"ZAM", 0}, {"zam \x00", 0}, {"RIFF....", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(c.bytes.begin(), c.bytes.end());
        buffer.resize(buffer.size() + AVPROBE_PADDING_SIZE, 0);
        AVProbeData probe{"movie.mkv", buffer.data(), static_cast<int>(c.bytes.size()), nullptr};
        EXPECT_EQ(zam_probe(&probe), c.score) << c.bytes;
    }
}

TEST_F(ZamReaderTest, DamagedHeadersFailTheOpen) {
    ASSERT_FALSE(webm.empty());
    ZamWriteOptions options;
    options.version = 2;
    const ZamLayout layout = WriteZam(webm, options);
    ASSERT_FALSE(layout.bytes.empty());
    const size_t strm = layout.firstStrm;
    // Offset of the video record's extra-data length in a version-2 STRM chunk.
    const size_t extraLength = strm + 16 + 24 + 1 + 32 + 32 + 48;
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        size_t truncate;
    } cases[] = {
        {"valid", 0, {}, 0},
        {"wrong magic", 0, {'Z', 'A', 'M', 'X'}, 0},
        {"header size below 20", 4, {0, 0, 0, 0, 0, 0, 0, 19}, 0},
        {"unknown chunk tag", strm, {'J', 'U', 'N', 'K'}, 0},
        {"stream type 3", strm + 18, {0, 3}, 0},
        {"stream numbered out of order", strm + 16, {0, 1}, 0},
        {"zero time base", strm + 28, {0, 0, 0, 0}, 0},
        {"chunk shorter than its header", strm + 4, {0, 0, 0, 0, 0, 0, 0, 8}, 0},
        {"extra data beyond the chunk", extraLength, {0x7f, 0xff, 0xff, 0xff}, 0},
        {"cut inside the stream description", 0, {}, strm + 40},
        {"cut inside the file header", 0, {}, 40},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = layout.bytes;
        for (size_t i = 0; i < c.bytes.size(); ++i) bytes[c.at + i] = c.bytes[i];
        if (c.truncate) bytes.resize(c.truncate);
        AVFormatContext* context = nullptr;
        const int result = OpenZam(Save("damaged.zam", bytes), &context);
        if (std::string(c.what) == "valid") {
            EXPECT_EQ(result, 0);
            ASSERT_NE(context, nullptr);
            EXPECT_STREQ(context->iformat->name, "zam");
            EXPECT_EQ(context->nb_streams, 2u);
        } else {
            EXPECT_LT(result, 0) << c.what;
        }
        avformat_close_input(&context);
    }
}

TEST_F(ZamReaderTest, PacketsVorbisHeadersAndTheEndOfThePacketArea) {
    ASSERT_FALSE(webm.empty());
    struct Case {
        const char* what;
        ZamWriteOptions options;
        int packetsBeforeError;  // -1: all packets, then the end of file
    };
    ZamWriteOptions plain;
    ZamWriteOptions interleaved;
    interleaved.interleaveHeaders = true;
    ZamWriteOptions stray;
    stray.strayPacketAt = 5;
    ZamWriteOptions trailing;
    trailing.trailingBytes = 200;
    const Case cases[] = {
        {"version 1", plain, -1},
        {"header packets interleaved with video", interleaved, -1},
        {"packet of an unknown stream", stray, 5},
        {"bytes after the index", trailing, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZamLayout layout = WriteZam(webm, c.options);
        ASSERT_FALSE(layout.bytes.empty());
        AVFormatContext* context = nullptr;
        ASSERT_EQ(OpenZam(Save("packets.zam", layout.bytes), &context), 0);
        ASSERT_EQ(context->nb_streams, 2u);
        EXPECT_EQ(context->streams[0]->codecpar->codec_id, AV_CODEC_ID_VP8);
        EXPECT_EQ(context->streams[1]->codecpar->codec_id, AV_CODEC_ID_VORBIS);
        // The Vorbis configuration: lacing form 2 and the three headers found at the start.
        ASSERT_GT(context->streams[1]->codecpar->extradata_size, 3);
        EXPECT_EQ(context->streams[1]->codecpar->extradata[0], 2);
        AVPacket* packet = av_packet_alloc();
        int video = 0;
        int audio = 0;
        int result = 0;
        while ((result = av_read_frame(context, packet)) >= 0) {
            (packet->stream_index == 0 ? video : audio)++;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        if (c.packetsBeforeError >= 0) {
            EXPECT_EQ(result, AVERROR(EIO));
            EXPECT_EQ(video + audio, c.packetsBeforeError);
        } else {
            EXPECT_EQ(result, AVERROR_EOF);
            // An interleaved video packet went with the header search: the writer did not count it.
            EXPECT_EQ(video, layout.videoPackets);
            EXPECT_EQ(audio, layout.audioPackets);
        }
        avformat_close_input(&context);
    }
}

TEST_F(ZamReaderTest, TheFirstSeekLoadsTheIndex) {
    ASSERT_FALSE(webm.empty());
    ZamWriteOptions options;
    options.strayIndexEntry = true;  // an entry of stream number 2 in a two-stream file
    const ZamLayout layout = WriteZam(webm, options);
    ASSERT_GE(layout.keyTimes.size(), 3u);
    AVFormatContext* context = nullptr;
    ASSERT_EQ(OpenZam(Save("index.zam", layout.bytes), &context), 0);
    EXPECT_EQ(avformat_index_get_entries_count(context->streams[0]), 0);
    const int64_t target = layout.keyTimes[2];
    ASSERT_EQ(av_seek_frame(context, 0, target + 1, AVSEEK_FLAG_BACKWARD), 0);
    EXPECT_EQ(avformat_index_get_entries_count(context->streams[0]), layout.indexEntries);
    EXPECT_EQ(avformat_index_get_entries_count(context->streams[1]), 0);
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(av_read_frame(context, packet), 0);
    EXPECT_EQ(packet->stream_index, 0);
    EXPECT_EQ(packet->pts, target);
    EXPECT_NE(packet->flags & AV_PKT_FLAG_KEY, 0);
    av_packet_free(&packet);
    avformat_close_input(&context);

    // Without an index chunk at the offset the seek finds no entry.
    std::vector<uint8_t> bytes = layout.bytes;
    bytes[layout.indexChunk] = 'X';
    ASSERT_EQ(OpenZam(Save("noindex.zam", bytes), &context), 0);
    EXPECT_LT(context->iformat->read_seek(context, 0, target, AVSEEK_FLAG_BACKWARD), 0);
    avformat_close_input(&context);
}

// The V value of the first chroma sample of a YUV 4:2:0 picture.
int ChromaV(const CMemoryPictureRenderer::Picture& picture) {
    const size_t luma = static_cast<size_t>(picture.width * picture.height);
    const size_t chroma = static_cast<size_t>(((picture.width + 1) / 2) * ((picture.height + 1) / 2));
    return picture.bytes.size() >= luma + 2 * chroma ? picture.bytes[luma + chroma] : -1;
}

TEST_F(ZamReaderTest, Vp8ChromaIsSwappedForZamOnly) {
    // The VP8 of a zam file carries its chroma planes the other way round: the same bitstream shows red
    // through zam and unchanged (blue) through WebM.
    FixtureFolder local;
    const std::string swapped = local.Make("swapped.webm",
                                           "-f lavfi -i color=c=red:size=64x48:rate=10:duration=1 -f lavfi -i "
                                           "sine=duration=1 -vf format=yuv420p,shuffleplanes=0:2:1,format=yuv420p -pix_fmt yuv420p -c:v libvpx "
                                           "-c:a libvorbis");
    ASSERT_FALSE(swapped.empty());
    const ZamLayout layout = WriteZam(swapped, ZamWriteOptions());
    const std::string zam = local.Path("red.zam");
    ASSERT_TRUE(SaveBytes(zam, layout.bytes));

    for (const std::string& file : {zam, swapped}) {
        SCOPED_TRACE(file);
        PlayerHarness harness;
        ASSERT_EQ(harness.Created(), 0);
        ASSERT_TRUE(harness.PlayToEnd(file));
        const CMemoryPictureRenderer::Picture picture = harness.Pictures().LastPicture();
        ASSERT_EQ(picture.width, 64);
        const int v = ChromaV(picture);
        if (file == zam) {
            EXPECT_GT(v, 200);  // red: high V
            char name[32] = {};
            VexoPlayerGetParameter(PLAYER_PARAM_FORMAT_NAME, name);
            EXPECT_STREQ(name, "zam");
        } else {
            EXPECT_LT(v, 128);
        }
        harness.CloseMedia();
    }
}

TEST_F(ZamReaderTest, ADamagedZamFileIsALoadError) {
    ASSERT_FALSE(webm.empty());
    std::vector<uint8_t> bytes = WriteZam(webm, ZamWriteOptions()).bytes;
    ASSERT_GT(bytes.size(), 100u);
    bytes.resize(100);
    PlayerHarness harness;
    ASSERT_EQ(VexoPlayerOpen(Save("short.zam", bytes).c_str(), 0, 0), 0);
    ASSERT_TRUE(harness.WaitFor(PLAYER_EVENT_ERROR));
    EXPECT_EQ(static_cast<int32_t>(harness.LastData(PLAYER_EVENT_ERROR)), -4);
}

}  // namespace

// The zam reader: probing, header checks, stream descriptions, packets, Vorbis headers, the index read at
// the first seek, and playback through the player core with the chroma of zam VP8 pictures put right.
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
    std::vector<uint8_t> sourceHeaders[3];
    AVFormatContext* source = nullptr;
    ASSERT_EQ(avformat_open_input(&source, webm.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(source->streams[1]->codecpar->codec_id, AV_CODEC_ID_VORBIS);
    ASSERT_TRUE(SplitXiph(source->streams[1]->codecpar->extradata,
                          source->streams[1]->codecpar->extradata_size, sourceHeaders));
    avformat_close_input(&source);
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
        // The Vorbis configuration: the three headers found at the start, Xiph-laced.
        std::vector<uint8_t> laced[3];
        const AVCodecParameters* vorbis = context->streams[1]->codecpar;
        ASSERT_TRUE(SplitXiph(vorbis->extradata, vorbis->extradata_size, laced));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(laced[i], sourceHeaders[i]) << "header " << i;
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

// A file of one stream: the file header, one STRM chunk and a data chunk holding the given packets.
struct StreamDescription {
    int version = 2;
    int type = 1;  // 1 video, 2 audio
    int kind = 0;
    std::vector<uint8_t> subtype;  // 16 bytes, or 4 followed by the media suffix
    uint32_t fourcc = 0;           // version 1: the codec code; video: also the compression code
    uint16_t waveTag = 0;
    uint32_t nalLengthSize = 0;
    uint32_t profile = 0;
    std::vector<uint8_t> extra;
    std::vector<std::vector<uint8_t>> packets;  // payloads of stream 0 in the packet area
};

uint32_t Fourcc(const char* code) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

std::vector<uint8_t> Subtype(const std::vector<uint8_t>& first) {
    std::vector<uint8_t> subtype = first;
    if (subtype.size() == 4) subtype.insert(subtype.end(), kZamMediaSuffix, kZamMediaSuffix + 12);
    return subtype;
}

// A packet of the packet area: its stream number and payload.
struct ZamPacket {
    int number;
    std::vector<uint8_t> payload;
};

// A file of the given streams, numbered in their order, with one STRM chunk each, and a data chunk holding
// `packets`.
std::vector<uint8_t> StreamsZam(const std::vector<StreamDescription>& streams, const std::vector<ZamPacket>& packets,
                                uint64_t durationMs) {
    ByteWriter w;
    w.Bytes("ZAM ", 4);
    w.U64(86);
    w.Zeros(4 + 12 + 8);
    w.U64(durationMs);
    w.U32(0);
    const size_t dataOffsetField = w.out.size();
    w.U64(0);
    w.U16(0);
    w.U64(0);
    w.U32(0);
    const size_t indexOffsetField = w.out.size();
    w.U64(0);
    w.U64(0);

    for (size_t number = 0; number < streams.size(); ++number) {
        const StreamDescription& d = streams[number];
        const size_t chunk = w.BeginChunk("STRM", static_cast<uint8_t>(d.version));
        w.U16(static_cast<uint32_t>(number));
        w.U16(static_cast<uint32_t>(d.type));
        w.U32(0);
        w.U32(1);
        w.U32(d.type == 1 ? 25 : 44100);
        w.U64(0);
        if (d.version == 1) {
            w.U32(d.fourcc);
        } else {
            w.U8(static_cast<uint32_t>(d.kind));
            w.Bytes(d.type == 1 ? "vids" : "auds", 4);
            w.Bytes(kZamMediaSuffix, 12);
            w.Bytes(d.subtype.data(), 16);
            w.Zeros(32);
        }
        if (d.type == 1) {
            w.U32(320);
            w.U32(240);
            w.Zeros(12);
            if (d.version != 1) w.U32(0);
            w.U32(d.fourcc);
            w.U32(0);
            w.U32(1);
            if (d.version != 1) {
                w.U32(0);
                w.U32(d.nalLengthSize);
                w.U32(d.profile);
            }
        } else {
            if (d.version != 1) w.U16(d.waveTag);
            w.U32(44100);
            w.U16(2);
            w.U16(0);
            w.U32(1024);
        }
        w.U32(static_cast<uint32_t>(d.extra.size()));
        w.Bytes(d.extra.data(), d.extra.size());
        w.EndChunk(chunk);
    }

    w.Patch64(dataOffsetField, w.out.size());
    const size_t data = w.BeginChunk("DAT ", static_cast<uint8_t>(streams.empty() ? 2 : streams[0].version));
    w.U64(0);
    for (size_t i = 0; i < packets.size(); ++i) {
        w.U32(static_cast<uint32_t>(16 + packets[i].payload.size()));
        w.U16(static_cast<uint32_t>(packets[i].number));
        w.U16(1);
        w.U64(i);
        w.Bytes(packets[i].payload.data(), packets[i].payload.size());
    }
    w.EndChunk(data);
    w.Patch64(indexOffsetField, w.out.size());
    return w.out;
}

std::vector<uint8_t> SingleStreamZam(const StreamDescription& d, uint64_t durationMs) {
    std::vector<ZamPacket> packets;
    for (const auto& payload : d.packets) packets.push_back({0, payload});
    return StreamsZam({d}, packets, durationMs);
}

// Each known subtype names its codec; video streams carry the marker of their kind and the configuration
// their kind takes (the record's extra data, an AVC configuration built from it, or none).
TEST_F(ZamReaderTest, StreamDescriptionsNameTheirCodecMarkerAndConfiguration) {
    const std::vector<uint8_t> extra = {1, 2, 3};
    // A parameter set of two bytes and a picture parameter set of one, each after its u16 length.
    const std::vector<uint8_t> avcSets = {0, 2, 0x67, 0x42, 0, 1, 0x68};
    const std::vector<uint8_t> avcConfig = {1, 66, 0, 0, 4, 1, 0, 2, 0x67, 0x42, 1, 0, 1, 0x68};
    const std::vector<uint8_t> mpeg2 = {0x26, 0x80, 0x6d, 0xe0, 0x46, 0xdb, 0xcf, 0x11,
                                        0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea};
    const std::vector<uint8_t> mpeg1 = {0x81, 0xeb, 0x36, 0xe4, 0x4f, 0x52, 0xce, 0x11,
                                        0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70};
    auto four = [](const char* code) {
        return Subtype({static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]),
                        static_cast<uint8_t>(code[2]), static_cast<uint8_t>(code[3])});
    };
    struct Case {
        const char* what;
        StreamDescription description;
        AVCodecID codec;
        const char* marker;  // video only
        std::vector<uint8_t> configuration;
    };
    auto video = [](int version, int kind, std::vector<uint8_t> subtype, const char* compression,
                    std::vector<uint8_t> extra) {
        StreamDescription d;
        d.version = version;
        d.kind = kind;
        d.subtype = std::move(subtype);
        d.fourcc = Fourcc(compression);
        d.extra = std::move(extra);
        return d;
    };
    auto audio = [](int kind, std::vector<uint8_t> subtype, uint16_t waveTag, std::vector<uint8_t> extra) {
        StreamDescription d;
        d.type = 2;
        d.kind = kind;
        d.subtype = std::move(subtype);
        d.waveTag = waveTag;
        d.extra = std::move(extra);
        return d;
    };
    StreamDescription avc = video(2, 4, four("avc1"), "avc1", avcSets);
    avc.nalLengthSize = 4;
    avc.profile = 66;
    StreamDescription avcOtherKind = avc;
    avcOtherKind.kind = 2;
    // Vorbis headers of 30, 300 and 40 bytes: the second length needs a continuation byte.
    StreamDescription vorbisHeaders = audio(7, four("sowt"), 0, {});
    vorbisHeaders.packets = {std::vector<uint8_t>(30, 1), std::vector<uint8_t>(300, 2),
                             std::vector<uint8_t>(40, 3)};
    std::vector<uint8_t> vorbisConfig = {2, 30, 255, 45};
    for (const auto& header : vorbisHeaders.packets)
        vorbisConfig.insert(vorbisConfig.end(), header.begin(), header.end());
    StreamDescription vorbisV1;
    vorbisV1.version = 1;
    vorbisV1.type = 2;
    vorbisV1.fourcc = Fourcc("vorb");
    vorbisV1.extra = extra;
    const Case cases[] = {
        {"H264", video(2, 2, four("H264"), "H264", extra), AV_CODEC_ID_H264, "zam_h264", extra},
        {"VP80", video(2, 2, four("VP80"), "VP80", extra), AV_CODEC_ID_VP8, "zam_vp8", extra},
        {"avc1 builds its configuration", avc, AV_CODEC_ID_H264, "zam_avc", avcConfig},
        {"avc1 of another kind has none", avcOtherKind, AV_CODEC_ID_H264, "zam_avc", {}},
        {"MPEG-2", video(2, 2, mpeg2, "mpg2", extra), AV_CODEC_ID_MPEG2VIDEO, "zam_mpeg2video", {}},
        {"MPEG-1", video(2, 2, mpeg1, "mpg1", extra), AV_CODEC_ID_MPEG1VIDEO, "zam_mpeg1video", {}},
        {"SVQ3", video(2, 2, four("SVQ3"), "SVQ3", extra), AV_CODEC_ID_SVQ3, "zam_svq3", {}},
        {"other subtype by its compression code", video(2, 2, four("XVID"), "XVID", extra), AV_CODEC_ID_MPEG4,
         "zam_extradata", extra},
        {"version 1 H264", video(1, 0, {}, "H264", extra), AV_CODEC_ID_H264, "zam_h264", extra},
        {"version 1 other code", video(1, 0, {}, "MJPG", extra), AV_CODEC_ID_MJPEG, "zam_extradata", extra},
        {"AAC", audio(0, Subtype({0xff, 0, 0, 0}), 0, extra), AV_CODEC_ID_AAC, nullptr, extra},
        {"ima4", audio(0, four("ima4"), 0, extra), AV_CODEC_ID_ADPCM_IMA_QT, nullptr, extra},
        {"sowt", audio(0, four("sowt"), 0, {}), AV_CODEC_ID_PCM_S16LE, nullptr, {}},
        {"raw", audio(0, four("raw "), 0, {}), AV_CODEC_ID_PCM_U8, nullptr, {}},
        {"MP3", audio(0, Subtype({0x55, 0, 0, 0}), 0, {}), AV_CODEC_ID_MP3, nullptr, {}},
        {"other subtype by its wave tag", audio(0, four("abcd"), 6, {}), AV_CODEC_ID_PCM_ALAW, nullptr, {}},
        {"kind 7 is Vorbis whatever the subtype",
         audio(7, four("sowt"), 0, extra),
         AV_CODEC_ID_VORBIS,
         nullptr,
         {}},
        {"version 1 audio is Vorbis", vorbisV1, AV_CODEC_ID_VORBIS, nullptr, {}},
        {"Vorbis headers from the first packets", vorbisHeaders, AV_CODEC_ID_VORBIS, nullptr, vorbisConfig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVFormatContext* context = nullptr;
        ASSERT_EQ(OpenZam(Save("description.zam", SingleStreamZam(c.description, 2500)), &context), 0);
        ASSERT_EQ(context->nb_streams, 1u);
        EXPECT_EQ(context->duration, 2500000);
        const AVStream* stream = context->streams[0];
        const AVCodecParameters* par = stream->codecpar;
        EXPECT_EQ(par->codec_id, c.codec);
        EXPECT_EQ(std::vector<uint8_t>(par->extradata, par->extradata + par->extradata_size),
                  c.configuration);
        const AVDictionaryEntry* marker = av_dict_get(stream->metadata, "zam_marker", nullptr, 0);
        if (c.marker) {
            EXPECT_EQ(par->codec_type, AVMEDIA_TYPE_VIDEO);
            ASSERT_NE(marker, nullptr);
            EXPECT_STREQ(marker->value, c.marker);
            EXPECT_EQ(par->width, 320);
            EXPECT_EQ(stream->time_base.den, 25);
        } else {
            EXPECT_EQ(par->codec_type, AVMEDIA_TYPE_AUDIO);
            EXPECT_EQ(marker, nullptr);
            EXPECT_EQ(par->sample_rate, 44100);
            EXPECT_EQ(par->ch_layout.nb_channels, 2);
            EXPECT_EQ(stream->time_base.den, 44100);
        }
        avformat_close_input(&context);
    }
}

// With two audio streams the three header packets at the start of the packet area configure the first
// audio stream, and only when that one is Vorbis; otherwise the packet area starts at its first packet.
TEST_F(ZamReaderTest, TheVorbisHeadersAreThoseOfTheFirstAudioStream) {
    StreamDescription vorbis;
    vorbis.type = 2;
    vorbis.kind = 7;
    vorbis.subtype.assign(kZamVorbis, kZamVorbis + 16);
    StreamDescription pcm;
    pcm.type = 2;
    pcm.subtype = Subtype({'s', 'o', 'w', 't'});
    const std::vector<uint8_t> headers[3] = {std::vector<uint8_t>(30, 1), std::vector<uint8_t>(20, 2),
                                             std::vector<uint8_t>(40, 3)};
    std::vector<uint8_t> laced = {2, 30, 20};
    for (const auto& header : headers) laced.insert(laced.end(), header.begin(), header.end());
    const std::vector<uint8_t> samples = {9, 8, 7, 6};
    struct Case {
        const char* what;
        std::vector<StreamDescription> streams;
        std::vector<ZamPacket> packets;
        std::vector<uint8_t> configurations[2];
        ZamPacket firstRead;
    } cases[] = {
        {"Vorbis first",
         {vorbis, pcm},
         {{0, headers[0]}, {0, headers[1]}, {0, headers[2]}, {1, samples}},
         {laced, {}},
         {1, samples}},
        {"Vorbis second",
         {pcm, vorbis},
         {{1, headers[0]}, {1, headers[1]}, {1, headers[2]}},
         {{}, {}},
         {1, headers[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVFormatContext* context = nullptr;
        ASSERT_EQ(OpenZam(Save("two-audio.zam", StreamsZam(c.streams, c.packets, 1000)), &context), 0);
        ASSERT_EQ(context->nb_streams, 2u);
        for (int i = 0; i < 2; ++i) {
            const AVCodecParameters* par = context->streams[i]->codecpar;
            EXPECT_EQ(std::vector<uint8_t>(par->extradata, par->extradata + par->extradata_size),
                      c.configurations[i])
                << "stream " << i;
        }
        AVPacket* packet = av_packet_alloc();
        ASSERT_EQ(av_read_frame(context, packet), 0);
        EXPECT_EQ(packet->stream_index, c.firstRead.number);
        EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->size), c.firstRead.payload);
        av_packet_free(&packet);
        avformat_close_input(&context);
    }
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

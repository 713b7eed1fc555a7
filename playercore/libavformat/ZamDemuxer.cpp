#include "playercore/libavformat/ZamDemuxer.h"

#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace ios_vexo_player {
namespace {

constexpr int kFileHeaderSize = 86;
constexpr int kChunkHeaderSize = 16;
constexpr int kPacketHeaderSize = 16;
constexpr int kMaxVorbisHeaderPackets = 30;
// Extra data of a stream description is small (codec configurations); anything larger is damage.
constexpr uint32_t kMaxExtraData = 1 << 20;

const uint8_t kMediaSuffix[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
const uint8_t kVideoMajor[16] = {'v', 'i', 'd', 's', 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
const uint8_t kAudioMajor[16] = {'a', 'u', 'd', 's', 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
const uint8_t kVorbisSubtype[16] = {0xac, 0x66, 0x05, 0x8a, 0xb3, 0x42, 0xd9, 0x4a,
                                    0xac, 0xa3, 0x93, 0xb9, 0x06, 0xdd, 0xf9, 0x8a};
const uint8_t kMpeg2Subtype[16] = {0x26, 0x80, 0x6d, 0xe0, 0x46, 0xdb, 0xcf, 0x11,
                                   0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea};
const uint8_t kMpeg1Subtype[16] = {0x81, 0xeb, 0x36, 0xe4, 0x4f, 0x52, 0xce, 0x11,
                                   0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70};

const char* const kMarkers[] = {"zam_h264", "zam_vp8", "zam_avc", "zam_mpeg2video", "zam_mpeg1video",
                                "zam_svq3", "zam_extradata"};

enum { STATE_NONE = 0, STATE_VIDEO = 1, STATE_AUDIO = 2, STATE_DATA = 3 };
enum { KIND_VIDEO = 2, KIND_AVC = 4, KIND_VORBIS = 7 };

struct ZamVideoRecord {
    int streamNumber = -1;
    int kind = 0;
    uint8_t subtype[16] = {};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t compression = 0;
    uint32_t packetDuration = 0;
    uint32_t nalLengthSize = 0;
    uint32_t profile = 0;
    std::vector<uint8_t> extra;
};

struct ZamAudioRecord {
    int streamNumber = -1;
    int kind = 0;
    uint8_t subtype[16] = {};
    uint16_t waveTag = 0;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint32_t packetDuration = 0;
    std::vector<uint8_t> extra;
};

// The demuxer's private data (allocated zeroed by the media library).
struct ZamContext {
    int state;
    ZamVideoRecord* video;
    ZamAudioRecord* audio;
    int indexLoaded;
    int64_t indexOffset;
    int entryCount;
};

bool SubtypeIs(const uint8_t* subtype, const char* fourcc) {
    return std::memcmp(subtype, fourcc, 4) == 0 && std::memcmp(subtype + 4, kMediaSuffix, 12) == 0;
}

bool SubtypeIsBytes(const uint8_t* subtype, const uint8_t* first4) {
    return std::memcmp(subtype, first4, 4) == 0 && std::memcmp(subtype + 4, kMediaSuffix, 12) == 0;
}

void SubtypeFromFourcc(uint32_t fourcc, uint8_t* subtype) {
    // The code's first character is its lowest byte, as in the GUID's memory layout.
    subtype[0] = static_cast<uint8_t>(fourcc);
    subtype[1] = static_cast<uint8_t>(fourcc >> 8);
    subtype[2] = static_cast<uint8_t>(fourcc >> 16);
    subtype[3] = static_cast<uint8_t>(fourcc >> 24);
    std::memcpy(subtype + 4, kMediaSuffix, 12);
}

void FreeRecords(ZamContext* zam) {
    delete zam->video;
    delete zam->audio;
    zam->video = nullptr;
    zam->audio = nullptr;
}

bool ReadBytes(AVIOContext* pb, uint8_t* out, int size) { return avio_read(pb, out, size) == size; }

bool ReadExtra(AVIOContext* pb, int64_t chunkEnd, std::vector<uint8_t>* extra) {
    const uint32_t length = avio_rb32(pb);
    if (avio_feof(pb) || length > kMaxExtraData || avio_tell(pb) + static_cast<int64_t>(length) > chunkEnd) return false;
    extra->resize(length);
    return length == 0 || ReadBytes(pb, extra->data(), static_cast<int>(length));
}

int SetExtradata(AVCodecParameters* par, const uint8_t* data, size_t size) {
    av_freep(&par->extradata);
    par->extradata_size = 0;
    if (size == 0) return 0;
    par->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return AVERROR(ENOMEM);
    std::memcpy(par->extradata, data, size);
    par->extradata_size = static_cast<int>(size);
    return 0;
}

// The AVC configuration from a record whose extra data holds a length-prefixed parameter set and picture
// parameter set; each is copied only when it lies wholly inside the extra data.
int zam_read_stream(AVStream* stream, const ZamVideoRecord* record) {
    const std::vector<uint8_t>& extra = record->extra;
    std::vector<uint8_t> out;
    out.reserve(extra.size() + 23);
    out.push_back(1);
    out.push_back(static_cast<uint8_t>(record->profile));
    out.push_back(0);
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(record->nalLengthSize));
    size_t offset = 0;
    for (int set = 0; set < 2; ++set) {
        out.push_back(1);
        if (offset + 2 > extra.size()) break;
        const size_t length = (static_cast<size_t>(extra[offset]) << 8) | extra[offset + 1];
        if (offset + 2 + length > extra.size()) break;
        out.insert(out.end(), extra.begin() + static_cast<long>(offset), extra.begin() + static_cast<long>(offset + 2 + length));
        offset += 2 + length;
    }
    return SetExtradata(stream->codecpar, out.data(), out.size());
}

// Xiph lacing of the three Vorbis headers, with continuation bytes for lengths of 255 and more.
std::vector<uint8_t> XiphLace(const std::vector<uint8_t>* headers) {
    std::vector<uint8_t> out{2};
    for (int i = 0; i < 2; ++i) {
        size_t length = headers[i].size();
        while (length >= 255) {
            out.push_back(255);
            length -= 255;
        }
        out.push_back(static_cast<uint8_t>(length));
    }
    for (int i = 0; i < 3; ++i) out.insert(out.end(), headers[i].begin(), headers[i].end());
    return out;
}

int ParseStream(AVFormatContext* s, ZamContext* zam, int64_t chunkEnd, uint8_t version) {
    AVIOContext* pb = s->pb;
    const int number = avio_rb16(pb);
    const int type = avio_rb16(pb);
    avio_rb32(pb);
    const uint32_t tbNum = avio_rb32(pb);
    const uint32_t tbDen = avio_rb32(pb);
    avio_rb64(pb);
    if (avio_feof(pb) || (type != 1 && type != 2)) return -1;
    if (number != static_cast<int>(s->nb_streams) || tbNum == 0 || tbDen == 0 || tbNum > INT32_MAX || tbDen > INT32_MAX) {
        return -1;
    }
    int kind = 0;
    uint8_t major[16] = {};
    uint8_t subtype[16] = {};
    if (version == 1) {
        const uint32_t fourcc = avio_rb32(pb);
        if (type == 1) {
            kind = KIND_VIDEO;
            std::memcpy(major, kVideoMajor, 16);
            if (fourcc == MKTAG('H', '2', '6', '4') || fourcc == MKTAG('V', 'P', '8', '0')) SubtypeFromFourcc(fourcc, subtype);
        } else {
            kind = KIND_VORBIS;
            std::memcpy(major, kAudioMajor, 16);
            std::memcpy(subtype, kVorbisSubtype, 16);
        }
    } else {
        kind = avio_r8(pb);
        if (!ReadBytes(pb, major, 16) || !ReadBytes(pb, subtype, 16)) return -1;
        avio_skip(pb, 32);
    }
    (void)major;
    AVStream* stream = nullptr;
    if (type == 1) {
        auto* record = new (std::nothrow) ZamVideoRecord;
        if (!record) return AVERROR(ENOMEM);
        record->streamNumber = number;
        record->kind = kind;
        std::memcpy(record->subtype, subtype, 16);
        record->width = avio_rb32(pb);
        record->height = avio_rb32(pb);
        avio_skip(pb, 12);
        if (version != 1) avio_rb32(pb);
        record->compression = avio_rb32(pb);
        avio_rb32(pb);
        record->packetDuration = avio_rb32(pb);
        if (version != 1) {
            avio_rb32(pb);
            record->nalLengthSize = avio_rb32(pb);
            record->profile = avio_rb32(pb);
        }
        if (!ReadExtra(pb, chunkEnd, &record->extra) || record->width > 16384 || record->height > 16384) {
            delete record;
            return -1;
        }
        delete zam->video;
        zam->video = record;
        zam->state = STATE_VIDEO;

        stream = avformat_new_stream(s, nullptr);
        if (!stream) return AVERROR(ENOMEM);
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->width = static_cast<int>(record->width);
        par->height = static_cast<int>(record->height);
        const char* marker = "zam_extradata";
        int result = 0;
        if (SubtypeIs(subtype, "H264")) {
            par->codec_id = AV_CODEC_ID_H264;
            marker = "zam_h264";
            result = SetExtradata(par, record->extra.data(), record->extra.size());
        } else if (SubtypeIs(subtype, "VP80")) {
            par->codec_id = AV_CODEC_ID_VP8;
            marker = "zam_vp8";
            result = SetExtradata(par, record->extra.data(), record->extra.size());
        } else if (SubtypeIs(subtype, "avc1")) {
            par->codec_id = AV_CODEC_ID_H264;
            marker = "zam_avc";
            if (kind == KIND_AVC) result = zam_read_stream(stream, record);
        } else if (std::memcmp(subtype, kMpeg2Subtype, 16) == 0) {
            par->codec_id = AV_CODEC_ID_MPEG2VIDEO;
            marker = "zam_mpeg2video";
        } else if (std::memcmp(subtype, kMpeg1Subtype, 16) == 0) {
            par->codec_id = AV_CODEC_ID_MPEG1VIDEO;
            marker = "zam_mpeg1video";
        } else if (SubtypeIs(subtype, "SVQ3")) {
            par->codec_id = AV_CODEC_ID_SVQ3;
            marker = "zam_svq3";
        } else {
            const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
            par->codec_id = av_codec_get_id(tags, record->compression);
            result = SetExtradata(par, record->extra.data(), record->extra.size());
        }
        if (result < 0) return result;
        av_dict_set(&stream->metadata, "zam_marker", marker, 0);
    } else {
        auto* record = new (std::nothrow) ZamAudioRecord;
        if (!record) return AVERROR(ENOMEM);
        record->streamNumber = number;
        record->kind = kind;
        std::memcpy(record->subtype, subtype, 16);
        if (version != 1) record->waveTag = static_cast<uint16_t>(avio_rb16(pb));
        record->sampleRate = avio_rb32(pb);
        record->channels = static_cast<uint16_t>(avio_rb16(pb));
        avio_rb16(pb);
        record->packetDuration = avio_rb32(pb);
        if (!ReadExtra(pb, chunkEnd, &record->extra) || record->sampleRate == 0 || record->sampleRate > 768000 ||
            record->channels == 0 || record->channels > 64) {
            delete record;
            return -1;
        }
        delete zam->audio;
        zam->audio = record;
        zam->state = STATE_AUDIO;

        stream = avformat_new_stream(s, nullptr);
        if (!stream) return AVERROR(ENOMEM);
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        const uint8_t aac[4] = {0xff, 0, 0, 0};
        const uint8_t mp3[4] = {0x55, 0, 0, 0};
        if (kind == KIND_VORBIS) {
            par->codec_id = AV_CODEC_ID_VORBIS;
        } else if (SubtypeIsBytes(subtype, aac)) {
            par->codec_id = AV_CODEC_ID_AAC;
        } else if (SubtypeIs(subtype, "ima4")) {
            par->codec_id = AV_CODEC_ID_ADPCM_IMA_QT;
        } else if (SubtypeIs(subtype, "sowt")) {
            par->codec_id = AV_CODEC_ID_PCM_S16LE;
        } else if (SubtypeIs(subtype, "raw ")) {
            par->codec_id = AV_CODEC_ID_PCM_U8;
        } else if (SubtypeIsBytes(subtype, mp3)) {
            par->codec_id = AV_CODEC_ID_MP3;
        } else {
            const AVCodecTag* const tags[] = {avformat_get_riff_audio_tags(), nullptr};
            par->codec_id = av_codec_get_id(tags, record->waveTag);
        }
        if (kind != KIND_VORBIS) {
            const int result = SetExtradata(par, record->extra.data(), record->extra.size());
            if (result < 0) return result;
        }
        par->sample_rate = static_cast<int>(record->sampleRate);
        av_channel_layout_default(&par->ch_layout, record->channels);
    }
    stream->id = number;
    stream->time_base = AVRational{static_cast<int>(tbNum), static_cast<int>(tbDen)};
    stream->pts_wrap_bits = 64;
    return 0;
}

// Reads the three Vorbis header packets of `stream` at the start of the packet area into its configuration;
// packets of other streams met meanwhile are dropped.
int ReadVorbisHeaders(AVFormatContext* s, ZamContext* zam, AVStream* stream) {
    AVIOContext* pb = s->pb;
    std::vector<uint8_t> headers[3];
    int found = 0;
    for (int read = 0; read < kMaxVorbisHeaderPackets && found < 3; ++read) {
        const int64_t start = avio_tell(pb);
        if (start >= zam->indexOffset) break;
        const uint32_t size = avio_rb32(pb);
        const int number = avio_rb16(pb);
        avio_rb16(pb);
        avio_rb64(pb);
        if (avio_feof(pb) || size < kPacketHeaderSize || start + size > zam->indexOffset) break;
        const uint32_t payload = size - kPacketHeaderSize;
        if (number == stream->id) {
            if (payload > kMaxExtraData) break;
            headers[found].resize(payload);
            if (payload && !ReadBytes(pb, headers[found].data(), static_cast<int>(payload))) break;
            ++found;
        } else {
            avio_skip(pb, payload);
        }
    }
    if (found < 3) return 0;
    const std::vector<uint8_t> laced = XiphLace(headers);
    return SetExtradata(stream->codecpar, laced.data(), laced.size());
}

int ZamReadHeader(AVFormatContext* s) {
    auto* zam = static_cast<ZamContext*>(s->priv_data);
    AVIOContext* pb = s->pb;
    uint8_t tag[4];
    if (!ReadBytes(pb, tag, 4) || std::memcmp(tag, "ZAM ", 4) != 0) return -1;
    const uint64_t headerSize = avio_rb64(pb);
    avio_skip(pb, 4 + 12 + 8);
    const uint64_t durationMs = avio_rb64(pb);
    avio_rb32(pb);
    const uint64_t dataOffset = avio_rb64(pb);
    const int entryCount = avio_rb16(pb);
    avio_rb64(pb);
    avio_rb32(pb);
    const uint64_t indexOffset = avio_rb64(pb);
    avio_rb64(pb);
    if (avio_feof(pb) || headerSize < 20 || dataOffset > INT64_MAX / 2 || indexOffset > INT64_MAX / 2) return -1;

    int64_t position = kFileHeaderSize;
    int result = -1;
    for (;;) {
        if (avio_seek(pb, position, SEEK_SET) != position) break;
        uint8_t chunkTag[4];
        if (!ReadBytes(pb, chunkTag, 4)) break;
        const uint64_t chunkSize = avio_rb64(pb);
        uint8_t version[4];
        if (!ReadBytes(pb, version, 4)) break;
        if (chunkSize < kChunkHeaderSize || chunkSize > static_cast<uint64_t>(INT64_MAX - position)) break;
        const int64_t chunkEnd = position + static_cast<int64_t>(chunkSize);
        if (std::memcmp(chunkTag, "DAT ", 4) == 0) {
            avio_rb64(pb);
            zam->state = STATE_DATA;
            result = 0;
            break;
        }
        if (std::memcmp(chunkTag, "STRM", 4) != 0) break;
        const int parsed = ParseStream(s, zam, chunkEnd, version[0]);
        if (parsed != 0) {
            result = parsed;
            break;
        }
        position = chunkEnd;
    }
    if (result == 0 && s->nb_streams == 0) result = -1;
    if (result != 0) {
        FreeRecords(zam);
        return result < 0 ? result : -1;
    }

    zam->indexOffset = static_cast<int64_t>(indexOffset);
    zam->entryCount = entryCount;
    zam->indexLoaded = 0;
    const int64_t packets = static_cast<int64_t>(dataOffset) + 24;
    if (avio_seek(pb, packets, SEEK_SET) != packets) {
        FreeRecords(zam);
        return -1;
    }
    // The headers belong to the first audio stream, when that one is Vorbis.
    AVStream* firstAudio = nullptr;
    for (unsigned i = 0; i < s->nb_streams && !firstAudio; ++i) {
        if (s->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) firstAudio = s->streams[i];
    }
    if (firstAudio && firstAudio->codecpar->codec_id == AV_CODEC_ID_VORBIS) {
        result = ReadVorbisHeaders(s, zam, firstAudio);
        if (result < 0) {
            FreeRecords(zam);
            return result;
        }
    }
    s->duration = durationMs <= static_cast<uint64_t>(INT64_MAX / 1000) ? static_cast<int64_t>(durationMs) * 1000 : 0;
    return 0;
}

int ZamReadPacket(AVFormatContext* s, AVPacket* packet) {
    auto* zam = static_cast<ZamContext*>(s->priv_data);
    AVIOContext* pb = s->pb;
    const int64_t start = avio_tell(pb);
    if (start >= zam->indexOffset) return AVERROR_EOF;
    if (avio_feof(pb)) return AVERROR(EIO);
    const uint32_t size = avio_rb32(pb);
    const int number = avio_rb16(pb);
    const int flags = avio_rb16(pb);
    const uint64_t pts = avio_rb64(pb);
    if (avio_feof(pb) || size < kPacketHeaderSize) return AVERROR(EIO);
    const int payload = static_cast<int>(std::min<uint32_t>(size - kPacketHeaderSize, INT32_MAX - 64));
    if (av_get_packet(pb, packet, payload) != payload) {
        av_packet_unref(packet);
        return AVERROR(EIO);
    }
    if (zam->video && number == zam->video->streamNumber) {
        packet->duration = zam->video->packetDuration;
    } else if (zam->audio && number == zam->audio->streamNumber) {
        packet->duration = zam->audio->packetDuration;
    } else {
        av_packet_unref(packet);
        return AVERROR(EIO);
    }
    packet->stream_index = number;
    if (flags & 1) packet->flags |= AV_PKT_FLAG_KEY;
    packet->pts = pts <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(pts) : AV_NOPTS_VALUE;
    packet->dts = AV_NOPTS_VALUE;
    packet->pos = start;
    return payload;
}

void LoadIndex(AVFormatContext* s, ZamContext* zam) {
    AVIOContext* pb = s->pb;
    zam->indexLoaded = 1;
    if (avio_seek(pb, zam->indexOffset, SEEK_SET) != zam->indexOffset) return;
    uint8_t tag[4];
    if (!ReadBytes(pb, tag, 4) || std::memcmp(tag, "INDX", 4) != 0) return;
    avio_rb64(pb);
    avio_rb32(pb);
    const uint64_t count = avio_rb64(pb);
    for (uint64_t i = 0; i < count && !avio_feof(pb); ++i) {
        const uint64_t ts = avio_rb64(pb);
        const unsigned number = avio_rb16(pb);
        avio_rb16(pb);
        const uint64_t pos = avio_rb64(pb);
        avio_rb64(pb);
        if (avio_feof(pb)) break;
        if (number >= s->nb_streams || pos > static_cast<uint64_t>(INT64_MAX) || ts > static_cast<uint64_t>(INT64_MAX)) {
            continue;
        }
        av_add_index_entry(s->streams[number], static_cast<int64_t>(pos), static_cast<int64_t>(ts), 0, 0,
                           AVINDEX_KEYFRAME);
    }
}

int ZamReadSeek(AVFormatContext* s, int streamIndex, int64_t timestamp, int flags) {
    auto* zam = static_cast<ZamContext*>(s->priv_data);
    if (streamIndex < 0 || streamIndex >= static_cast<int>(s->nb_streams)) return -1;
    if (!zam->indexLoaded) LoadIndex(s, zam);
    AVStream* stream = s->streams[streamIndex];
    int entry = av_index_search_timestamp(stream, timestamp, flags);
    if (entry < 0) entry = av_index_search_timestamp(stream, timestamp, flags | AVSEEK_FLAG_ANY);
    if (entry < 0) return -1;
    const AVIndexEntry* found = avformat_index_get_entry(stream, entry);
    if (!found) return -1;
    if (found->pos >= zam->indexOffset) return 0;
    const int64_t current = avio_tell(s->pb);
    if (avio_seek(s->pb, found->pos, SEEK_SET) != found->pos) avio_seek(s->pb, current, SEEK_SET);
    return 0;
}

int ZamReadClose(AVFormatContext* s) {
    FreeRecords(static_cast<ZamContext*>(s->priv_data));
    return 0;
}

AVInputFormat MakeFormat() {
    AVInputFormat format{};
    format.name = "zam";
    format.long_name = "zam format";
    format.priv_data_size = sizeof(ZamContext);
    format.read_probe = &zam_probe;
    format.read_header = &ZamReadHeader;
    format.read_packet = &ZamReadPacket;
    format.read_close = &ZamReadClose;
    format.read_seek = &ZamReadSeek;
    return format;
}

}  // namespace

int zam_probe(const AVProbeData* probe) {
    return probe && probe->buf && probe->buf_size >= 4 && IsZamData(probe->buf, static_cast<size_t>(probe->buf_size))
               ? AVPROBE_SCORE_MAX
               : 0;
}

bool IsZamData(const uint8_t* data, size_t size) { return data && size >= 4 && std::memcmp(data, "ZAM ", 4) == 0; }

const AVInputFormat* ZamInputFormat() {
    static const AVInputFormat format = MakeFormat();
    return &format;
}

const char* ZamMarker(const char* name) {
    if (!name) return nullptr;
    for (const char* marker : kMarkers) {
        if (std::strcmp(marker, name) == 0) return marker;
    }
    return nullptr;
}

}  // namespace ios_vexo_player

#include "playercore/libavformat/RealMediaIndex.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ios_vexo_player {
namespace {

uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

constexpr int kMaxIndexChunks = 64;

}  // namespace

bool IsRealMediaData(const uint8_t* data, size_t size) { return data && size >= 4 && std::memcmp(data, ".RMF", 4) == 0; }

int64_t RealMediaIndexOffset(const uint8_t* data, size_t size) {
    if (!IsRealMediaData(data, size)) return 0;
    // Chunks: tag, size (counting the 8-byte head), then the body; the properties chunk holds the index
    // offset 38 bytes after its start.
    size_t position = 0;
    while (position + 8 <= size) {
        const uint32_t chunkSize = Be32(data + position + 4);
        if (std::memcmp(data + position, "PROP", 4) == 0) {
            if (position + 42 > size) return 0;
            return Be32(data + position + 38);
        }
        if (chunkSize < 8) return 0;
        position += chunkSize;
    }
    return 0;
}

int ReadRealMediaIndex(AVFormatContext* format, int64_t offset) {
    if (!format || !format->pb || offset <= 0) return AVERROR(EINVAL);
    AVIOContext* pb = format->pb;
    int added = 0;
    for (int chunk = 0; chunk < kMaxIndexChunks && offset > 0; ++chunk) {
        if (avio_seek(pb, offset, SEEK_SET) != offset) return chunk == 0 ? AVERROR(EIO) : added;
        if (avio_rb32(pb) != MKBETAG('I', 'N', 'D', 'X')) return chunk == 0 ? AVERROR_INVALIDDATA : added;
        const uint32_t chunkSize = avio_rb32(pb);
        avio_rb16(pb);
        const uint32_t count = avio_rb32(pb);
        const int number = avio_rb16(pb);
        const uint32_t next = avio_rb32(pb);
        if (avio_feof(pb) || chunkSize < 20 || count > (chunkSize - 20) / 14) return chunk == 0 ? AVERROR_INVALIDDATA : added;
        AVStream* stream = nullptr;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->id == number) stream = format->streams[i];
        }
        for (uint32_t i = 0; i < count && !avio_feof(pb); ++i) {
            avio_rb16(pb);
            const uint32_t timestamp = avio_rb32(pb);
            const uint32_t position = avio_rb32(pb);
            avio_rb32(pb);
            if (avio_feof(pb)) break;
            if (stream && av_add_index_entry(stream, position, timestamp, 0, 0, AVINDEX_KEYFRAME) >= 0) ++added;
        }
        // A chain that points backwards or at itself would never end.
        offset = next > static_cast<uint32_t>(offset) ? static_cast<int64_t>(next) : 0;
    }
    return added;
}

}  // namespace ios_vexo_player

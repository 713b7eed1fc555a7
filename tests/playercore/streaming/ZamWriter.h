/*
 * WriteZam demuxes its input with libavformat, holds the wanted packets in memory and then appends
 * the whole output front to back through one ByteWriter: file header, one STRM chunk per stream, a
 * DAT chunk of packets and an INDX chunk of key frame positions. Offsets and sizes not yet known
 * are written as zeros and patched in place once the data behind them exists. The returned
 * ZamLayout carries the bytes together with the positions and counts noted on the way, so that a
 * test can compare them with what a reader reports. SaveBytes puts those bytes on disk.
 */
#pragma once
// Test-only writer of zam files: remuxes the first video stream (VP8 or H.264) and the first Vorbis
// stream of a file made by ffmpeg into a zam file of version 1 or 2, with switches that make the
// special cases the reader must handle.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace streaming_test {

// The defaults give a plain file. interleaveHeaders has an effect only when a Vorbis stream is
// written, since the header packets exist only then.
struct ZamWriteOptions {
    int version = 1;
    // A video packet between the first and the second Vorbis header packet.
    bool interleaveHeaders = false;
    // Before the data packet of this number (counted from 0), a packet of stream number 5.
    int strayPacketAt = -1;
    // An index entry of stream number 2.
    bool strayIndexEntry = false;
    // Bytes after the index chunk (they look like packets).
    size_t trailingBytes = 0;
};

// Offsets count from the start of bytes. The result stays empty, with all counts zero, when the
// input can't be opened or has no video stream.
struct ZamLayout {
    std::vector<uint8_t> bytes;
    size_t firstStrm = 0;     // offset of the first STRM chunk
    size_t dataChunk = 0;     // offset of the DAT chunk
    size_t indexChunk = 0;    // offset of the INDX chunk
    int videoPackets = 0;     // video packets in the packet area (header packets not counted)
    int audioPackets = 0;
    int indexEntries = 0;     // entries of stream 0
    // Times of the key video packets in file order, in units of the video stream's time base; one
    // for each entry counted in indexEntries.
    std::vector<int64_t> keyTimes;
};

class ByteWriter {
public:
    std::vector<uint8_t> out;
    void U8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    // Integers go out with the high byte first: U16(0x1234) appends 0x12, then 0x34. The wider
    // writers build on this order, and Patch64 has to match it.
    void U16(uint32_t v) { U8(v >> 8); U8(v); }
    void U32(uint32_t v) { U16(v >> 16); U16(v & 0xffff); }
    void U64(uint64_t v) { U32(static_cast<uint32_t>(v >> 32)); U32(static_cast<uint32_t>(v)); }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    void Zeros(size_t n) { out.insert(out.end(), n, 0); }
    // Overwrites eight bytes that must already exist at `at`, filling from the last byte backwards
    // so the result is big-endian like U64. The length doesn't change, so offsets noted earlier
    // stay valid.
    void Patch64(size_t at, uint64_t v) {
        for (int i = 7; i >= 0; --i, v >>= 8) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    // Chunk header with a size patched by EndChunk.
    size_t BeginChunk(const char* tag, uint8_t version) {
        // An offset rather than a pointer, because out may reallocate as the chunk body is
        // appended.
        const size_t start = out.size();
        Bytes(tag, 4);
        U64(0);
        U8(version);
        Zeros(3);
        return start;
    }
    // The size field follows the four tag bytes, and its value includes the 16-byte chunk header
    // itself. Call this before anything that belongs after the chunk is appended.
    void EndChunk(size_t start) { Patch64(start + 4, out.size() - start); }
};

// The three Vorbis headers of Xiph-laced extra data.
inline bool SplitXiph(const uint8_t* data, int size, std::vector<uint8_t>* headers) {
    // The first byte is the number of packets minus one, so three headers give 2. The size check
    // also turns away absent extra data before it is read.
    if (size < 3 || data[0] != 2) return false;
    int offset = 1;
    size_t lengths[2] = {0, 0};
    for (auto& length : lengths) {
        // Each length is a run of 255 bytes plus one final smaller byte. For example 2, 30, 255, 4
        // gives lengths 30 and 259, with the first header starting at offset 4.
        while (offset < size && data[offset] == 255) {
            length += 255;
            ++offset;
        }
        if (offset >= size) return false;
        length += data[offset++];
    }
    size_t position = static_cast<size_t>(offset);
    if (position + lengths[0] + lengths[1] > static_cast<size_t>(size)) return false;
    headers[0].assign(data + position, data + position + lengths[0]);
    position += lengths[0];
    headers[1].assign(data + position, data + position + lengths[1]);
    position += lengths[1];
    // The third length isn't stored; that header takes whatever remains.
    headers[2].assign(data + position, data + size);
    return true;
}

// Completes a four-character code to a 16-byte identifier in the stream chunks of the newer
// layout.
const uint8_t kZamMediaSuffix[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
const uint8_t kZamVorbis[16] = {0xac, 0x66, 0x05, 0x8a, 0xb3, 0x42, 0xd9, 0x4a, 0xac, 0xa3, 0x93, 0xb9, 0x06, 0xdd, 0xf9, 0x8a};

// Remuxes `input` into zam bytes; empty bytes when the input has no usable video stream.
inline ZamLayout WriteZam(const std::string& input, const ZamWriteOptions& options) {
    ZamLayout layout;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, input.c_str(), nullptr, nullptr) < 0) return layout;
    if (avformat_find_stream_info(in, nullptr) < 0) {
        avformat_close_input(&in);
        return layout;
    }
    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // From here on, audio == -1 means the file is written without an audio stream. It matches no
    // packet's stream index, so the read loop drops those packets too.
    if (audio >= 0 && in->streams[audio]->codecpar->codec_id != AV_CODEC_ID_VORBIS) audio = -1;
    if (video < 0) {
        avformat_close_input(&in);
        return layout;
    }
    const AVCodecParameters* vp = in->streams[video]->codecpar;
    const char* fourcc = vp->codec_id == AV_CODEC_ID_VP8 ? "VP80" : "H264";
    std::vector<uint8_t> vorbis[3];
    if (audio >= 0 && !SplitXiph(in->streams[audio]->codecpar->extradata, in->streams[audio]->codecpar->extradata_size, vorbis)) {
        audio = -1;
    }

    // Packets first, to know the durations.
    struct Packet {
        int number;
        bool key;
        int64_t pts;
        std::vector<uint8_t> data;
    };
    std::vector<Packet> packets;
    uint32_t videoDuration = 0;
    uint32_t audioDuration = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(in, packet) >= 0) {
        const int number = packet->stream_index == video ? 0 : packet->stream_index == audio ? 1 : -1;
        if (number >= 0) {
            // A packet without a presentation time uses its decoding time. Negative values, which
            // include the "no value" constant, become 0 below.
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            packets.push_back({number, (packet->flags & AV_PKT_FLAG_KEY) != 0, pts < 0 ? 0 : pts,
                               std::vector<uint8_t>(packet->data, packet->data + packet->size)});
            // The first nonzero packet duration stands for the whole stream, in that stream's time
            // base units.
            uint32_t& duration = number == 0 ? videoDuration : audioDuration;
            if (duration == 0 && packet->duration > 0) duration = static_cast<uint32_t>(packet->duration);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);

    ByteWriter w;
    // File header; offsets patched below.
    w.Bytes("ZAM ", 4);
    // The size of this file header, tag included: the fields up to the second U64 after
    // indexOffsetField add up to 86 bytes.
    w.U64(86);
    w.Zeros(4 + 12 + 8);
    // libavformat gives the duration in microseconds, so this is milliseconds; an unknown duration
    // is negative and becomes 0.
    w.U64(static_cast<uint64_t>(in->duration > 0 ? in->duration / 1000 : 0));
    w.U32(0);
    const size_t dataOffsetField = w.out.size();
    w.U64(0);
    const size_t entryCountField = w.out.size();
    w.U16(0);
    w.U64(0);
    w.U32(0);
    const size_t indexOffsetField = w.out.size();
    w.U64(0);
    w.U64(0);

    const uint8_t version = static_cast<uint8_t>(options.version);
    auto streamHead = [&](int number, int type, AVRational tb) {
        w.U16(static_cast<uint32_t>(number));
        w.U16(static_cast<uint32_t>(type));
        w.U32(0);
        w.U32(static_cast<uint32_t>(tb.num));
        w.U32(static_cast<uint32_t>(tb.den));
        w.U64(0);
    };
    // The first character sits in the lowest byte and U32 writes the highest first, so "VP80"
    // appears in the file as "08PV". The Bytes call with fourcc in the newer layout keeps the
    // reading order.
    const uint32_t code = static_cast<uint32_t>(fourcc[0]) | (static_cast<uint32_t>(fourcc[1]) << 8) |
                          (static_cast<uint32_t>(fourcc[2]) << 16) | (static_cast<uint32_t>(fourcc[3]) << 24);
    layout.firstStrm = w.out.size();
    size_t chunk = w.BeginChunk("STRM", version);
    streamHead(0, 1, in->streams[video]->time_base);
    if (version == 1) {
        w.U32(code);
    } else {
        w.U8(2);
        const uint8_t major[4] = {'v', 'i', 'd', 's'};
        w.Bytes(major, 4);
        w.Bytes(kZamMediaSuffix, 12);
        w.Bytes(fourcc, 4);
        w.Bytes(kZamMediaSuffix, 12);
        w.Zeros(32);
    }
    w.U32(static_cast<uint32_t>(vp->width));
    w.U32(static_cast<uint32_t>(vp->height));
    w.Zeros(12);
    if (version != 1) w.U32(0);
    w.U32(code);
    w.U32(0);
    w.U32(videoDuration);
    if (version != 1) {
        w.U32(0);
        w.U32(4);
        w.U32(0);
    }
    w.U32(static_cast<uint32_t>(vp->extradata_size));
    if (vp->extradata_size > 0) w.Bytes(vp->extradata, static_cast<size_t>(vp->extradata_size));
    w.EndChunk(chunk);

    if (audio >= 0) {
        const AVCodecParameters* ap = in->streams[audio]->codecpar;
        chunk = w.BeginChunk("STRM", version);
        streamHead(1, 2, in->streams[audio]->time_base);
        if (version == 1) {
            w.U32(0);
        } else {
            w.U8(7);
            const uint8_t major[4] = {'a', 'u', 'd', 's'};
            w.Bytes(major, 4);
            w.Bytes(kZamMediaSuffix, 12);
            w.Bytes(kZamVorbis, 16);
            w.Zeros(32);
            w.U16(0);
        }
        w.U32(static_cast<uint32_t>(ap->sample_rate));
        w.U16(static_cast<uint32_t>(ap->ch_layout.nb_channels));
        w.U16(0);
        w.U32(audioDuration);
        w.U32(0);
        w.EndChunk(chunk);
    }

    layout.dataChunk = w.out.size();
    // The header points at the start of the DAT chunk, not at its first packet, which comes 24
    // bytes later: 16 of chunk header and the 8 written next.
    w.Patch64(dataOffsetField, layout.dataChunk);
    chunk = w.BeginChunk("DAT ", version);
    w.U64(0);
    struct Entry {
        int64_t ts;
        int number;
        size_t pos;
    };
    std::vector<Entry> entries;
    auto writePacket = [&](int number, bool key, int64_t pts, const std::vector<uint8_t>& data) {
        // The stored size includes the 16 bytes of packet header, so a reader can step from packet
        // to packet by adding it.
        w.U32(static_cast<uint32_t>(16 + data.size()));
        w.U16(static_cast<uint32_t>(number));
        w.U16(key ? 1 : 0);
        w.U64(static_cast<uint64_t>(pts));
        w.Bytes(data.data(), data.size());
    };
    size_t next = 0;
    if (audio >= 0) {
        writePacket(1, true, 0, vorbis[0]);
        if (options.interleaveHeaders && next < packets.size()) {
            // This video packet is lost to the header search.
            while (next < packets.size() && packets[next].number != 0) ++next;
            if (next < packets.size()) writePacket(0, packets[next].key, packets[next].pts, packets[next].data);
            // Moves past the video packet just written, so that the main loop's `i < next` test
            // covers it. With packets audio, video, audio, the search stops at 1 and next becomes
            // 2: the loop still writes audio packet 0 and skips only video packet 1.
            ++next;
        }
        writePacket(1, true, 0, vorbis[1]);
        writePacket(1, true, 0, vorbis[2]);
    }
    int written = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (options.interleaveHeaders && i < next && packets[i].number == 0) continue;
        if (written == options.strayPacketAt) writePacket(5, false, 0, std::vector<uint8_t>(8, 0));
        const Packet& p = packets[i];
        if (p.number == 0 && p.key) {
            // The position must be taken before writePacket, while the end of the output is still
            // where this packet's header will start.
            entries.push_back({p.pts, 0, w.out.size()});
            layout.keyTimes.push_back(p.pts);
        }
        writePacket(p.number, p.key, p.pts, p.data);
        (p.number == 0 ? layout.videoPackets : layout.audioPackets)++;
        // Counts only packets from the input, so the stray packet and the Vorbis headers don't
        // shift the numbering that strayPacketAt refers to.
        ++written;
    }
    w.EndChunk(chunk);

    layout.indexChunk = w.out.size();
    w.Patch64(indexOffsetField, layout.indexChunk);
    // Taken before the stray entry is added, which therefore counts in the file's own entry totals
    // but not here.
    layout.indexEntries = static_cast<int>(entries.size());
    if (options.strayIndexEntry) entries.push_back({0, 2, layout.dataChunk + 24});
    // High byte first, as U16 would write it: 300 entries become 0x01, 0x2c. The INDX chunk
    // repeats the count in 64 bits.
    w.out[entryCountField] = static_cast<uint8_t>(entries.size() >> 8);
    w.out[entryCountField + 1] = static_cast<uint8_t>(entries.size());
    chunk = w.BeginChunk("INDX", version);
    w.U64(entries.size());
    for (const Entry& e : entries) {
        w.U64(static_cast<uint64_t>(e.ts));
        w.U16(static_cast<uint32_t>(e.number));
        w.U16(0);
        w.U64(e.pos);
        w.U64(0);
    }
    w.EndChunk(chunk);
    // Trailing bytes shaped like a video packet header and payload.
    if (options.trailingBytes >= 16) writePacket(0, true, 0, std::vector<uint8_t>(options.trailingBytes - 16, 0));
    layout.bytes = std::move(w.out);
    // Must come after the last use of vp, which points into the streams that this call frees.
    avformat_close_input(&in);
    return layout;
}

inline bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    // If the file couldn't be opened, the write leaves the stream in its failed state and the
    // function returns false. An existing file is replaced.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace streaming_test

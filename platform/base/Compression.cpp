/*
 * Runs whole buffers through zlib's deflate and inflate, in one of three wrappings picked by the
 * window-bits argument. Both directions loop over the same steps: feedInput tops up the stream's
 * input, zlib runs once, and the bytes it produced are counted from the room left. Compression
 * grows its output vector in place, while decompression goes through a fixed buffer so the size
 * cap is checked before anything is kept. The zlib state is released on each way out once it has
 * been set up.
 */
#include "platform/base/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

// zlib reads the wrapping from this number's sign and size: negative means no header or checksum,
// 16 added means a gzip header and trailer.
int windowBits(Compression::Format format) {
    switch (format) {
        case Compression::Format::Raw:
            return -MAX_WBITS;
        case Compression::Format::Zlib:
            return MAX_WBITS;
        case Compression::Format::Gzip:
            return MAX_WBITS + 16;
    }
    return MAX_WBITS;
}

// zlib counts in 32-bit unsigned ints; larger buffers go through in pieces.
constexpr std::size_t kChunk = 1u << 30;

// Gives the stream the next piece of the input once it has used up the last one.
void feedInput(z_stream& stream, const Bytef*& in, std::size_t& inLeft) {
    // Input still waiting in the stream must be used up first, since next_in is overwritten below.
    if (stream.avail_in != 0 || inLeft == 0) return;
    std::size_t n = std::min(inLeft, kChunk);
    // zlib declares next_in without const by default but does not write through it, so the cast
    // leaves the caller's bytes unchanged.
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(n);
    in += n;
    inLeft -= n;
}

}  // namespace

Data Compression::compress(const void* bytes, std::size_t length, Format format, int level) {
    if (level < -1 || level > 9) level = Z_DEFAULT_COMPRESSION;
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits(format), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return Data();
    std::vector<std::uint8_t> out;
    // This is only a first guess, from at most one piece of input and capped at 1 GiB; the loop
    // doubles the buffer whenever it is full.
    out.resize(std::min<std::size_t>(deflateBound(&stream, static_cast<uLong>(std::min(length, kChunk))) + 64,
                                     kChunk));
    const auto* in = static_cast<const Bytef*>(bytes);
    std::size_t inLeft = length;
    std::size_t produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        feedInput(stream, in, inLeft);
        if (produced == out.size()) out.resize(out.size() * 2);
        std::size_t room = std::min(out.size() - produced, kChunk);
        // Set anew each round because a resize may have moved the buffer.
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        // feedInput has already run, so inLeft of 0 means the stream holds the last piece and may
        // be finished. Until then Z_NO_FLUSH keeps the stream open. An empty input goes straight
        // to Z_FINISH and still gives a valid stream.
        status = deflate(&stream, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += room - stream.avail_out;
        // Z_BUF_ERROR only says that this call could make no progress; the next round offers more
        // room.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            deflateEnd(&stream);
            return Data();
        }
    }
    deflateEnd(&stream);
    out.resize(produced);
    return Data(std::move(out));
}

std::optional<Data> Compression::decompress(const void* bytes, std::size_t length, Format format,
                                            std::size_t maxOutput, std::string* error) {
    auto fail = [&](const char* message) -> std::optional<Data> {
        if (error) *error = message;
        return std::nullopt;
    };
    z_stream stream{};
    if (inflateInit2(&stream, windowBits(format)) != Z_OK) return fail("cannot start decompression");

    std::vector<std::uint8_t> out;
    std::uint8_t buffer[64 * 1024];
    const auto* in = static_cast<const Bytef*>(bytes);
    std::size_t inLeft = length;
    bool ended = false;
    const char* problem = nullptr;

    while (!problem) {
        feedInput(stream, in, inLeft);
        if (ended) {
            // A stream has ended: only gzip may go on with another member.
            if (stream.avail_in == 0) break;
            if (format != Format::Gzip) {
                problem = "data after the end of the compressed stream";
                break;
            }
            // The reset keeps next_in and avail_in, so the next member is read from the byte after
            // the previous one, and its output is appended to the same vector.
            if (inflateReset(&stream) != Z_OK) {
                problem = "cannot restart decompression";
                break;
            }
            ended = false;
        }
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        int status = inflate(&stream, Z_NO_FLUSH);
        std::size_t produced = sizeof buffer - stream.avail_out;
        // Checked before the insert, so out never holds more than maxOutput bytes; an output of
        // exactly maxOutput passes.
        if (out.size() + produced > maxOutput) {
            problem = "decompressed data exceeds the size limit";
            break;
        }
        out.insert(out.end(), buffer, buffer + produced);
        switch (status) {
            case Z_STREAM_END:
                ended = true;
                break;
            case Z_OK:
                break;
            case Z_BUF_ERROR:
                // No progress possible: the input ran out before the stream's end.
                if (stream.avail_in == 0 && inLeft == 0) problem = "compressed data is truncated";
                break;
            case Z_NEED_DICT:
                problem = "compressed data needs a preset dictionary";
                break;
            case Z_MEM_ERROR:
                problem = "out of memory while decompressing";
                break;
            default:
                problem = "compressed data is damaged";
                break;
        }
        // Z_OK with no output and no input left means that zlib took the last bytes and still
        // waits for more. If output was produced, another round is needed, as zlib may hold more
        // of it.
        if (!problem && !ended && status == Z_OK && stream.avail_in == 0 && inLeft == 0 && produced == 0) {
            problem = "compressed data is truncated";
        }
    }
    inflateEnd(&stream);
    if (problem) return fail(problem);
    if (!ended) return fail("compressed data is truncated");
    return Data(std::move(out));
}

}  // namespace platform

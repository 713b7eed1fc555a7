// Feeds arbitrary bytes to the zam reader through an in-memory input and checks what must hold for any
// input: no crash, no read outside the buffer, an open that fails or streams that make sense, packets
// whose stream index names a stream, and seeks that either fail or leave the reader usable.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "playercore/libavformat/ZamDemuxer.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t position;
};

int Read(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<Input*>(opaque);
    const size_t left = input->size - input->position;
    const size_t n = left < static_cast<size_t>(size) ? left : static_cast<size_t>(size);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buffer, input->data + input->position, n);
    input->position += n;
    return static_cast<int>(n);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<Input*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(input->size);
    whence &= ~AVSEEK_FORCE;
    int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<int64_t>(input->position);
    if (whence == SEEK_END) target += static_cast<int64_t>(input->size);
    if (target < 0 || target > static_cast<int64_t>(input->size)) return AVERROR(EINVAL);
    input->position = static_cast<size_t>(target);
    return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    Input input{data, size, 0};
    auto* buffer = static_cast<uint8_t*>(av_malloc(4096));
    AVIOContext* io = avio_alloc_context(buffer, 4096, 0, &input, &Read, nullptr, &Seek);
    AVFormatContext* format = avformat_alloc_context();
    check(io && format);
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&format, "", ios_vexo_player::ZamInputFormat(), nullptr) == 0) {
        check(format->nb_streams > 0 && format->nb_streams <= 2);
        AVPacket* packet = av_packet_alloc();
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 200 && av_read_frame(format, packet) >= 0; ++i) {
                check(packet->stream_index >= 0 && static_cast<unsigned>(packet->stream_index) < format->nb_streams);
                av_packet_unref(packet);
            }
            if (round == 0) av_seek_frame(format, 0, 0, AVSEEK_FLAG_BACKWARD);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
    } else {
        check(format == nullptr);
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}

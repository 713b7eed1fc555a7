/*
 * Turns a sound file into one block of 16-bit stereo samples using FFmpeg. Packets of the best
 * audio stream go to the decoder, each decoded frame goes through the resampler, and the result is
 * appended to the output. At the end of the file the decoder is flushed first and the resampler
 * second, since both may still hold sound. Any failure drops what was gathered and gives only a
 * reason.
 */
#include "platform/media/DecodedAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace platform {

namespace {
// FFmpeg's free functions take the address of the pointer, so these deleters pass the address of
// their own parameter. With them, each early return below releases what was opened so far.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
}  // namespace

std::optional<DecodedAudio> DecodedAudio::decodeFile(const std::string& url, std::string* error, double maxSeconds) {
    auto fail = [&](const std::string& why) -> std::optional<DecodedAudio> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open \"" + url + "\"");
    // Ownership starts only after a successful open, because avformat_open_input frees the context
    // itself when it fails.
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return fail("cannot read \"" + url + "\"");
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return fail("no audio in \"" + url + "\"");
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail("cannot decode \"" + url + "\"");
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inLayout;
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &decoder->ch_layout);
    SwrContext* swrRaw = nullptr;
    int set = swr_alloc_set_opts2(&swrRaw, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &inLayout,
                                  decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    // Read before the uninit on the next line, which resets the layout and its channel count.
    const bool mono = inLayout.nb_channels == 1;
    av_channel_layout_uninit(&inLayout);
    std::unique_ptr<SwrContext, SwrFreer> swr(swrRaw);
    // A mono sound goes to both speakers at its full level, as a stereo sound plays each channel; the
    // resampler's own mix would put it 3 dB lower.
    static const double kMonoToBoth[] = {1.0, 1.0};
    // The matrix has to be set before swr_init to take effect. With one input channel the stride
    // is 1, so left takes the first factor and right the second.
    if (set >= 0 && mono) set = swr_set_matrix(swr.get(), kMonoToBoth, 1);
    if (set < 0 || swr_init(swr.get()) < 0) return fail("cannot convert the sound of \"" + url + "\"");

    DecodedAudio out;
    // Counted in single samples, not frames: the default 1800 seconds give 1800 * 44100 * 2 =
    // 158,760,000.
    std::size_t limit = static_cast<std::size_t>(maxSeconds * kSampleRate) * kChannels;
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::vector<std::int16_t> chunk;
    auto convert = [&](const AVFrame* f) -> bool {
        // An upper bound that includes sound still buffered in the resampler; swr_convert then
        // returns the frames really written. A null frame asks for the buffered rest alone.
        int room = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
        if (room <= 0) return true;
        chunk.resize(static_cast<std::size_t>(room) * kChannels);
        auto* dst = reinterpret_cast<std::uint8_t*>(chunk.data());
        int n = swr_convert(swr.get(), &dst, room, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                            f ? f->nb_samples : 0);
        if (n < 0) return false;
        // Only the n frames written are kept, each two samples long. The limit is checked after
        // appending, so a sound of exactly the limit passes and one sample more fails.
        out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n) * kChannels);
        return out.samples.size() <= limit;
    };
    // One packet can yield several frames or none, so frames are taken until the decoder has no
    // more to give.
    auto drain = [&]() -> bool {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            bool ok = convert(frame.get());
            av_frame_unref(frame.get());
            if (!ok) return false;
        }
        return true;
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        bool ours = packet->stream_index == stream;
        if (ours) avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (ours && !drain()) return fail("the sound of \"" + url + "\" is too long or cannot be converted");
    }
    // A null packet tells the decoder that the input has ended, which makes it release its delayed
    // frames. Only after those is the resampler emptied with a null frame, or its tail would land
    // ahead of them.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drain() || !convert(nullptr)) return fail("the sound of \"" + url + "\" is too long or cannot be converted");
    return out;
}

}  // namespace platform

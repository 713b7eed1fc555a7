/*
 * Decodes audio packets into interleaved 16-bit PCM on a thread of its own, between the demuxer's
 * packet pool and the audio renderer's PCM pool. OnReceive handles one packet, with CPcmConverter
 * running the codec and converting its frames. Each turn of the thread holds m_decodeGate, so
 * whoever takes the gate through LockDecoding keeps decoding halted until UnlockDecoding.
 */
#include "playercore/Core/FFmpegAudioDecoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include "playercore/Core/PacketPool.h"
#include "playercore/Core/StreamFacts.h"

namespace ios_vexo_player {
CPcmConverter::CPcmConverter() : m_frame(av_frame_alloc()) {}

CPcmConverter::~CPcmConverter() {
    av_frame_free(&m_frame);
    swr_free(&m_swr);
}

int CPcmConverter::Convert(const AVFrame* frame, int outChannels, uint8_t* out, int room) {
    // The mask is valid only for the native channel order; other orders count as 0 in the
    // comparison.
    const uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    // The converter is kept across frames and rebuilt only when the input format or the output
    // channel count changes. The sample rate is the same on both sides, so only sample format and
    // channels are converted.
    if (!m_swr || frame->format != m_inFormat || frame->sample_rate != m_inRate ||
        frame->ch_layout.nb_channels != m_inChannels || mask != m_inMask || outChannels != m_outChannels) {
        swr_free(&m_swr);
        AVChannelLayout in;
        // A frame without a stated layout gets the default one for its channel count, or mono if
        // it has no usable count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
            av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 1);
        } else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) {
            return 0;
        }
        AVChannelLayout target;
        av_channel_layout_default(&target, outChannels);
        const int made = swr_alloc_set_opts2(&m_swr, &target, AV_SAMPLE_FMT_S16, frame->sample_rate, &in,
                                             static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                             nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&target);
        if (made < 0 || swr_init(m_swr) < 0) {
            // Leaves m_swr null, so the next frame tries the set-up again.
            swr_free(&m_swr);
            return 0;
        }
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;
        m_inChannels = frame->ch_layout.nb_channels;
        m_inMask = mask;
        m_outChannels = outChannels;
    }
    // Two bytes per sample and channel: stereo takes 4, so a room of 4098 bytes holds 1024 sample
    // frames and the odd 2 bytes stay unused.
    const int frameBytes = 2 * outChannels;
    const int capacity = room / frameBytes;
    if (capacity <= 0) return 0;
    uint8_t* planes[1] = {out};
    const int converted = swr_convert(m_swr, planes, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
    if (converted < 0) return 0;
    if (swr_get_delay(m_swr, frame->sample_rate) > 0) {
        // What did not fit in the buffer is dropped, never carried into the next packet's sound.
        swr_init(m_swr);
    }
    return converted * frameBytes;
}

int CPcmConverter::Decode(AVCodecContext* context, AVPacket* packet, int outChannels, uint8_t* out, int room) {
    if (!context || !packet || !m_frame) return PLAYER_FAILED;
    if (avcodec_send_packet(context, packet) < 0) return PLAYER_FAILED;
    int produced = 0;
    // One packet can yield several frames. All are taken out even when the room is used up, since
    // frames left inside could make the decoder refuse the next packet; those without room are
    // dropped.
    while (avcodec_receive_frame(context, m_frame) >= 0) {
        if (room - produced > 0) produced += Convert(m_frame, outChannels, out + produced, room - produced);
        av_frame_unref(m_frame);
    }
    return produced;
}

CFFmpegAudioDecoder::CFFmpegAudioDecoder(const _GUID& id, IDependency* owner) : CFFmpegDecoderNode(id, owner) {
    SetName("vexo-adec");
}

CFFmpegAudioDecoder::~CFFmpegAudioDecoder() { StopDecoding(); }

int CFFmpegAudioDecoder::LockDecoding() {
    // Waiting consumes the gate's signal, so on return no decoding turn is running and the thread
    // blocks at its own wait.
    m_decodeGate.Wait();
    return 0;
}

int CFFmpegAudioDecoder::UnlockDecoding() {
    m_decodeGate.Set();
    return 0;
}

int CFFmpegAudioDecoder::ReconnectInput(int) {
    CMediaObject* demuxer = FindNeighbour(Upstream(), CLSID_FFmpegDemuxer);
    if (!demuxer) return PLAYER_FAILED;
    void* input = nullptr;
    demuxer->QueryInterface(Id(), &input);
    if (!input) return PLAYER_FAILED;
    // Replaced only after the demuxer has handed out a pool; on failure the previous one stays.
    m_inputPool = static_cast<ISamplePool*>(input);
    return 0;
}

int CFFmpegAudioDecoder::Load() {
    // The pools are connected before the thread that uses them starts; Close goes the other way
    // round.
    if (!ConnectPools(CLSID_AudioRenderer)) return PLAYER_FAILED;
    return StartDecoding();
}

int CFFmpegAudioDecoder::Close() {
    StopDecoding();
    DisconnectPools();
    m_facts = nullptr;
    return CMediaObject::Close();
}

void CFFmpegAudioDecoder::ThreadProc() {
    while (Running()) {
        m_decodeGate.Wait();
        // Stays at this value while a pool is missing, so the thread sleeps below instead of
        // spinning.
        int result = PLAYER_NOT_NOW;
        bool ended = false;
        if (m_inputPool && m_outputPool) {
            Notify(NOTIFY_PCM_EMPTY, m_outputPool->Count() == 0 ? 1 : 0, 0, nullptr);
            result = PullSample(m_inputPool);
            CMediaObject* demuxer = Demuxer();
            // Packets still waiting in the input pool hold the end back, and so does a flush in
            // progress.
            ended = demuxer && demuxer->IsEndOfStream() && m_inputPool->Count() == 0 && !IsFlushing();
        }
        // Reported inside the gate turn: a flush, which takes the gate, never overlaps it, so the end of the
        // position being left is never marked once the flush is over.
        if (ended) EndOfStream();
        m_decodeGate.Set();
        // Nothing to decode or no room for the sound: the packet is tried again after 20 ms.
        if (result == PLAYER_NOT_NOW) Sleep(20);
    }
}

int CFFmpegAudioDecoder::OnReceive(CMediaSample& sample) {
    m_facts = sample.streamFacts;
    AVPacket* packet = CPacketPool::PacketOf(sample);
    auto* context = static_cast<AVCodecContext*>(sample.codecContext);
    const auto* track = static_cast<const AudioTrackFacts*>(sample.streamFacts);
    if (!packet || !context || !track) return PLAYER_FAILED;
    // Sound more than the sync threshold before a seek target is not played.
    if (sample.preroll) {
        // The packet is released without ever reaching the decoder.
        av_packet_unref(packet);
        return 0;
    }
    CMediaSample pcm;
    // The output buffer is secured before decoding, because a packet already sent to the codec
    // could not be tried again. On this return the packet is left untouched for the next attempt.
    if (m_outputPool->GetFree(&pcm) != 0) return PLAYER_NOT_NOW;
    const int produced = m_converter.Decode(context, packet, track->channels, pcm.payload, pcm.bufferSize);
    av_packet_unref(packet);
    if (produced < 0) return PLAYER_FAILED;
    // The codec may take a packet without giving sound yet; the packet counts as done and nothing
    // is queued.
    if (produced == 0) return 0;
    pcm.cursor = pcm.payload;
    pcm.dataLength = produced;
    // The sound carries the time stamp of its packet, even when several frames were joined into
    // it.
    pcm.timeStamp = sample.timeStamp;
    pcm.syncStart = sample.syncStart;
    pcm.kind = SAMPLE_AUDIO;
    return m_outputPool->Put(pcm);
}

}  // namespace ios_vexo_player

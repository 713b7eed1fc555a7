/*
 * Runs a decode thread that turns packets from the input pool into pictures in the output pool. A
 * turn of ThreadProc calls Step, which first empties the codec of finished pictures, then pulls a
 * packet, and at the end of the input drains what the codec still holds. OnReceive sends a packet
 * to the codec, ReceivePictures matches the resulting pictures with the facts stored for their
 * packets, and Output times them and fills a frame. Codec state is guarded by m_lock, while sizes,
 * skip level and deblocking are atomics that other threads can set or read without it. The codec
 * context arrives with the samples and is borrowed, so it is cleared here but not freed.
 */
#include "playercore/Core/FFmpegVideoDecoder.h"

#include <cstdlib>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "playercore/Core/Frame.h"
#include "playercore/Core/MediaLibraryHooks.h"
#include "playercore/Core/PacketPool.h"
#include "playercore/Core/StreamFacts.h"

namespace ios_vexo_player {
namespace {

// AV_NOPTS_VALUE is the lowest 64-bit integer, so it has to be ruled out before a timestamp enters
// any arithmetic.
bool Known(int64_t ts) { return ts != AV_NOPTS_VALUE; }

// Codecs whose pictures carry no type but are all key pictures.
bool IntraOnlyUntyped(int codecId) {
    return codecId == AV_CODEC_ID_MSVIDEO1 || codecId == AV_CODEC_ID_TSCC || codecId == AV_CODEC_ID_BMP ||
           codecId == AV_CODEC_ID_JPEG2000 || codecId == AV_CODEC_ID_BINKVIDEO;
}

// Pictures whose planes already have the renderer's 4:2:0 layout.
bool HasPlanarLayout(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

CFFmpegVideoDecoder::CFFmpegVideoDecoder(const _GUID& id, IDependency* owner)
    : CFFmpegDecoderNode(id, owner), m_lastInputTs(AV_NOPTS_VALUE), m_lastOutputTs(AV_NOPTS_VALUE) {
    SetName("vexo-vdec");
    m_picture = av_frame_alloc();
    // RealVideo 4 rows are deblocked until lateness of this decoder's media decides otherwise.
    SetRv40FilterFlag(1);
}

CFFmpegVideoDecoder::~CFFmpegVideoDecoder() {
    // The thread uses m_picture and m_scaler, so it has to stop before they are freed.
    StopDecoding();
    av_frame_free(&m_picture);
    sws_freeContext(m_scaler);
}

// Fails while the size is still -1, which lasts from construction or Close until PrepareFrame has
// seen a picture.
int CFFmpegVideoDecoder::GetWidth(int* out) {
    if (!out || m_width.load() < 0) return PLAYER_FAILED;
    *out = m_width.load();
    return 0;
}

int CFFmpegVideoDecoder::GetHeight(int* out) {
    if (!out || m_height.load() < 0) return PLAYER_FAILED;
    *out = m_height.load();
    return 0;
}

// Acts on the codec context directly and leaves m_skipLevel alone; ApplyDiscard writes skip_frame
// again from m_skipLevel before the next packet is sent. Levels not listed change nothing, and
// without a context the call succeeds with no effect.
int CFFmpegVideoDecoder::SetDiscardLevel(int level) {
    CAutoLock lock(&m_lock);
    if (!m_context) return 0;
    switch (level) {
        case 0:
            avcodec_flush_buffers(m_context);
            m_context->skip_frame = AVDISCARD_ALL;
            break;
        case 2: m_context->skip_frame = AVDISCARD_NONREF; break;
        case 3: m_context->skip_frame = AVDISCARD_DEFAULT; break;
        default: break;
    }
    return 0;
}

// Discards up to `count` queued packets and stops early when the pool runs empty. Later pictures
// may refer to dropped ones, so presenting waits for a key picture, even if nothing was dropped.
int CFFmpegVideoDecoder::DropPackets(int count) {
    CAutoLock lock(&m_lock);
    if (m_inputPool) {
        CMediaSample sample;
        for (int i = 0; i < count && m_inputPool->GetFilled(&sample) == 0; ++i) {
            // The payload is released before the slot goes back to the pool.
            if (AVPacket* packet = CPacketPool::PacketOf(sample)) av_packet_unref(packet);
            if (m_inputPool->Release(sample) != 0) break;
        }
    }
    m_waitingForKey = 1;
    return 0;
}

int CFFmpegVideoDecoder::SetHeavyStream(int flag) {
    m_heavyStream.store(flag);
    return 0;
}

int CFFmpegVideoDecoder::SetOpenGLVersion(int version) {
    if (version != 1 && version != 2) return PLAYER_FAILED;
    // Takes effect with the next picture: PrepareFrame notices that the frame's pixel format
    // differs and reallocates it.
    m_openGLVersion.store(version);
    return 0;
}

int CFFmpegVideoDecoder::IsWaitingForKeyFrame() {
    CAutoLock lock(&m_lock);
    return m_waitingForKey;
}

int CFFmpegVideoDecoder::ReportLateness(int64_t lateMs) {
    // Lateness means nothing while playback stands still, so it counts as zero, which also
    // restores full decoding.
    if (GetState() & (PLAYER_STATE_PAUSED | PLAYER_STATE_BUFFERING)) lateMs = 0;
    const int codec = m_codecId.load();
    const int64_t limit =
        (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_RV30 || codec == AV_CODEC_ID_RV40) ? 200 : 400;
    // 250 ms late gives level 2 for H.264, whose limit is 200, but level 3 for a codec with the
    // limit of 400.
    m_skipLevel.store(lateMs > limit ? 2 : 3);
    if (m_heavyStream.load()) {
        // Between 300 and 2000 ms the setting stays as it was, so deblocking does not flip back
        // and forth around a single threshold.
        if (lateMs > 2000) m_deblocking.store(0);
        if (lateMs < 300) m_deblocking.store(1);
    }
    return 0;
}

int CFFmpegVideoDecoder::Load() {
    {
        CAutoLock lock(&m_lock);
        if (!ConnectPools(CLSID_VideoRenderer)) return PLAYER_FAILED;
        // Stays null until the first packet brings its context; the null checks in Step and
        // ThreadProc rely on this.
        m_context = nullptr;
        m_waitingForKey = 1;
        m_draining = 0;
        m_drained = 0;
    }
    return StartDecoding();
}

int CFFmpegVideoDecoder::EndFlush() {
    {
        CAutoLock lock(&m_lock);
        if (m_context) {
            m_context->skip_frame = AVDISCARD_DEFAULT;
            m_context->skip_loop_filter = AVDISCARD_DEFAULT;
        }
        // Timestamps from before the flush must not take part in Output's comparison with the
        // previous picture.
        m_lastInputTs = AV_NOPTS_VALUE;
        m_lastOutputTs = AV_NOPTS_VALUE;
        m_waitingForKey = 1;
        m_draining = 0;
        m_drained = 0;
    }
    return CFFmpegDecoderNode::EndFlush();
}

int CFFmpegVideoDecoder::Close() {
    // Called before m_lock is taken, because the thread needs that lock to finish its turn.
    StopDecoding();
    {
        CAutoLock lock(&m_lock);
        DisconnectPools();
        m_context = nullptr;
        m_catchingUp = 0;
        m_lastInputTs = AV_NOPTS_VALUE;
        m_lastOutputTs = AV_NOPTS_VALUE;
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
        m_draining = 0;
        m_drained = 0;
    }
    // With the size unknown again, the first picture of the next media triggers a size
    // notification even if its dimensions are the same.
    m_width.store(-1);
    m_height.store(-1);
    m_deblocking.store(1);
    // The next media starts decoding in full: this one's lateness must not skip its first pictures.
    m_skipLevel.store(3);
    return CMediaObject::Close();
}

void CFFmpegVideoDecoder::ThreadProc() {
    while (Running()) {
        m_decodeGate.Wait();
        int result;
        bool ended = false;
        {
            CAutoLock lock(&m_lock);
            result = Step();
            CMediaObject* demuxer = Demuxer();
            // The end counts only when the demuxer has finished, the pool is empty and the codec
            // is drained. With no context no packet has reached a codec, so there is nothing to
            // drain.
            ended = demuxer && demuxer->IsEndOfStream() && m_inputPool && m_inputPool->Count() == 0 &&
                    (!m_context || m_drained) && !IsFlushing();
        }
        // Reported inside the gate turn: a flush, which takes the gate, never overlaps it, so the end of the
        // position being left is never marked once the flush is over.
        if (ended) EndOfStream();
        // The gate opens before the sleep, so a waiting flush need not sit through it.
        m_decodeGate.Set();
        if (result == PLAYER_NOT_NOW)
            Sleep(20);
        else if (result == PLAYER_FAILED)
            Sleep(50);
    }
}

int CFFmpegVideoDecoder::Step() {
    if (IsFlushing() || !m_inputPool || !m_outputPool) return PLAYER_NOT_NOW;
    // Pictures the codec still holds go out before the next packet goes in.
    if (m_context && ReceivePictures(nullptr) == PLAYER_NOT_NOW) return PLAYER_NOT_NOW;
    const int result = PullSample(m_inputPool);
    if (result != PLAYER_NOT_NOW || m_inputPool->Count() != 0) return result;
    // The input is empty: at its end, the codec gives up the pictures it delayed.
    CMediaObject* demuxer = Demuxer();
    if (!demuxer || !demuxer->IsEndOfStream() || !m_context || m_drained) return PLAYER_NOT_NOW;
    // The null packet that starts draining is sent once; later turns only collect pictures.
    if (!m_draining) {
        avcodec_send_packet(m_context, nullptr);
        m_draining = 1;
    }
    ReceivePictures(nullptr);
    // Returning 0 while pictures may remain makes the thread come back without sleeping.
    return m_drained ? PLAYER_NOT_NOW : 0;
}

void CFFmpegVideoDecoder::ApplyDiscard(AVCodecContext* context) {
    const int level = m_skipLevel.load();
    if (level == 2) context->skip_frame = AVDISCARD_NONREF;
    if (level == 3) context->skip_frame = AVDISCARD_DEFAULT;
    // AVDISCARD_ALL turns the loop filter off for all pictures, trading quality for speed.
    context->skip_loop_filter = m_deblocking.load() ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    SetRv40FilterFlag(m_deblocking.load() ? 1 : 0);
}

int CFFmpegVideoDecoder::OnReceive(CMediaSample& sample) {
    auto* context = static_cast<AVCodecContext*>(sample.codecContext);
    const auto* facts = static_cast<const VideoStreamFacts*>(sample.streamFacts);
    AVPacket* packet = CPacketPool::PacketOf(sample);
    if (!context || !facts || !packet) return PLAYER_FAILED;
    if (IsFlushing()) return PLAYER_NOT_NOW;
    CMediaSample free;
    // Checked before the packet is sent or unreferenced, so a full output pool leaves it intact
    // for another try.
    if (m_outputPool->GetFree(&free) != 0) return PLAYER_NOT_NOW;
    m_context = context;
    m_timeBase = facts->timeBase;
    m_codecId.store(context->codec_id);
    ApplyDiscard(context);

    PacketInfo info{sample.timeStamp, sample.syncStart, sample.preroll, sample.discontinuity, packet->duration,
                    packet->pts};
    // The slot number travels through the codec as reordered_opaque and finds the facts again
    // after reordering. Number 300 lands in entry 300 % 256 = 44, so a picture has to come out
    // before 256 further packets overwrite its entry.
    const int64_t slot = m_nextInfo++;
    m_infos[slot % kInfoSlots] = info;
    context->reordered_opaque = slot;
    const int sent = avcodec_send_packet(context, packet);
    av_packet_unref(packet);

    // Catching up to a seek target: non-reference pictures are skipped from the next packet on.
    if (static_cast<double>(sample.timeStamp - sample.syncStart) * m_timeBase < 0) {
        // With 0.001 seconds per tick, a timestamp of 900 against a sync start of 1000 gives -0.1
        // and lands here; at 1000 the result is 0 and level 3 returns.
        m_catchingUp = 1;
        m_skipLevel.store(2);
    } else if (m_catchingUp) {
        m_catchingUp = 0;
        m_skipLevel.store(3);
    }

    // Zero means that the codec gave no picture. PLAYER_NOT_NOW means that the output pool filled
    // up, and the next Step collects what is left, so no empty sample is sent for it.
    int received = 0;
    if (sent >= 0) received = ReceivePictures(&info);
    // A packet that gave no picture still goes out, so the renderer follows the position.
    if (sent < 0 || received == 0) Output(info, false);
    return 0;
}

int CFFmpegVideoDecoder::ReceivePictures(const PacketInfo*) {
    int got = 0;
    for (;;) {
        CMediaSample free;
        // A picture taken from the codec cannot be put back, so room for it is confirmed first.
        if (m_outputPool->GetFree(&free) != 0) return PLAYER_NOT_NOW;
        const int result = avcodec_receive_frame(m_context, m_picture);
        if (result == AVERROR_EOF) {
            m_drained = 1;
            return got;
        }
        // A codec that wants more input and a decoding error both end the loop with the count so
        // far.
        if (result < 0) return got;
        // zam VP8 streams carry their chroma planes the other way round.
        if (m_context->opaque && std::strcmp(static_cast<const char*>(m_context->opaque), "zam_vp8") == 0) {
            std::swap(m_picture->data[1], m_picture->data[2]);
            std::swap(m_picture->linesize[1], m_picture->linesize[2]);
        }
        const PacketInfo info = m_infos[static_cast<uint64_t>(m_picture->reordered_opaque) % kInfoSlots];
        Output(info, true);
        av_frame_unref(m_picture);
        ++got;
    }
}

int CFFmpegVideoDecoder::PrepareFrame(CFrame* frame) {
    const int width = m_picture->width;
    const int height = m_picture->height;
    const int format = m_openGLVersion.load() == 2 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB565LE;
    // Frames are reused across pictures and reallocated only when size or format changes or no
    // buffer exists yet.
    if (frame->width != width || frame->height != height || frame->pixelFormat != format || !frame->Picture()->data[0]) {
        if (frame->Realloc(width, height, format) != 0) return PLAYER_FAILED;
    }
    if (width != m_width.load() || height != m_height.load()) {
        m_width.store(width);
        m_height.store(height);
        Notify(NOTIFY_VIDEO_SIZE, static_cast<unsigned long>(width), static_cast<unsigned long>(height), nullptr);
    }
    return 0;
}

int CFFmpegVideoDecoder::Output(const PacketInfo& info, bool havePicture) {
    CMediaSample out;
    if (m_outputPool->GetFree(&out) != 0) return PLAYER_NOT_NOW;
    auto* frame = static_cast<CFrame*>(out.codecContext);
    if (!frame) return PLAYER_FAILED;
    int64_t ts = info.pts;
    frame->duration = static_cast<int32_t>(info.duration);
    // A sample without a picture keeps these values: it carries the position but nothing to show.
    frame->presentable = 0;
    frame->decodeMode = 0;
    if (havePicture) {
        if (PrepareFrame(frame) != 0) return PLAYER_FAILED;
        const int type = m_picture->pict_type;
        if (type == AV_PICTURE_TYPE_I || (type == AV_PICTURE_TYPE_NONE && IntraOnlyUntyped(m_codecId.load()))) {
            // Only a key picture ends the wait; until then pictures go out with presentable at 0.
            m_waitingForKey = 0;
        }
        frame->decodeMode = type;
        frame->presentable = !m_waitingForKey && !info.preroll;
        // Copying and conversion are skipped for pictures that will not be shown, such as those
        // before a seek target.
        if (frame->presentable) {
            AVFrame* target = frame->Picture();
            if (frame->pixelFormat == AV_PIX_FMT_YUV420P && HasPlanarLayout(m_picture->format)) {
                // YUVJ420P differs from YUV420P in value range, not in plane layout, so a plain
                // plane copy serves both.
                av_image_copy(target->data, target->linesize, const_cast<const uint8_t**>(m_picture->data),
                              m_picture->linesize, AV_PIX_FMT_YUV420P, frame->width, frame->height);
            } else {
                // Reuses the scaler while the parameters match and otherwise replaces it, so the
                // returned pointer must be stored.
                m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height,
                                                static_cast<AVPixelFormat>(m_picture->format), frame->width,
                                                frame->height, static_cast<AVPixelFormat>(frame->pixelFormat),
                                                SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
                if (!m_scaler) return PLAYER_FAILED;
                sws_scale(m_scaler, m_picture->data, m_picture->linesize, 0, frame->height, target->data,
                          target->linesize);
            }
        }
        const int64_t best = Known(m_picture->best_effort_timestamp) ? m_picture->best_effort_timestamp : info.pts;
        ts = best;
        // A timestamp that barely moves is replaced by an even step. With duration 40 the limit is
        // 8: an input of 1005 after 1000 becomes the last output plus 40, while 1040 is kept. A
        // duration of 0 never triggers this.
        if (Known(best) && Known(m_lastInputTs) && Known(m_lastOutputTs) &&
            static_cast<double>(std::llabs(best - m_lastInputTs)) < 0.2 * static_cast<double>(info.duration)) {
            ts = m_lastOutputTs + info.duration;
        }
        // Keeps the timestamp before correction, so the next comparison is between input values.
        m_lastInputTs = best;
    } else {
        m_lastInputTs = info.pts;
    }
    // The sample's own timestamp is the last resort when neither the codec nor the packet supplies
    // one.
    if (!Known(ts)) ts = info.timeStamp;
    m_lastOutputTs = ts;
    frame->Picture()->pts = ts;
    out.kind = SAMPLE_PICTURE;
    out.timeStamp = ts;
    out.syncStart = info.syncStart;
    out.preroll = info.preroll;
    out.discontinuity = info.discontinuity;
    return m_outputPool->Put(out);
}

}  // namespace ios_vexo_player

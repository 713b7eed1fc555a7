/*
 * Opens a media source, picks its streams and runs a thread that reads packets into one pool for
 * video and one for the current audio track. The thread takes the read gate for one round at a
 * time, so a seek or track switch that holds the gate has the input to itself. Sync start and
 * first time stamp are kept in ticks of the master stream, which is video when there is any.
 * Getters read the facts under a lock, while queued packets point to copies made at the end of
 * Load.
 */
#include "playercore/Core/FFmpegDemuxer.h"

#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "playercore/Core/ByteStream.h"
#include "playercore/Core/IoAbort.h"
#include "playercore/Core/IoHooks.h"
#include "playercore/Core/MediaLibraryHooks.h"
#include "playercore/Core/MediaLibraryLog.h"
#include "playercore/libavformat/RealMediaIndex.h"
#include "playercore/libavformat/ZamDemuxer.h"

namespace ios_vexo_player {
namespace {

// NeedBuffering takes a stream as running low when its pool holds this many packets or fewer.
constexpr int kVideoBuffering = 30;
constexpr int kAudioBuffering = 45;
constexpr int kStarvedDrop = 324;

// Cuts a blocked media-library call short when the facade asked to abort (close or seek).
int DemuxerInterruptCheck(void*) { return IsIoAbort() ? 1 : 0; }

// A time base of 1/1000 gives 0.001; a zero denominator gives 0 instead of a division by zero.
double Seconds(AVRational r) { return r.den != 0 ? static_cast<double>(r.num) / r.den : 0.0; }

bool Known(int64_t ts) { return ts != AV_NOPTS_VALUE; }

}  // namespace

CFFmpegDemuxer::CFFmpegDemuxer(const _GUID& id, IDependency* owner)
    : CSource(id, owner),
      m_videoPool(owner),
      m_audioPool(owner),
      m_lastAudioTs(AV_NOPTS_VALUE),
      m_lastVideoTs(AV_NOPTS_VALUE),
      m_firstTs(AV_NOPTS_VALUE) {
    InstallMediaLibraryLog();
    av_set_io_hook(AV_IO_HOOK_SEEK, &DemuxerSeekHook, this);
    av_set_io_hook(AV_IO_HOOK_RESERVED, &DemuxerNullHook, this);
    av_set_io_hook(AV_IO_HOOK_INDEX_OFFSET, &DemuxerNullHook, this);
    SetName("vexo-demux");
    // This one packet serves all reads. Whoever reads into it has to move the data out or
    // unreference it before the next read, or the buffer is lost.
    m_packet = av_packet_alloc();
    ClearFacts();
}

CFFmpegDemuxer::~CFFmpegDemuxer() {
    // The thread reads through the objects that Reset frees, so it has to end first, and it can
    // only do so once it gets past the gate.
    m_readGate.Set();
    CThread::Stop();
    Reset();
    av_packet_free(&m_packet);
}

// With m_track null the audio getters fail until Load has chosen a track again.
void CFFmpegDemuxer::ClearFacts() {
    CAutoLock lock(&m_factsLock);
    m_video = VideoStreamFacts();
    for (auto& track : m_tracks) track = AudioTrackFacts();
    m_currentTrack = 0;
    m_trackCount = 0;
    m_track = nullptr;
}

void CFFmpegDemuxer::Reset() {
    // The wait hook holds the byte stream that is about to go.
    av_set_io_hook(AV_IO_HOOK_WAIT_DATA, nullptr, nullptr);
    m_indexOffset = 0;
    m_indexDeferred = false;
    // The layers go from the top down: codecs, container, I/O context, byte stream. The container
    // was opened with custom I/O, so closing it leaves m_io to be freed here, and m_io in turn
    // reads from m_stream.
    avcodec_free_context(&m_videoContext);
    for (auto& context : m_audioContexts) avcodec_free_context(&context);
    avcodec_free_context(&m_subtitleContext);
    avformat_close_input(&m_format);
    FreeIoContext(&m_io);
    m_stream.reset();
    m_videoCodec = nullptr;
    m_subtitleCodec = nullptr;
    for (auto& codec : m_audioCodecs) codec = nullptr;
    for (auto& index : m_audioStreams) index = -1;
    m_subtitleStream = -1;
    m_videoStream = -1;
    m_audioStream = -1;
    m_audioPresent.store(0);
    m_videoPresent.store(0);
    // Queued samples carry pointers to the codec contexts freed above, so none may be left for the
    // next load.
    m_videoPool.Drain();
    m_audioPool.Drain();
}

// Nothing is opened yet; Load does that with the values kept here. The wait hook is removed at
// once for a local source, while for a remote one Load sets it when the byte stream it needs
// exists.
int CFFmpegDemuxer::SetSource(const char* url, double startSeconds, int remote) {
    if (!url || !*url) return PLAYER_FAILED;
    CAutoLock lock(&m_factsLock);
    m_url = url;
    m_startPosition.store(startSeconds);
    m_remote.store(remote ? 1 : 0);
    SetIndexDeferFlag(remote);
    if (!remote) av_set_io_hook(AV_IO_HOOK_WAIT_DATA, nullptr, nullptr);
    return 0;
}

// Parameter 0 switches the notice about starved audio on or off; other ids are accepted and
// ignored.
int CFFmpegDemuxer::SetParameter(int id, int value) {
    if (id == 0) m_audioStarved.store(value);
    return 0;
}

int CFFmpegDemuxer::SetStartPosition(double seconds) {
    m_startPosition.store(seconds);
    return 0;
}

// The listener gets the specific code, the caller the one general failure. What was opened so far
// stays until the next Reset, which runs at the start of a new load or in the destructor.
int CFFmpegDemuxer::FailLoad(int code) {
    Notify(NOTIFY_ERROR, static_cast<unsigned long>(static_cast<long>(code)), 0, nullptr);
    return PLAYER_FAILED;
}

int CFFmpegDemuxer::Load() {
    // An abort left over from an earlier close or seek would cut the first reads of the new source
    // through the interrupt callback.
    ClearIoAbort();
    Reset();
    ClearFacts();
    std::string url;
    {
        // The lock covers the copy alone, so a slow open does not block the getters.
        CAutoLock lock(&m_factsLock);
        url = m_url;
    }
    const AVIOInterruptCB interrupt{&DemuxerInterruptCheck, this};
    m_stream = OpenByteStream(url, &interrupt);
    if (!m_stream) return FailLoad(DEMUX_ERROR_OPEN);
    // A read of a remote source that runs dry asks whether to wait for the rest.
    if (m_remote.load()) av_set_io_hook(AV_IO_HOOK_WAIT_DATA, &DemuxerWaitDataHook, m_stream.get());
    m_io = CreateIoContext(m_stream.get(), m_remote.load() != 0);
    m_format = avformat_alloc_context();
    if (!m_io || !m_format) return FailLoad(DEMUX_ERROR_OPEN);
    m_format->pb = m_io;
    // Tells the library that the I/O context belongs to this class and must not be closed along
    // with the input.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->interrupt_callback = interrupt;
    // The first bytes choose the program's own readers: zam files, and remote RealMedia whose index is
    // read at the first seek instead of at open.
    const AVInputFormat* forced = nullptr;
    {
        uint8_t head[256];
        const int got = avio_read(m_io, head, sizeof(head));
        // The look at the head is undone, so that the library's own probing starts at byte 0. A
        // failed read counts as a head of size 0.
        avio_seek(m_io, 0, SEEK_SET);
        const size_t size = got > 0 ? static_cast<size_t>(got) : 0;
        if (IsZamData(head, size)) forced = ZamInputFormat();
        if (IsRealMediaData(head, size) && DemuxerIndexDeferCheck()) {
            m_indexOffset = RealMediaIndexOffset(head, size);
            // Without an offset above 0 there would be nothing to read later, so the index is then
            // not put off.
            if (m_indexOffset > 0) {
                m_indexDeferred = true;
                m_format->flags |= AVFMT_FLAG_IGNIDX;
                CallIoHook(AV_IO_HOOK_INDEX_OFFSET, m_indexOffset);
            }
        }
    }
    const int opened = avformat_open_input(&m_format, url.c_str(), forced, nullptr);
    if (opened < 0) {
        // The library frees the context on failure; data it cannot recognise is not media.
        return FailLoad(opened == AVERROR_INVALIDDATA ? DEMUX_ERROR_NOT_MEDIA : DEMUX_ERROR_OPEN);
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0) return FailLoad(DEMUX_ERROR_NOT_MEDIA);
    if (OpenStreams() != 0) return FailLoad(DEMUX_ERROR_NO_DECODER);

    {
        CAutoLock lock(&m_factsLock);
        // One track without a context or a stream turns audio off as a whole, although the
        // remaining tracks still get their facts.
        bool audio = m_trackCount > 0;
        for (int i = 0; i < m_trackCount; ++i) {
            AVCodecContext* context = m_audioContexts[i];
            const int streamIndex = m_audioStreams[i];
            if (!context || streamIndex < 0 || !m_format->streams[streamIndex]) {
                audio = false;
                continue;
            }
            AudioTrackFacts& track = m_tracks[i];
            const AVStream* stream = m_format->streams[streamIndex];
            track.sampleRate = context->sample_rate;
            track.codecId = context->codec_id;
            // Channel count and sample format describe the PCM the decoder puts out, not the coded
            // stream: a track with 6 channels is listed with the mixed-down count.
            track.channels = OutputChannelsFor(context->ch_layout.nb_channels);
            track.frameSize = context->frame_size;
            track.bitRate = static_cast<int32_t>(context->bit_rate);
            track.sampleFormat = kPcmSampleFormat;
            track.timeBaseNum = stream->time_base.num;
            track.timeBaseDen = stream->time_base.den;
            if (stream->time_base.den != 0) track.timeBase = Seconds(stream->time_base);
        }
        m_track = m_trackCount > 0 ? &m_tracks[m_currentTrack] : nullptr;
        m_audioPresent.store(audio ? 1 : 0);

        if (m_videoCodec && m_videoContext) {
            const AVStream* stream = m_format->streams[m_videoStream];
            m_video.width = m_videoContext->width;
            m_video.height = m_videoContext->height;
            m_video.codecId = m_videoContext->codec_id;
            m_video.bitRate = static_cast<int32_t>(m_videoContext->bit_rate);
            // The container's duration is in microseconds, the stream's in ticks of its own time
            // base. An unknown one is stored as 0, so it cannot enter later sums as a huge
            // negative number.
            m_video.duration = m_format->duration != AV_NOPTS_VALUE ? m_format->duration : 0;
            m_video.streamDuration = stream->duration != AV_NOPTS_VALUE ? stream->duration : 0;
            if (stream->r_frame_rate.den != 0) m_video.frameRate = av_q2d(stream->r_frame_rate);
            if (stream->time_base.num != 0) m_video.timeBase = Seconds(stream->time_base);
            m_videoPresent.store(1);
        } else if (audio && m_format->duration != AV_NOPTS_VALUE) {
            // Media without video: the container's own duration.
            m_video.duration = m_format->duration;
        }
    }
    // This may read the whole input, which is why remote sources are left out. It moves the read
    // position and uses m_packet, so it has to come before the reading thread is created and
    // before the seek to the start position.
    if (m_videoPresent.load() && !m_remote.load()) FixDuration();

    const bool audio = m_audioPresent.load() != 0;
    const bool video = m_videoPresent.load() != 0;
    if (audio && !video) {
        // Ten seconds in ticks of the master stream, about 10000 at a time base of 1/1000. The
        // video path compares the step between two packets with it; the audio path does not.
        m_discontinuitySpan = static_cast<int64_t>(10.0 / m_track->timeBase);
        Notify(NOTIFY_NO_VIDEO, 0, 0, nullptr);
    } else if (video && !audio) {
        m_discontinuitySpan = static_cast<int64_t>(10.0 / m_video.timeBase);
        Notify(NOTIFY_NO_AUDIO, 0, 0, nullptr);
    } else if (video && audio) {
        m_discontinuitySpan = static_cast<int64_t>(10.0 / m_video.timeBase);
        // Turns video ticks into audio ticks. With video at 1/90000 and audio at 1/48000 the ratio
        // is about 0.533, so video tick 90000 becomes audio tick 48000, one second in both.
        m_tickRatio = m_video.timeBase / m_track->timeBase;
    } else {
        return FailLoad(DEMUX_ERROR_NOT_MEDIA);
    }
    if (audio) Notify(NOTIFY_AUDIO_PRESENT, 0, 0, nullptr);
    if (video) Notify(NOTIFY_VIDEO_PRESENT, 0, 0, nullptr);

    // Starts as a yes, so a listener that does not answer lets the load go on.
    int allowed = 1;
    Notify(NOTIFY_PLATFORM_QUERY, 0, 0, &allowed);
    if (allowed == 0) return FailLoad(DEMUX_ERROR_REFUSED);

    // While the first time stamp is unknown, ComputeSyncStart returns the plain stamp of the first
    // index entry, or 0 without an index. That value then becomes the zero point of playback, so
    // the two steps must stay in this order and come before SeekTo, which measures from it.
    m_firstTs = AV_NOPTS_VALUE;
    ComputeSyncStart(0);
    m_lastVideoPos = -1;
    m_firstTs = m_syncStart;
    const double start = m_startPosition.load();
    double duration = 0;
    GetDuration(&duration);
    // The limit is the duration cut to whole seconds: for 90.7 seconds a start of 90 is sought and
    // one of 90.5 is not. An unknown duration counts as 0 and allows no seek here.
    if (start > 0 && start <= static_cast<double>(static_cast<int64_t>(duration))) SeekTo(start);

    {
        // The queued packets carry these copies: a decoder still at work after Close reads the facts it
        // was loaded with, never a block being cleared beside it.
        CAutoLock lock(&m_factsLock);
        m_sampleVideo = m_video;
        for (int i = 0; i < kMaxAudioTracks; ++i) m_sampleTracks[i] = m_tracks[i];
    }
    // What the thread works on is complete by now. Prepare starts it later.
    if (CThread::Create() != 0) return PLAYER_FAILED;
    m_readGate.Set();
    return CMediaObject::Load();
}

// Opens a decoder for each stream that has one. A stream that fails on the way is skipped, so it
// does not spoil the load. A later video or subtitle stream replaces the one before it, whose
// context is freed first, while audio tracks fill their slots from 0 without gaps up to
// kMaxAudioTracks.
int CFFmpegDemuxer::OpenStreams() {
    m_audioStream = -1;
    m_videoStream = -1;
    int tracks = 0;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        AVStream* stream = m_format->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        if (!parameters) continue;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) continue;
        const AVMediaType type = parameters->codec_type;
        if (type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) continue;
        if (type == AVMEDIA_TYPE_AUDIO && tracks >= kMaxAudioTracks) continue;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) continue;
        if (avcodec_parameters_to_context(context, parameters) < 0) {
            avcodec_free_context(&context);
            continue;
        }
        // The decoder reads packet time stamps in this unit, and it has to be known before the
        // codec is opened.
        context->pkt_timebase = stream->time_base;
        if (avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            continue;
        }
        if (type == AVMEDIA_TYPE_SUBTITLE) {
            avcodec_free_context(&m_subtitleContext);
            m_subtitleCodec = codec;
            m_subtitleStream = static_cast<int>(i);
            m_subtitleContext = context;
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            m_audioCodecs[tracks] = codec;
            m_audioStreams[tracks] = static_cast<int>(i);
            m_audioContexts[tracks] = context;
            ++tracks;
        } else {
            avcodec_free_context(&m_videoContext);
            m_videoCodec = codec;
            m_videoStream = static_cast<int>(i);
            m_videoContext = context;
            // Deblocking stays off until the video decoder decides.
            m_videoContext->skip_loop_filter = AVDISCARD_ALL;
            // The decoders recognise zam streams by their marker (zam VP8 pictures need their chroma swapped).
            if (m_format->iformat == ZamInputFormat()) {
                const AVDictionaryEntry* marker = av_dict_get(stream->metadata, "zam_marker", nullptr, 0);
                // The library neither reads nor frees this field, so the pointer just travels with
                // the context to the video decoder.
                m_videoContext->opaque = const_cast<char*>(ZamMarker(marker ? marker->value : nullptr));
            }
        }
    }
    {
        CAutoLock lock(&m_factsLock);
        m_trackCount = tracks;
        // The last audio track is the default: with three tracks the current one is index 2.
        m_currentTrack = tracks >= 1 ? tracks - 1 : 0;
        m_audioStream = tracks >= 1 ? m_audioStreams[m_currentTrack] : -1;
    }
    // Subtitles alone are not enough to play; a video stream or an audio track has to be there.
    return (m_videoCodec || tracks > 0) ? 0 : PLAYER_FAILED;
}

void CFFmpegDemuxer::ThreadProc() {
    while (Running()) {
        m_readGate.Wait();
        unsigned sleepMs = 0;
        // The thread idles at the end instead of leaving, because a later seek can make the input
        // readable again.
        if (IsEndOfStream()) {
            sleepMs = 50;
        } else {
            const int audioQueued = m_audioPool.Count();
            const int videoQueued = m_videoPool.Count();
            // Which stream the next packet belongs to is known only after the read, so both pools
            // need a free place before it.
            if (audioQueued < CPacketPool::kCapacity && videoQueued < CPacketPool::kCapacity) {
                if (ReadPacket()) {
                    FillPacketPool();
                } else {
                    sleepMs = 50;
                }
            } else {
                sleepMs = 30;
                // Video has filled its pool while audio has nothing. By the rule above no packet
                // is read now, so the audio pool stays empty until some video is taken out. The
                // listener is told, provided SetParameter turned this on, and the loop looks again
                // after 5 ms instead of 30.
                if (audioQueued == 0 && videoQueued == CPacketPool::kCapacity && m_audioPresent.load() &&
                    m_audioStarved.load()) {
                    Notify(NOTIFY_AUDIO_STARVED, kStarvedDrop, 0, nullptr);
                    sleepMs = 5;
                }
            }
        }
        // The gate opens before the sleep, so a flush or a track switch need not wait for the
        // sleep to end.
        m_readGate.Set();
        if (sleepMs) Sleep(sleepMs);
    }
}

// Returns 1 with m_packet filled, else 0. The end of the input also marks the node as ended; an
// error other than those tested does not, so the caller may try again: the thread after 50 ms,
// RefillAudioFrom up to its own limit.
int CFFmpegDemuxer::ReadPacket() {
    if (!m_format) return 0;
    const int result = av_read_frame(m_format, m_packet);
    if (result == 0) return 1;
    if (result == AVERROR_EOF || result == -1) {
        EndOfStream();
    } else if (result == AVERROR(EIO)) {
        // A read cut by a seek or close on a network source is not the end of the media.
        if (!(m_remote.load() && IsIoAbort())) EndOfStream();
    }
    return 0;
}

int CFFmpegDemuxer::FillPacketPool() {
    const int index = m_packet->stream_index;
    if (index == m_videoStream && m_videoPresent.load()) {
        FillVideoPacketPool();
    } else if (index == m_audioStream && m_audioPresent.load()) {
        FillAudioPacketPool();
    }
    // A packet that went into a pool was moved out and is blank by now, which makes this a no-op.
    // It releases those of other streams and those for which a pool had no place.
    av_packet_unref(m_packet);
    return 1;
}

void CFFmpegDemuxer::FillVideoPacketPool() {
    // RefillAudioFrom recognises by this byte position where the video had got to when it reads
    // the same stretch again.
    m_lastVideoPos = m_packet->pos;
    int64_t ts = Known(m_packet->pts) ? m_packet->pts : m_packet->dts;
    CMediaSample sample;
    if (m_videoPool.GetFree(&sample) != 0) return;
    AVPacket* packet = CPacketPool::PacketOf(sample);
    av_packet_move_ref(packet, m_packet);
    // The packet keeps the stamp from the stream, even an unknown one. The estimate made next goes
    // into the sample only, so the codec is not given an invented stamp.
    packet->pts = ts;
    // Without a stamp the packet is placed one duration after the one before it: last stamp 3000
    // and duration 40 give 3040.
    if (!Known(ts)) ts = (Known(m_lastVideoTs) ? m_lastVideoTs : 0) + packet->duration;
    sample.kind = SAMPLE_PACKET;
    sample.discontinuity = 0;
    // A jump in either direction beyond the span starts a new timeline. The sync start moves to
    // the new stamp, and the audio packets that follow take it over from m_syncStart.
    if (Known(m_lastVideoTs) && std::llabs(ts - m_lastVideoTs) > m_discontinuitySpan) {
        sample.discontinuity = 1;
        m_syncStart = ts;
    }
    sample.timeStamp = ts;
    sample.syncStart = m_syncStart;
    sample.streamFacts = &m_sampleVideo;
    sample.codecContext = m_videoContext;
    sample.preroll = BeforeStart(ts, m_firstTs, m_video.timeBase);
    m_lastVideoTs = ts;
    m_videoPool.Put(sample);
}

void CFFmpegDemuxer::FillAudioPacketPool() {
    if (!m_track) return;
    AudioTrackFacts* track = &m_sampleTracks[m_currentTrack];
    // The duration below is divided by the time base, so a track without a usable one yields no
    // samples.
    if (track->timeBase <= 0) return;
    int64_t ts = Known(m_packet->pts) ? m_packet->pts : m_packet->dts;
    CMediaSample sample;
    if (m_audioPool.GetFree(&sample) != 0) return;
    AVPacket* packet = CPacketPool::PacketOf(sample);
    av_packet_move_ref(packet, m_packet);
    packet->pts = ts;
    int64_t duration = packet->duration;
    // Packets that carry no duration count as 23 ms, which is 1014 ticks at a time base of
    // 1/44100. Otherwise estimated stamps in a row would all be equal.
    if (duration == 0) duration = static_cast<int64_t>(0.023 / track->timeBase);
    if (!Known(ts)) ts = (Known(m_lastAudioTs) ? m_lastAudioTs : 0) + duration;
    int64_t syncStart = m_syncStart;
    int64_t first = m_firstTs;
    if (m_videoPresent.load()) {
        // Sync start and first time stamp are kept in video ticks.
        syncStart = static_cast<int64_t>(static_cast<double>(syncStart) * m_tickRatio);
        first = static_cast<int64_t>(static_cast<double>(first) * m_tickRatio);
    }
    sample.kind = SAMPLE_PACKET;
    sample.discontinuity = 0;
    sample.timeStamp = ts;
    sample.syncStart = syncStart;
    sample.streamFacts = track;
    sample.codecContext = m_audioContexts[m_currentTrack];
    sample.preroll = BeforeStart(ts, first, track->timeBase);
    m_lastAudioTs = ts;
    m_audioPool.Put(sample);
}

int CFFmpegDemuxer::MasterStream() const { return m_videoPresent.load() ? m_videoStream : m_audioStream; }

double CFFmpegDemuxer::MasterTimeBase() const {
    if (m_videoPresent.load()) return m_video.timeBase;
    return m_track ? m_track->timeBase : 0;
}

// A stream without index entries counts as beginning at 0.
int64_t CFFmpegDemuxer::FirstIndexTimeStamp(int streamIndex) const {
    if (!m_format || streamIndex < 0) return 0;
    AVStream* stream = m_format->streams[streamIndex];
    if (avformat_index_get_entries_count(stream) <= 0) return 0;
    const AVIndexEntry* entry = avformat_index_get_entry(stream, 0);
    return entry ? entry->timestamp : 0;
}

// The seconds count from the first index entry, not from tick 0. With that entry at 1500, a time
// base of 1/1000 and a request for 10 seconds, the target is 11.5 seconds or tick 11500. The
// reading thread must not be at work: Load calls this before creating it, EndFlush while holding
// the gate.
int CFFmpegDemuxer::SeekTo(double seconds) {
    const int master = MasterStream();
    if (!m_format || master < 0) return PLAYER_FAILED;
    AVStream* stream = m_format->streams[master];
    const double s = MasterTimeBase();
    const double base = static_cast<double>(FirstIndexTimeStamp(master));
    const auto micro = static_cast<int64_t>((base * s + seconds) * 1000000.0);
    const int64_t target = av_rescale_q(micro, AV_TIME_BASE_Q, stream->time_base);
    const int64_t before = LoadDeferredIndex();
    // A seek that fails after the index was read goes on reading where it stood, not at the index.
    if (avformat_seek_file(m_format, master, INT64_MIN, target, INT64_MAX, AVSEEK_FLAG_BACKWARD) < 0 && before >= 0) {
        avio_seek(m_format->pb, before, SEEK_SET);
    }
    if (m_audioPresent.load()) {
        for (int i = 0; i < m_trackCount; ++i) {
            // The decoders use these same contexts, so they have to be held still during a seek;
            // their BeginFlush does that.
            if (m_audioContexts[i]) avcodec_flush_buffers(m_audioContexts[i]);
        }
    }
    if (m_videoPresent.load() && m_videoContext) avcodec_flush_buffers(m_videoContext);
    // This takes the start from m_startPosition and not from the argument, so callers have to pass
    // that same value to SeekTo.
    ComputeSyncStart(target);
    // Reading goes on from the key frame: the packets up to the target follow it without a gap.
    const int64_t resume = m_keyFrameTs > 0 ? m_keyFrameTs : 0;
    if (m_videoPresent.load()) {
        m_lastAudioTs = static_cast<int64_t>(static_cast<double>(resume) * m_tickRatio);
    } else {
        m_lastAudioTs = resume;
    }
    // The next packet is compared with the key frame instead of the old position, so a seek over
    // an hour is not taken for a jump in the stream.
    m_lastVideoTs = resume;
    return 0;
}

// Returns the read position from before the index was read, or -1 when there was nothing to do. If
// reading the index fails, the flag stays set and the next seek tries again.
int64_t CFFmpegDemuxer::LoadDeferredIndex() {
    if (!m_indexDeferred || !m_format || !DemuxerIndexDeferCheck()) return -1;
    // The byte-stream layer announces the move to the index. The seek that follows moves on from there
    // to its target, so the client hears of the index and then of the target only.
    const int64_t back = avio_tell(m_format->pb);
    if (ReadRealMediaIndex(m_format, m_indexOffset) >= 0) m_indexDeferred = false;
    return back;
}

// Finds where decoding has to begin for the target and from which stamp on the result is
// presented. The first is kept in m_keyFrameTs, the second in m_syncStart; they differ when the
// target lies between two key frames.
void CFFmpegDemuxer::ComputeSyncStart(int64_t target) {
    const int master = MasterStream();
    const double s = MasterTimeBase();
    int64_t syncStart = 0;
    if (m_format && master >= 0) {
        AVStream* stream = m_format->streams[master];
        if (avformat_index_get_entries_count(stream) > 0) {
            // The key frame at or before the target is preferred, then an entry of another kind at
            // or before it, then the first entry of the index.
            int entry = av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
            if (entry < 0) entry = av_index_search_timestamp(stream, target, AVSEEK_FLAG_ANY);
            if (entry < 0) entry = 0;
            const AVIndexEntry* found = avformat_index_get_entry(stream, entry);
            syncStart = found ? found->timestamp : 0;
            // An entry after the target cannot start the target's picture: fall back to the first entry.
            if (syncStart > target) syncStart = FirstIndexTimeStamp(master);
        }
    }
    m_keyFrameTs = syncStart;
    if (Known(m_firstTs) && s > 0) {
        // Playback lands on the target: from the key frame before it the pictures are decoded, not shown,
        // and the sound dropped, up to the target (a seek never lands early, the time never runs back).
        const double start = m_startPosition.load();
        // With first stamp 0, a time base of 1/1000, start 12 and a key frame at 10000, the
        // distance is 2 seconds and the sync start becomes 12000. A distance of 0 or less leaves
        // it on the key frame.
        m_targetDistance = start - static_cast<double>(syncStart - m_firstTs) * s;
        if (m_targetDistance > 0) syncStart = m_firstTs + static_cast<int64_t>(start / s);
    }
    m_syncStart = syncStart;
}

// True for a packet that is decoded but not presented. With start 12, first stamp 0 and ticks of 1
// ms, stamp 11960 lies 0.04 seconds early and counts as before the start, while 12000 does not.
// The stamp, the first stamp and the tick length must belong to the same stream.
bool CFFmpegDemuxer::BeforeStart(int64_t ts, int64_t first, double secondsPerTick) const {
    // Half a millisecond covers the rounding of a time stamp that stands for the start itself.
    constexpr double kTolerance = 0.0005;
    return m_startPosition.load() - static_cast<double>(ts - first) * secondsPerTick > kTolerance;
}

int CFFmpegDemuxer::BeginFlush() {
    CMediaObject::BeginFlush();
    // The reading thread stays parked for the whole seek.
    // A node that was never loaded has no thread to hold (its gate was never opened).
    if (GetState() & PLAYER_STATE_LOADED) m_readGate.Wait();
    return 0;
}

// Runs with the gate still held from BeginFlush. Packets from the old position go first, then the
// abort flag, since it would cut the reads of the seek short. The gate opens when the new position
// is set, so the thread cannot queue anything from the old one.
int CFFmpegDemuxer::EndFlush() {
    m_videoPool.Drain();
    m_audioPool.Drain();
    ClearIoAbort();
    SeekTo(m_startPosition.load());
    m_readGate.Set();
    return CMediaObject::EndFlush();
}

int CFFmpegDemuxer::Prepare() {
    CThread::Start();
    if (m_remote.load()) Sleep(50);
    return CMediaObject::Prepare();
}

int CFFmpegDemuxer::Stop() {
    m_readGate.Set();
    CThread::Stop();
    return CMediaObject::Stop();
}

// Ends the thread and clears the facts, but leaves the input and the codec contexts open until the
// next load or the destructor, because decoders may still hold samples that point to them.
int CFFmpegDemuxer::Close() {
    m_readGate.Set();
    CThread::Stop();
    av_set_io_hook(AV_IO_HOOK_WAIT_DATA, nullptr, nullptr);
    // The getters answer nothing of the closed media from here on; the present flags go with the input at
    // the next load.
    ClearFacts();
    m_firstTs = AV_NOPTS_VALUE;
    m_lastAudioTs = AV_NOPTS_VALUE;
    m_lastVideoTs = AV_NOPTS_VALUE;
    m_audioStarved.store(0);
    return CMediaObject::Close();
}

// An unknown requester gets 0 as well, with a null pointer, so callers have to test the pointer.
// The cast to ISamplePool comes before the one to void, because the receiver casts back to exactly
// that type.
int CFFmpegDemuxer::QueryInterface(const _GUID& requester, void** out) {
    if (!out) return PLAYER_FAILED;
    *out = nullptr;
    if (requester == CLSID_FFmpegAudioDecoder) *out = static_cast<ISamplePool*>(&m_audioPool);
    if (requester == CLSID_FFmpegVideoDecoder) *out = static_cast<ISamplePool*>(&m_videoPool);
    return 0;
}

// One stream running low is enough to ask for more, unless the other is already well filled. With
// 40 audio packets, 149 of video still give 1 and 150 give 0. After the end of the input nothing
// more can come, so the answer is 0.
int CFFmpegDemuxer::NeedBuffering() {
    if (IsEndOfStream()) return 0;
    const int audioQueued = m_audioPool.Count();
    const int videoQueued = m_videoPool.Count();
    if ((m_audioPresent.load() && audioQueued <= kAudioBuffering) ||
        (m_videoPresent.load() && videoQueued <= kVideoBuffering)) {
        return (videoQueued < 150 && audioQueued < 210) ? 1 : 0;
    }
    return 0;
}

// The duration is stored in microseconds with the video facts, also for media that has no video.
int CFFmpegDemuxer::GetDuration(double* out) {
    if (!out) return PLAYER_FAILED;
    CAutoLock lock(&m_factsLock);
    *out = static_cast<double>(m_video.duration) / 1000000.0;
    return 0;
}

// The value is in ticks of the master stream, not in seconds.
int CFFmpegDemuxer::GetStartTime(double* out) {
    if (!out) return PLAYER_FAILED;
    *out = Known(m_firstTs) ? static_cast<double>(m_firstTs) : 0.0;
    return 0;
}

// Prefers the declared rates of video and current audio track unless size and duration contradict
// them by more than 200000 bit/s. A file of 12000000 bytes over 60 seconds gives 1600000: a
// declared sum of 1500000 is kept, one of 1000000 is replaced.
int CFFmpegDemuxer::GetBitrate(int* out) {
    if (!out) return PLAYER_FAILED;
    CAutoLock lock(&m_factsLock);
    const int64_t sum = static_cast<int64_t>(m_video.bitRate) + (m_track ? m_track->bitRate : 0);
    double duration = 0;
    // This takes the facts lock again on the same thread, so the lock has to allow nesting.
    GetDuration(&duration);
    const int64_t size = m_io ? avio_size(m_io) : -1;
    if (size > 0 && duration > 0) {
        const auto estimate = static_cast<int64_t>(static_cast<double>(size) / duration * 8.0);
        if (std::llabs(estimate - sum) > 200000) {
            *out = static_cast<int>(estimate);
            return 0;
        }
    }
    *out = static_cast<int>(sum);
    return 0;
}

int CFFmpegDemuxer::GetFormatName(char* out) {
    if (!out || !m_format || !m_format->iformat) return PLAYER_FAILED;
    std::strcpy(out, m_format->iformat->name);
    return 0;
}

// Expands to a getter's whole body. The present flag alone does not do for audio: Close clears
// m_track but leaves the flag until the next load, so the pointer is tested too, under the lock
// that guards it.
#define AUDIO_GETTER(out, expr)                           \
    if (!(out) || !m_audioPresent.load()) return PLAYER_FAILED; \
    CAutoLock lock(&m_factsLock);                         \
    if (!m_track) return PLAYER_FAILED;                   \
    *(out) = (expr);                                      \
    return 0

#define VIDEO_GETTER(out, expr)                           \
    if (!(out) || !m_videoPresent.load()) return PLAYER_FAILED; \
    CAutoLock lock(&m_factsLock);                         \
    *(out) = (expr);                                      \
    return 0

int CFFmpegDemuxer::GetAudioChannels(int* out) { AUDIO_GETTER(out, m_track->channels); }
int CFFmpegDemuxer::GetAudioTrackCount(int* out) { AUDIO_GETTER(out, m_trackCount); }
int CFFmpegDemuxer::GetAudioTimeBase(double* out) { AUDIO_GETTER(out, m_track->timeBase); }
int CFFmpegDemuxer::GetCurrentAudioTrack(int* out) { AUDIO_GETTER(out, m_currentTrack); }
int CFFmpegDemuxer::GetAudioSampleRate(double* out) { AUDIO_GETTER(out, static_cast<double>(m_track->sampleRate)); }
int CFFmpegDemuxer::GetAudioCodecId(int* out) { AUDIO_GETTER(out, m_track->codecId); }
int CFFmpegDemuxer::GetVideoTimeBase(double* out) { VIDEO_GETTER(out, m_video.timeBase); }
int CFFmpegDemuxer::GetVideoCodecId(int* out) { VIDEO_GETTER(out, m_video.codecId); }
// The rate is cut, not rounded: 29.97 gives 29.
int CFFmpegDemuxer::GetVideoFrameRate(int* out) { VIDEO_GETTER(out, static_cast<int>(m_video.frameRate)); }

#undef AUDIO_GETTER
#undef VIDEO_GETTER

int CFFmpegDemuxer::GetAudioSampleFormat(int* out) {
    if (!out) return PLAYER_FAILED;
    CAutoLock lock(&m_factsLock);
    *out = m_track ? m_track->sampleFormat : 0;
    return 0;
}

int CFFmpegDemuxer::GetVideoSize(int* width, int* height) {
    if (!width || !height || !m_videoPresent.load()) return PLAYER_FAILED;
    CAutoLock lock(&m_factsLock);
    *width = m_video.width;
    *height = m_video.height;
    return 0;
}

// Changes the track for the packets read from now on. Those of the old track stay queued until
// RefillAudioFrom drains the pool. Both codecs are flushed, so neither carries sound over from
// before the switch. Reading and decoding have to be locked by the caller, as neither gate is
// taken here.
int CFFmpegDemuxer::SelectAudioTrack(int index) {
    if (!m_audioPresent.load()) return PLAYER_FAILED;
    CAutoLock lock(&m_factsLock);
    if (index < 0 || index >= m_trackCount) return PLAYER_FAILED;
    if (m_audioContexts[m_currentTrack]) avcodec_flush_buffers(m_audioContexts[m_currentTrack]);
    m_currentTrack = index;
    m_track = &m_tracks[index];
    m_audioStream = m_audioStreams[index];
    if (m_audioContexts[index]) avcodec_flush_buffers(m_audioContexts[index]);
    return 0;
}

// Parks the reading thread between two packets until UnlockReading, so the two calls have to be
// paired.
int CFFmpegDemuxer::LockReading() {
    m_readGate.Wait();
    return 0;
}

int CFFmpegDemuxer::UnlockReading() {
    m_readGate.Set();
    return 0;
}

// Fills the audio pool for a newly chosen track without disturbing the queued video. The input
// goes back to the given audio stamp and is read again, video being thrown away, until the last
// video packet already delivered comes by. From there the thread goes on with packets that are new
// for both streams.
int CFFmpegDemuxer::RefillAudioFrom(int64_t timeStamp) {
    if (!m_format || !m_audioPresent.load() || m_audioStream < 0) return 0;
    AVStream* audio = m_format->streams[m_audioStream];
    // The audio stream's own index gives the position when it has one; otherwise the video stream,
    // if there is one, leads the seek.
    if (avformat_index_get_entries_count(audio) > 0) {
        avformat_seek_file(m_format, m_audioStream, INT64_MIN, timeStamp, INT64_MAX, AVSEEK_FLAG_BACKWARD);
    } else if (m_videoStream >= 0) {
        avformat_seek_file(m_format, m_videoStream, INT64_MIN, timeStamp - 1000, INT64_MAX, AVSEEK_FLAG_BACKWARD);
    } else {
        avformat_seek_file(m_format, m_audioStream, INT64_MIN, timeStamp, INT64_MAX, AVSEEK_FLAG_BACKWARD);
    }
    m_lastAudioTs = timeStamp;
    m_audioPool.Drain();
    // The input is read again from the new position, so an end reached before is not the end any more.
    ClearEndOfStream();
    int failures = 0;
    for (;;) {
        const int queued = m_audioPool.Count();
        if (!ReadPacket()) {
            // The end of the input or a cut read ends the refill with what it has.
            if (IsEndOfStream() || IsIoAbort() || ++failures > 100) break;
            continue;
        }
        failures = 0;
        const int index = m_packet->stream_index;
        if (index == m_videoStream) {
            const bool reached = m_packet->pos == m_lastVideoPos;
            av_packet_unref(m_packet);
            if (reached) break;
            continue;
        }
        if (index != m_audioStream) {
            av_packet_unref(m_packet);
            continue;
        }
        const int64_t ts = Known(m_packet->pts) ? m_packet->pts : m_packet->dts;
        // The seek lands at or before the wanted stamp, so audio from before it is dropped here.
        if (Known(ts) && ts < timeStamp) {
            av_packet_unref(m_packet);
            continue;
        }
        if (queued > CPacketPool::kCapacity - 1) {
            av_packet_unref(m_packet);
            break;
        }
        FillAudioPacketPool();
        av_packet_unref(m_packet);
    }
    return 0;
}

// Replaces the container's duration when the packets show one at least 8 seconds off. With 16 or
// more index entries the index is enough; with fewer the whole input is read and its video packets
// counted. Both ways leave smaller differences alone.
int CFFmpegDemuxer::FixDuration() {
    if (!m_format || !m_format->iformat || !m_videoContext || m_videoStream < 0) return PLAYER_FAILED;
    const std::string name = m_format->iformat->name;
    if (name == "flv" || name == "zam") return PLAYER_FAILED;
    AVStream* stream = m_format->streams[m_videoStream];
    // The Matroska reader loads its cues when a seek first needs them, so this has to come before
    // the entries are counted.
    if (name == "matroska,webm") av_seek_frame(m_format, m_videoStream, 0, AVSEEK_FLAG_ANY);
    const double container = static_cast<double>(m_video.duration) / 1000000.0;
    const int64_t size = m_io ? avio_size(m_io) : -1;
    const int entries = avformat_index_get_entries_count(stream);
    if (entries >= 16) {
        int first = -1;
        int last = -1;
        for (int i = 0; i < entries; ++i) {
            if (Known(avformat_index_get_entry(stream, i)->timestamp)) {
                if (first < 0) first = i;
                last = i;
            }
        }
        if (first < 0 || m_video.frameRate <= 0) return 0;
        const int64_t span = avformat_index_get_entry(stream, last)->timestamp -
                             avformat_index_get_entry(stream, first)->timestamp;
        // Entries without a stamp at either end count as one frame each. Of 100 entries with the
        // first known stamp at 2 and the last at 97, 2 + 2 frames are added, which is 0.16 seconds
        // at 25 frames per second.
        const double d = static_cast<double>(span) * m_video.timeBase +
                         static_cast<double>(first + (entries - 1 - last)) / m_video.frameRate;
        if (d > 0 && std::fabs(d - container) >= 8 && m_video.bitRate >= 1 && m_video.bitRate <= 9999999 && size > 0) {
            const double audioRate = m_audioContexts[0] ? static_cast<double>(m_audioContexts[0]->bit_rate) : 0;
            const double sum = m_video.bitRate + audioRate;
            // The new duration must also fit the file size within a fifth. At 800000 bit/s and 100
            // seconds 10000000 bytes are expected, so a file of 12000000 bytes confirms it and one
            // of 13000000 does not.
            if (std::fabs(sum / 8 * d - static_cast<double>(size)) < 0.2 * static_cast<double>(size)) {
                CAutoLock lock(&m_factsLock);
                m_video.duration = static_cast<int64_t>(d * 1000000.0);
            }
        }
        return 0;
    }
    // Few index entries: count the video packets of the whole input.
    const bool addIndex = name == "asf";
    int64_t count = 0;
    int64_t firstTs = AV_NOPTS_VALUE;
    int64_t lastTs = AV_NOPTS_VALUE;
    int64_t firstCount = 0;
    int64_t lastCount = 0;
    // Where reading resumes afterwards: the lowest byte position among the first packets read (streams
    // interleave, so the first packet returned need not start first).
    int64_t resumePos = -1;
    int read = 0;
    while (!avio_feof(m_format->pb) && !IsIoAbort()) {
        if (av_read_frame(m_format, m_packet) < 0) break;
        if (read++ < 64 && m_packet->pos >= 0 && (resumePos < 0 || m_packet->pos < resumePos)) {
            resumePos = m_packet->pos;
        }
        if (m_packet->stream_index == m_videoStream && m_packet->pos > 0) {
            ++count;
            const int64_t ts = Known(m_packet->pts) ? m_packet->pts : m_packet->dts;
            if (Known(ts)) {
                if (!Known(firstTs)) {
                    firstTs = ts;
                    firstCount = count;
                }
                lastTs = ts;
                lastCount = count;
            }
            if (addIndex && Known(ts)) {
                // The full read is used to give this format the index entries it lacks, so later
                // seeks can find key frames.
                av_add_index_entry(stream, m_packet->pos, ts, 0, 0,
                                   (m_packet->flags & AV_PKT_FLAG_KEY) ? AVINDEX_KEYFRAME : 0);
            }
        }
        av_packet_unref(m_packet);
    }
    if (Known(firstTs) && Known(lastTs) && firstCount < lastCount && lastTs > firstTs) {
        // Frames between the first and last stamped packet, divided by the time between them:
        // packets 1 and 251 with stamps 0 and 10000 at 1/1000 give 250 / 10 = 25. A difference of
        // less than 2 from the stated rate is ignored.
        const double rate = static_cast<double>(lastCount - firstCount) /
                            (static_cast<double>(lastTs - firstTs) * m_video.timeBase);
        if (rate > 0 && std::fabs(rate - m_video.frameRate) >= 2) m_video.frameRate = rate;
    }
    if (m_video.frameRate > 0) {
        // Uses the rate as corrected just above: 3000 packets at 25 per second make 120 seconds.
        const double d = static_cast<double>(count) / m_video.frameRate;
        if (d > 0 && std::fabs(d - container) >= 8) {
            CAutoLock lock(&m_factsLock);
            m_video.duration = static_cast<int64_t>(d * 1000000.0);
        }
    }
    // MPEG transport and program streams go back to their first packet by byte position: a seek by time
    // stamp lands after the first key picture when B-pictures precede it in time, and a decoder that
    // misses it (and the parameter sets it carries) shows nothing until the next one. Both formats
    // resynchronise at any byte; other containers keep the seek by time stamp.
    const bool byBytes = resumePos >= 0 && (name == "mpegts" || name == "mpeg");
    if (!byBytes || av_seek_frame(m_format, -1, resumePos, AVSEEK_FLAG_BYTE) < 0) {
        // An unknown first stamp is a large negative number, so it turns into 0 here.
        av_seek_frame(m_format, m_videoStream, firstTs > 0 ? firstTs : 0, AVSEEK_FLAG_ANY);
    }
    return 0;
}

}  // namespace ios_vexo_player

#pragma once
// The source node of the player graph: opens a local file or a URL through the byte-stream layer, opens
// the decoders of one video stream and up to eight audio tracks, and reads packets of the video stream
// and of the current audio track into two packet pools on its reading thread. It owns the stream facts,
// seeks, switches audio tracks and corrects the duration of local files.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "playercore/Core/Event.h"
#include "playercore/Core/MediaObject.h"
#include "playercore/Core/PacketPool.h"
#include "playercore/Core/PlayerInterfaces.h"
#include "playercore/Core/StreamFacts.h"
#include "playercore/Core/Thread.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVPacket;
struct AVIOContext;

namespace ios_vexo_player {

class IByteStream;

enum {
    DEMUX_ERROR_OPEN = -4,
    DEMUX_ERROR_NOT_MEDIA = -5,
    DEMUX_ERROR_NO_DECODER = -6,
    DEMUX_ERROR_REFUSED = -7,
};

class CFFmpegDemuxer : public CSource, public CThread, public IFFmpegDemuxer, public IBufferingProbe {
public:
    static constexpr int kMaxAudioTracks = 8;

    CFFmpegDemuxer(const _GUID& id, IDependency* owner);
    ~CFFmpegDemuxer() override;

    // IFFmpegDemuxer
    int SetSource(const char* url, double startSeconds, int remote) override;
    int SetParameter(int id, int value) override;
    int SetStartPosition(double seconds) override;
    int GetDuration(double* out) override;
    int GetStartTime(double* out) override;
    int GetBitrate(int* out) override;
    int GetFormatName(char* out) override;
    int GetAudioChannels(int* out) override;
    int GetAudioTrackCount(int* out) override;
    int GetAudioSampleFormat(int* out) override;
    int GetAudioTimeBase(double* out) override;
    int GetVideoTimeBase(double* out) override;
    int GetCurrentAudioTrack(int* out) override;
    int SelectAudioTrack(int index) override;
    int GetAudioSampleRate(double* out) override;
    int GetAudioCodecId(int* out) override;
    int GetVideoCodecId(int* out) override;
    int GetVideoFrameRate(int* out) override;
    int LockReading() override;
    int RefillAudioFrom(int64_t timeStamp) override;
    int UnlockReading() override;
    int GetVideoSize(int* width, int* height) override;

    // IBufferingProbe
    int IsActive() override { return 1; }
    int NeedBuffering() override;

    int IsRemote() const { return m_remote.load(); }

    // Graph node
    int Load() override;
    int Prepare() override;
    int Stop() override;
    int Close() override;
    int BeginFlush() override;
    int EndFlush() override;
    int QueryInterface(const _GUID& requester, void** out) override;

    // For tests: the sync start of the last seek (master ticks).
    int64_t SyncStart() const { return m_syncStart; }

protected:
    void ThreadProc() override;

private:
    void Reset();
    int OpenStreams();
    int FailLoad(int code);
    // 1 with a packet in m_packet; 0 without (end of stream or an error to retry).
    int ReadPacket();
    int FillPacketPool();
    void FillVideoPacketPool();
    void FillAudioPacketPool();
    int SeekTo(double seconds);
    void ComputeSyncStart(int64_t target);
    // Whether a sample at `ts` lies before the start position (decoded to reach it, not shown or heard).
    bool BeforeStart(int64_t ts, int64_t first, double secondsPerTick) const;
    // A remote RealMedia file's index, not read at open, is read before the first seek. The position
    // reading stood at before the input moved to the index, or -1 when the input did not move.
    int64_t LoadDeferredIndex();
    int FixDuration();
    int MasterStream() const;
    double MasterTimeBase() const;
    int64_t FirstIndexTimeStamp(int streamIndex) const;
    void ClearFacts();

    CPacketPool m_videoPool;
    CPacketPool m_audioPool;
    std::string m_url;
    std::atomic<int> m_remote{0};
    std::atomic<double> m_startPosition{0};
    double m_targetDistance = 0;
    double m_tickRatio = 1;
    int64_t m_lastAudioTs;
    int64_t m_lastVideoTs;
    int64_t m_discontinuitySpan = 0;
    int64_t m_lastVideoPos = -1;
    CEvent m_readGate;
    int64_t m_syncStart = 0;
    int64_t m_keyFrameTs = 0;  // the key frame the last seek reads from (master ticks)
    int64_t m_firstTs;

    // Facts read by other threads through the getters; written on the graph thread at load and close.
    CLock m_factsLock;
    VideoStreamFacts m_video;
    int m_currentTrack = 0;
    int m_trackCount = 0;
    AudioTrackFacts* m_track = nullptr;
    AudioTrackFacts m_tracks[kMaxAudioTracks];
    // The facts as loaded, handed to the decoders with every packet; kept until the next load.
    VideoStreamFacts m_sampleVideo;
    AudioTrackFacts m_sampleTracks[kMaxAudioTracks];

    std::unique_ptr<IByteStream> m_stream;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_videoContext = nullptr;
    AVCodecContext* m_audioContexts[kMaxAudioTracks] = {};
    AVCodecContext* m_subtitleContext = nullptr;
    const AVCodec* m_videoCodec = nullptr;
    const AVCodec* m_audioCodecs[kMaxAudioTracks] = {};
    const AVCodec* m_subtitleCodec = nullptr;
    int m_audioStreams[kMaxAudioTracks] = {};
    int m_subtitleStream = -1;
    int m_videoStream = -1;
    int m_audioStream = -1;
    std::atomic<int> m_audioPresent{0};
    std::atomic<int> m_videoPresent{0};
    std::atomic<int> m_audioStarved{0};
    AVPacket* m_packet = nullptr;
    int64_t m_indexOffset = 0;
    bool m_indexDeferred = false;
};

}  // namespace ios_vexo_player

#pragma once
// The graph node between the demuxer and the video renderer: its thread decodes packets of the demuxer's
// video pool into pictures of the renderer's frame pool, planar YUV 4:2:0 for OpenGL ES 2 or RGB565 for
// OpenGL ES 1, and decides how much decoding to skip (non-reference pictures while catching up to a seek
// target or when the renderer reports lateness, deblocking for heavy streams, everything until the next
// key picture after dropped packets).
#include <atomic>
#include <cstdint>

#include "playercore/Core/FFmpegDecoderNode.h"
#include "playercore/Core/Lock.h"
#include "playercore/Core/PlayerInterfaces.h"

struct AVFrame;
struct AVCodecContext;
struct SwsContext;

namespace ios_vexo_player {

class CFrame;

class CFFmpegVideoDecoder : public CFFmpegDecoderNode, public IFFmpegVideoDecoder, public IQualityControl {
public:
    CFFmpegVideoDecoder(const _GUID& id, IDependency* owner);
    ~CFFmpegVideoDecoder() override;

    // IFFmpegVideoDecoder
    int GetWidth(int* out) override;
    int GetHeight(int* out) override;
    int SetDiscardLevel(int level) override;
    int DropPackets(int count) override;
    int SetHeavyStream(int flag) override;
    int SetOpenGLVersion(int version) override;

    // IQualityControl
    int ReportLateness(int64_t lateMs) override;

    // Graph node
    int Load() override;
    int EndFlush() override;
    int Close() override;
    int OnReceive(CMediaSample& sample) override;

    // For tests.
    int SkipLevel() const { return m_skipLevel.load(); }
    int Deblocking() const { return m_deblocking.load(); }
    int IsWaitingForKeyFrame();
    void SetCodecIdForTest(int codecId) { m_codecId.store(codecId); }

protected:
    void ThreadProc() override;

private:
    // Packet facts carried through the codec's reordering to the picture they produced.
    struct PacketInfo {
        int64_t timeStamp;
        int64_t syncStart;
        int32_t preroll;
        int32_t discontinuity;
        int64_t duration;
        int64_t pts;
    };
    static constexpr int kInfoSlots = 256;

    // One decode step under the decoder lock: hands on a pending picture, else takes the next packet or,
    // at the end of the input, drains the codec.
    int Step();
    // Receives pictures the codec has ready and hands them on; -9 when a picture waits for a free frame.
    int ReceivePictures(const PacketInfo* noPicture);
    int Output(const PacketInfo& info, bool havePicture);
    int PrepareFrame(CFrame* frame);
    void ApplyDiscard(AVCodecContext* context);

    std::atomic<int> m_width{-1};
    std::atomic<int> m_height{-1};
    int m_waitingForKey = 1;
    int m_catchingUp = 0;
    std::atomic<int> m_heavyStream{0};
    std::atomic<int> m_deblocking{1};
    CLock m_lock;
    int64_t m_lastInputTs;
    int64_t m_lastOutputTs;
    AVFrame* m_picture = nullptr;
    SwsContext* m_scaler = nullptr;
    double m_timeBase = 0;
    AVCodecContext* m_context = nullptr;
    std::atomic<int> m_codecId{0};
    std::atomic<int> m_openGLVersion{2};
    std::atomic<int> m_skipLevel{3};
    PacketInfo m_infos[kInfoSlots] = {};
    int64_t m_nextInfo = 0;
    int m_draining = 0;
    int m_drained = 0;
};

}  // namespace ios_vexo_player

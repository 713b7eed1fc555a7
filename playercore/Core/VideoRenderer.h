#pragma once
// The video sink of the player graph: its thread takes decoded pictures from its frame pool, hands each
// presentable one to the client (NOTIFY_FRAME_READY, which the facade turns into the render event) and
// then waits until the picture's presentation time on the reference clock before taking the next. It
// reports each picture's lateness to the video decoder, keeps the play position and reports the end of
// the video.
#include <atomic>
#include <cstdint>

#include "playercore/Core/Event.h"
#include "playercore/Core/FramePool.h"
#include "playercore/Core/Lock.h"
#include "playercore/Core/MediaObject.h"
#include "playercore/Core/PlayerInterfaces.h"
#include "playercore/Core/Thread.h"

namespace ios_vexo_player {

class CVideoRenderer : public CSink, public CThread, public IVideoRenderer, public IRendererPacing {
public:
    CVideoRenderer(const _GUID& id, IDependency* owner);
    ~CVideoRenderer() override;

    // IVideoRenderer
    int SetTimeBase(double value) override;
    int SetSeekTarget(double seconds) override;
    int GetCurrentTime(double* seconds) override;
    int SetStartPts(double value) override;
    int Refresh(int flag) override;
    int Ignore(int, int, int*) override { return 0; }
    int SetQualityControl(IQualityControl* control) override;

    // IRendererPacing
    int SetFollowClock(int follow) override;

    virtual int DeliverFrame(CFrame* frame);

    // Graph node
    int Load() override;
    int Prepare() override;
    int Play() override;
    int BeginFlush() override;
    int EndFlush() override;
    int Stop() override;
    int Close() override;
    int EndOfStream() override;
    int QueryInterface(const _GUID& requester, void** out) override;
    int OnReceive(CMediaSample& sample) override;

    CFramePool& FramePool() { return m_pool; }
    int RefreshRequests() const { return m_refresh.load(); }

protected:
    void ThreadProc() override;

private:
    void ReleaseHeldStart();

    CEvent m_gate;
    CEvent m_wake;
    std::atomic<int> m_presenting{0};
    std::atomic<int> m_closing{0};
    // 1 while the clock's start is held for the first picture of a media.
    std::atomic<int> m_startHeld{0};
    // When a held start first saw playback asked for (steady milliseconds; 0 before).
    long long m_playAskedAt = 0;
    std::atomic<double> m_timeBase{0};
    std::atomic<int64_t> m_currentPts{0};
    std::atomic<int64_t> m_startPts{0};
    CFramePool m_pool;
    std::atomic<IQualityControl*> m_quality{nullptr};
    int m_seekPending = 0;
    CLock m_lock;
    std::atomic<int> m_followClock{1};
    std::atomic<int> m_refresh{0};
};

}  // namespace ios_vexo_player

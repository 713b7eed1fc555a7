#include "playercore/Core/VideoRenderer.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>

#include "playercore/Core/ReferenceClock.h"

namespace ios_vexo_player {
namespace {

// A held start that sees no picture this long after play was asked for lets the clock go (a video stream
// whose pictures cannot be shown must not keep the sound waiting).
constexpr long long kHeldStartLimitMs = 3000;

long long SteadyMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long long MicrosecondsOfDay() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_usec;
}

}  // namespace

CVideoRenderer::CVideoRenderer(const _GUID& id, IDependency* owner) : CSink(id, owner), m_pool(owner) {
    SetName("vexo-vrend");
}

CVideoRenderer::~CVideoRenderer() {
    m_closing.store(1);
    m_wake.Set();
    m_gate.Set();
    CThread::Stop();
    ReleaseHeldStart();
}

void CVideoRenderer::ReleaseHeldStart() {
    IReferenceClock* clock = Clock();
    if (m_startHeld.exchange(0) && clock) clock->ReleaseStart();
}

int CVideoRenderer::SetTimeBase(double value) {
    m_timeBase.store(value);
    return 0;
}

int CVideoRenderer::SetSeekTarget(double seconds) {
    CAutoLock lock(&m_lock);
    m_seekPending = 1;
    const double timeBase = m_timeBase.load();
    if (timeBase > 0) m_currentPts.store(static_cast<int64_t>(seconds / timeBase));
    return 0;
}

int CVideoRenderer::GetCurrentTime(double* seconds) {
    if (!seconds) return PLAYER_FAILED;
    *seconds = static_cast<double>(m_currentPts.load() - m_startPts.load()) * m_timeBase.load();
    return 0;
}

int CVideoRenderer::SetStartPts(double value) {
    m_startPts.store(static_cast<int64_t>(value));
    return 0;
}

int CVideoRenderer::Refresh(int) {
    m_refresh.fetch_add(1);
    return 0;
}

int CVideoRenderer::SetQualityControl(IQualityControl* control) {
    m_quality.store(control);
    return 0;
}

int CVideoRenderer::SetFollowClock(int follow) {
    m_followClock.store(follow ? 1 : 0);
    return 0;
}

int CVideoRenderer::DeliverFrame(CFrame* frame) {
    return Notify(NOTIFY_FRAME_READY, 0, 0, frame ? frame->Picture() : nullptr);
}

int CVideoRenderer::Load() {
    m_currentPts.store(0);
    m_presenting.store(0);
    m_closing.store(0);
    if (CThread::Create() != 0) return PLAYER_FAILED;
    m_gate.Set();
    return CSink::Load();
}

int CVideoRenderer::Prepare() {
    // A media with pictures: the clock starts with its first picture on the screen, not before, so that a
    // slow first decoding or drawing does not leave the sound running ahead of the pictures.
    IReferenceClock* clock = Clock();
    if (m_followClock.load() && m_timeBase.load() > 0 && clock && !clock->IsStarted()) {
        m_playAskedAt = 0;
        clock->HoldStart();
        m_startHeld.store(1);
    }
    CThread::Start();
    return CSink::Prepare();
}

int CVideoRenderer::Play() {
    m_wake.Set();
    return CSink::Play();
}

int CVideoRenderer::BeginFlush() {
    CSink::BeginFlush();
    m_wake.Set();
    ReleaseHeldStart();
    // Returns once the thread has finished its turn; it starts no other until EndFlush.
    // A node that was never loaded has no thread to hold (its gate was never opened).
    if (GetState() & PLAYER_STATE_LOADED) m_gate.Wait();
    m_pool.Reset();
    return 0;
}

int CVideoRenderer::EndFlush() {
    m_presenting.store(0);
    {
        CAutoLock lock(&m_lock);
        m_seekPending = 0;
    }
    m_gate.Set();
    return CSink::EndFlush();
}

int CVideoRenderer::Stop() {
    CSink::Stop();
    m_wake.Set();
    m_gate.Set();
    CThread::Stop();
    ReleaseHeldStart();
    return 0;
}

int CVideoRenderer::Close() {
    m_closing.store(1);
    m_wake.Set();
    m_gate.Set();
    CThread::Stop();
    ReleaseHeldStart();
    m_pool.ResetAll();
    {
        CAutoLock lock(&m_lock);
        m_seekPending = 0;
    }
    return CSink::Close();
}

int CVideoRenderer::EndOfStream() {
    if (MarkEndOfStream()) Notify(NOTIFY_VIDEO_END, 0, 0, nullptr);
    return 0;
}

int CVideoRenderer::QueryInterface(const _GUID& requester, void** out) {
    if (!out) return PLAYER_FAILED;
    *out = requester == CLSID_FFmpegVideoDecoder ? static_cast<ISamplePool*>(&m_pool) : nullptr;
    return 0;
}

void CVideoRenderer::ThreadProc() {
    while (Running()) {
        m_gate.Wait();
        const int result = PullSample(&m_pool);
        unsigned idle = 0;
        if (result == PLAYER_NOT_NOW) {
            idle = 20;
        } else {
            m_presenting.store(result == 0 ? 1 : 0);
        }
        m_gate.Set();
        // While paused no picture is taken, except that after a load or seek one is shown first.
        while ((GetState() & PLAYER_STATE_PAUSED) && Running() && m_presenting.load()) {
            Sleep(20);
        }
        // Decided inside a gate turn: a flush, which takes the gate, never overlaps it, so no end of the
        // position being left is reported once the flush has begun.
        m_gate.Wait();
        CMediaObject* decoder = Upstream().empty() ? nullptr : Upstream().front();
        if (decoder && decoder->IsEndOfStream() && m_pool.Count() == 0 && !IsFlushing()) EndOfStream();
        if (m_startHeld.load() && (GetState() & PLAYER_STATE_PLAYING)) {
            // Play was asked for but no picture has come to start the clock with.
            const long long now = SteadyMilliseconds();
            if (m_playAskedAt == 0) m_playAskedAt = now;
            if (IsEndOfStream() || now - m_playAskedAt > kHeldStartLimitMs) ReleaseHeldStart();
        }
        m_gate.Set();
        if (idle) Sleep(idle);
    }
}

int CVideoRenderer::OnReceive(CMediaSample& sample) {
    // A flush has begun: the picture belongs to the old position and is not shown.
    if (IsFlushing()) return PLAYER_NOT_NOW;
    auto* frame = static_cast<CFrame*>(sample.codecContext);
    IReferenceClock* clock = Clock();
    const bool follow = m_followClock.load() != 0;
    long long now = clock ? clock->GetTime() : 0;
    long long frameTime =
        static_cast<long long>(static_cast<double>(sample.timeStamp - sample.syncStart) * m_timeBase.load() * 1000.0);
    long long lag = (clock && clock->IsStarted()) ? now - frameTime : 0;
    if (sample.discontinuity) {
        if (clock) clock->Restart();
        now = frameTime = lag = 0;
    }
    const bool presentable = frame && frame->presentable;
    if (presentable) {
        // Delivered before play, a held start's first picture goes out again once play is asked for: a
        // screen that was not ready yet dropped it.
        bool deliveredPlaying = (GetState() & PLAYER_STATE_PLAYING) != 0;
        long long t0 = MicrosecondsOfDay();
        DeliverFrame(frame);
        long long t1 = MicrosecondsOfDay();
        for (;;) {
            const int state = GetState();
            if (m_startHeld.load() && (state & PLAYER_STATE_PLAYING) && !(state & PLAYER_STATE_BUFFERING)) {
                if (!deliveredPlaying) {
                    t0 = MicrosecondsOfDay();
                    DeliverFrame(frame);
                    t1 = MicrosecondsOfDay();
                    deliveredPlaying = true;
                }
                ReleaseHeldStart();
                now = frameTime = 0;
                continue;
            }
            if (!clock || !clock->IsStarted() || (state & PLAYER_STATE_BUFFERING)) {
                m_wake.Wait(5000);
                if (IsFlushing() || m_closing.load() || !Running()) break;
                now = frameTime = 0;
                continue;
            }
            if (!follow || frameTime <= now) break;
            const long long wait = (frameTime - now) * 1000 - (t1 - t0) - 1000;
            m_wake.Wait(std::max(0LL, wait));
            break;
        }
    }
    if (!presentable && sample.preroll) lag = 0;
    if (!follow) lag = 0;
    {
        CAutoLock lock(&m_lock);
        if (!m_seekPending) m_currentPts.store(std::max(sample.timeStamp, sample.syncStart));
    }
    if (IQualityControl* quality = m_quality.load()) quality->ReportLateness(lag);
    return presentable ? 0 : PLAYER_NOT_PRESENTABLE;
}

}  // namespace ios_vexo_player

#pragma once
// The buffering watcher of network media: polls the sources' buffering probes, starts buffering when
// none has enough data (the graph holds the clock), ends it when one has, and keeps the client informed
// with a wait event, a display progress once a second, download-speed questions and a resume event.
// The progress climbs through three shares drawn at random when buffering starts (one follows the bytes
// received) and is exactly 1.0 at the end.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "playercore/Core/DependencyObject.h"
#include "playercore/Core/Lock.h"
#include "playercore/Core/Thread.h"

namespace ios_vexo_player {

class IBufferingProbe;

class CBufferingManager : public CThread, public CDependencyObject {
public:
    // A source of non-negative pseudo-random numbers (the C library's rand by default).
    using RandomSource = std::function<int()>;
    // Microseconds of the time of day (gettimeofday by default).
    using TimeSource = std::function<long long()>;

    static constexpr int kByteTarget = 327680;
    static constexpr int kWatchPeriod = 200000;
    static constexpr int kProgressPeriod = 1000000;

    explicit CBufferingManager(IDependency* owner, RandomSource random = nullptr, TimeSource time = nullptr);
    ~CBufferingManager() override;

    // Clears the counters and the buffering state and fetches the client's registrations anew.
    void Reset();
    void AddProbe(IBufferingProbe* probe);
    void AddReceivedBytes(int count);
    // Ends a buffering in progress without completing it (one resume event, no progress); clears the counters.
    void Cancel();

    // One poll of the watcher; the microseconds to wait before the next one.
    int Poll();

    bool IsBuffering();
    double Progress() const { return m_progress; }

protected:
    void ThreadProc() override;

private:
    void StartBuffering();
    void EndBuffering();
    void ProgressTick();
    bool SomeProbeHasEnough();
    void Call(const CallbackData& registration, intptr_t data);
    int Random();

    RandomSource m_random;
    TimeSource m_time;
    std::atomic<int> m_receivedBytes{0};
    int m_byteTarget = kByteTarget;
    double m_progress = 0;
    double m_shareATarget = 0;
    double m_shareA = 0;
    double m_shareBTarget = 0;
    double m_shareB = 0;
    double m_shareCTarget = 0;
    double m_shareC = 0;
    std::vector<IBufferingProbe*> m_probes;
    long long m_lastTick = 0;
    int m_period = kWatchPeriod;
    int m_buffering = 0;
    CLock m_lock;
    CallbackData m_waitCallback;
    CallbackData m_progressCallback;
    CallbackData m_resumeCallback;
    CallbackData m_speedCallback;
};

}  // namespace ios_vexo_player

#pragma once
// The playback clock in milliseconds: stands while paused or held, continues where it stood, reads 0
// after a seek. CSystemRefClock reads a monotonic time source, which tests replace.
#include <functional>

#include "playercore/Core/DependencyObject.h"
#include "playercore/Core/Lock.h"

namespace ios_vexo_player {

class IReferenceClock {
public:
    virtual int IsStarted() = 0;
    virtual long long GetTime() = 0;
    virtual void Restart() = 0;
    // Keeps a clock that has not started yet from starting until ReleaseStart: a Run meanwhile is kept,
    // but the clock reads as not started and counts from the release on. The video renderer holds the
    // start while the first picture of a media goes on the screen, so that sound and pictures start
    // together however long that first drawing takes.
    virtual void HoldStart() = 0;
    virtual void ReleaseStart() = 0;
    virtual ~IReferenceClock() = default;
};

class IReferenceClockControl {
public:
    virtual void Run() = 0;
    virtual void Pause() = 0;
    virtual void Hold() = 0;
    virtual void Unhold() = 0;
    virtual void ClearHold() = 0;
    virtual void Rebase() = 0;
    virtual void Reset() = 0;

protected:
    virtual ~IReferenceClockControl() = default;
};

enum {
    CLOCK_STARTED = 0x01,
    CLOCK_RUNNING = 0x02,
    CLOCK_PAUSED = 0x04,
    CLOCK_HELD = 0x08,
    CLOCK_REBASED = 0x10,
    CLOCK_RESET = 0x20,
    CLOCK_START_HELD = 0x40,
};

class CReferenceClock : public IReferenceClock, public IReferenceClockControl, public CLock, public CDependencyObject {
public:
    CReferenceClock();
    ~CReferenceClock() override = default;

    int IsStarted() override;
    long long GetTime() override;
    void Restart() override;
    void HoldStart() override;
    void ReleaseStart() override;

    void Run() override;
    void Pause() override;
    void Hold() override;
    void Unhold() override;
    void ClearHold() override;
    void Rebase() override;
    void Reset() override;

    // The time source in milliseconds.
    virtual long long GetCurTime() = 0;

    int Flags();

private:
    void SetStart(long long t);

    int m_flags;
    long long m_start = 0;
    long long m_hold = 0;
};

class CSystemRefClock : public CReferenceClock {
public:
    // Milliseconds of a monotonic source; null means the system's monotonic clock.
    using TimeSource = std::function<long long()>;

    explicit CSystemRefClock(TimeSource source = nullptr);
    long long GetCurTime() override;

private:
    TimeSource m_source;
    double m_tickFactor;
};

}  // namespace ios_vexo_player

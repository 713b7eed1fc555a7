/*
 * Measures playback time in milliseconds as the current time minus m_start. While paused or held
 * the clock stands at m_hold minus m_start, and resuming moves m_start forward by the time it
 * stood. Pause and hold are separate flags, and the clock moves again only when both are gone.
 * Public methods lock the object around flags and times together.
 */
#include "playercore/Core/ReferenceClock.h"

#include <time.h>

#include <cstdint>

namespace ios_vexo_player {

CReferenceClock::CReferenceClock() : m_flags(CLOCK_RESET) {}

int CReferenceClock::Flags() {
    CAutoLock lock(this);
    return m_flags;
}

// The caller must hold the lock. A held start stays held.
void CReferenceClock::SetStart(long long t) {
    m_start = t;
    m_flags = (m_flags & ~CLOCK_RESET) | CLOCK_STARTED;
}

int CReferenceClock::IsStarted() {
    CAutoLock lock(this);
    return (m_flags & CLOCK_STARTED) && !(m_flags & CLOCK_START_HELD) ? 1 : 0;
}

long long CReferenceClock::GetTime() {
    CAutoLock lock(this);
    if (!(m_flags & CLOCK_STARTED) || (m_flags & CLOCK_START_HELD)) return 0;
    if (m_flags & (CLOCK_PAUSED | CLOCK_HELD)) return m_hold - m_start;
    return GetCurTime() - m_start;
}

void CReferenceClock::Restart() {
    CAutoLock lock(this);
    SetStart(GetCurTime());
}

// A clock already started is left alone.
void CReferenceClock::HoldStart() {
    CAutoLock lock(this);
    if (!(m_flags & CLOCK_STARTED)) m_flags |= CLOCK_START_HELD;
}

void CReferenceClock::ReleaseStart() {
    CAutoLock lock(this);
    if (!(m_flags & CLOCK_START_HELD)) return;
    m_flags &= ~CLOCK_START_HELD;
    if (!(m_flags & CLOCK_STARTED)) return;
    // Started meanwhile: playback time 0 lies at the release; a clock standing (paused, held) stands there.
    const long long now = GetCurTime();
    m_start = now;
    m_hold = now;
}

void CReferenceClock::Run() {
    CAutoLock lock(this);
    const long long now = GetCurTime();
    if (!(m_flags & CLOCK_STARTED)) {
        // A pause before the first run must not keep the clock standing: the first run starts it moving.
        SetStart(now);
        m_flags = (m_flags | CLOCK_STARTED | CLOCK_RUNNING) & ~(CLOCK_RESET | CLOCK_PAUSED);
        return;
    }
    if (!(m_flags & CLOCK_PAUSED)) return;
    if (!(m_flags & CLOCK_HELD)) {
        if (m_flags & CLOCK_REBASED) {
            SetStart(now);
            m_flags &= ~CLOCK_REBASED;
        } else {
            // Started at 1000 and paused at 4000, the clock shows 3000; run at 9000, m_start
            // becomes 6000 and it still shows 3000.
            SetStart(m_start + now - m_hold);
        }
    }
    // If still held, only the pause is lifted here and Unhold shifts m_start later.
    m_flags = (m_flags & ~CLOCK_PAUSED) | CLOCK_RUNNING;
}

void CReferenceClock::Pause() {
    CAutoLock lock(this);
    // A held clock already stands at m_hold; a newer time would count the held period as played.
    if (!(m_flags & CLOCK_HELD)) m_hold = GetCurTime();
    m_flags = (m_flags & ~CLOCK_RUNNING) | CLOCK_PAUSED;
}

void CReferenceClock::Hold() {
    CAutoLock lock(this);
    const long long now = GetCurTime();
    if (m_flags & CLOCK_STARTED) {
        if (!(m_flags & CLOCK_PAUSED)) m_hold = now;
        m_flags |= CLOCK_HELD;
        return;
    }
    // Holding an unstarted clock starts it standing at 0, as both times are equal.
    m_hold = now;
    SetStart(now);
    m_flags = (m_flags | CLOCK_STARTED | CLOCK_HELD) & ~CLOCK_RESET;
}

void CReferenceClock::Unhold() {
    CAutoLock lock(this);
    if (!(m_flags & CLOCK_HELD)) return;
    if (!(m_flags & CLOCK_PAUSED)) {
        const long long now = GetCurTime();
        if (m_flags & CLOCK_REBASED) {
            SetStart(now);
            m_flags &= ~CLOCK_REBASED;
        } else {
            SetStart(m_start + now - m_hold);
        }
    }
    m_flags &= ~CLOCK_HELD;
}

// Unlike Unhold, m_start is not moved, so on an unpaused clock the held time counts as played.
void CReferenceClock::ClearHold() {
    CAutoLock lock(this);
    m_flags &= ~CLOCK_HELD;
}

void CReferenceClock::Rebase() {
    CAutoLock lock(this);
    if (m_flags & (CLOCK_PAUSED | CLOCK_HELD)) {
        // A standing clock shows 0 at once; the flag makes the next resume begin from that moment.
        SetStart(m_hold);
        m_flags |= CLOCK_REBASED;
    } else {
        SetStart(GetCurTime());
    }
}

void CReferenceClock::Reset() {
    CAutoLock lock(this);
    m_flags = CLOCK_RESET;
    m_start = 0;
    m_hold = 0;
}

CSystemRefClock::CSystemRefClock(TimeSource source) : m_source(std::move(source)) {
    // The monotonic clock ticks in nanoseconds: one multiplication turns ticks into milliseconds.
    m_tickFactor = 1.0 / 1000000.0;
}

long long CSystemRefClock::GetCurTime() {
    // A supplied source already gives milliseconds, so the tick factor is not applied.
    if (m_source) return m_source();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ticks = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
    return static_cast<long long>(static_cast<double>(ticks) * m_tickFactor);
}

}  // namespace ios_vexo_player

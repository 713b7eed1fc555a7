/*
 * Polls the registered probes and turns their answers into buffering start, progress and end
 * reports for the owner and the client's callbacks. The thread loops over Poll, which also decides
 * how long to wait before the next round. Reset has to run before the callbacks can reach the
 * client, because it copies their registrations from the owner. m_lock guards the probe list and
 * the buffering flag, while the three shares are touched only from Poll.
 */
#include "playercore/Core/BufferingManager.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "playercore/Core/PlayerInterfaces.h"

namespace ios_vexo_player {
namespace {

long long TimeOfDay() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec;
}

}  // namespace

CBufferingManager::CBufferingManager(IDependency* owner, RandomSource random, TimeSource time)
    : CDependencyObject(owner), m_random(std::move(random)), m_time(std::move(time)) {
    // Each run draws its own share sizes.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (!m_random) m_random = [] { return std::rand(); };
    if (!m_time) m_time = &TimeOfDay;
    SetName("vexo-buffering");
}

// Stops the thread here, while the members that ThreadProc uses still exist.
CBufferingManager::~CBufferingManager() { CThread::Stop(); }

int CBufferingManager::Random() {
    const int r = m_random();
    // Maps -1 to 0 and INT_MIN to INT_MAX, so the negation cannot overflow and the remainders
    // taken from it are never negative.
    return r < 0 ? -(r + 1) : r;
}

void CBufferingManager::Reset() {
    CAutoLock lock(&m_lock);
    m_receivedBytes.store(0);
    m_byteTarget = kByteTarget;
    m_progress = 0;
    m_buffering = 0;
    if (IDependency* owner = Owner()) {
        m_waitCallback = owner->GetCallbackData(PLAYER_EVENT_WAIT_NETWORK_DATA);
        m_progressCallback = owner->GetCallbackData(PLAYER_EVENT_BUFFERING_PROGRESS);
        m_resumeCallback = owner->GetCallbackData(PLAYER_EVENT_RESUME_FROM_WAIT);
        m_speedCallback = owner->GetCallbackData(PLAYER_EVENT_DOWNLOAD_SPEED);
    }
}

void CBufferingManager::AddProbe(IBufferingProbe* probe) {
    CAutoLock lock(&m_lock);
    m_probes.push_back(probe);
}

void CBufferingManager::AddReceivedBytes(int count) { m_receivedBytes.fetch_add(count); }

bool CBufferingManager::IsBuffering() {
    CAutoLock lock(&m_lock);
    return m_buffering != 0;
}

void CBufferingManager::Call(const CallbackData& registration, intptr_t data) {
    if (registration.callback) registration.callback(registration.userData, data);
}

void CBufferingManager::Cancel() {
    CAutoLock lock(&m_lock);
    if (m_buffering) {
        // The third argument is 1 for a cancelled buffering and 0 for one that EndBuffering
        // completed.
        Notify(NOTIFY_BUFFERING, 0, 1, nullptr);
        Call(m_resumeCallback, m_resumeCallback.reserved);
        m_buffering = 0;
    }
    m_receivedBytes.store(0);
    m_progress = 0;
}

bool CBufferingManager::SomeProbeHasEnough() {
    std::vector<IBufferingProbe*> probes;
    {
        CAutoLock lock(&m_lock);
        // Copied so that the probes are questioned without holding m_lock. With no active probe
        // the answer is false, which makes Poll start buffering.
        probes = m_probes;
    }
    for (IBufferingProbe* probe : probes) {
        if (probe && probe->IsActive() && !probe->NeedBuffering()) return true;
    }
    return false;
}

void CBufferingManager::StartBuffering() {
    Notify(NOTIFY_BUFFERING, 1, 0, nullptr);
    {
        CAutoLock lock(&m_lock);
        m_buffering = 1;
    }
    m_progress = 0;
    // A gets 0.25 to 0.60, B 0.10 to 0.30, and C what is left of a total of 0.90 to 0.99. Draws of
    // 10, 5 and 4 give 0.35, 0.15 and 0.94 - 0.50 = 0.44. The total stays below 1, so only
    // EndBuffering reports 1.0.
    m_shareATarget = (Random() % 36 + 25) * 0.01;
    m_shareBTarget = (Random() % 21 + 10) * 0.01;
    m_shareCTarget = (Random() % 10 + 90) * 0.01 - m_shareATarget - m_shareBTarget;
    m_shareA = m_shareB = m_shareC = 0;
    Call(m_waitCallback, m_waitCallback.reserved);
    m_lastTick = m_time();
}

void CBufferingManager::ProgressTick() {
    const long long now = m_time();
    if (now - m_lastTick < 1000000) return;
    m_lastTick = now;
    int32_t speed = 0;
    // The client writes the speed through this pointer during the call. If it stays 0, the shares
    // stand still but the progress is reported again.
    Call(m_speedCallback, reinterpret_cast<intptr_t>(&speed));
    if (speed > 0) {
        if (m_shareA < m_shareATarget) {
            const int m = speed < 61 ? 3 : speed <= 180 ? 6 : 10;
            m_shareA += (Random() % m) * 0.01;
        }
        if (m_shareB < m_shareBTarget) {
            // Follows the bytes received: 163840 of 327680 with a target of 0.20 gives 0.10. An
            // overshoot is cut back below.
            m_shareB = static_cast<double>(m_receivedBytes.load()) / m_byteTarget * m_shareBTarget;
        }
        if (m_shareC < m_shareCTarget) {
            const int m = speed < 61 ? 2 : speed <= 200 ? 3 : 4;
            m_shareC += (Random() % m) * 0.01;
        }
        m_shareA = std::min(m_shareA, m_shareATarget);
        m_shareB = std::min(m_shareB, m_shareBTarget);
        m_shareC = std::min(m_shareC, m_shareCTarget);
        m_progress = m_shareA + m_shareB + m_shareC;
    }
    Call(m_progressCallback, reinterpret_cast<intptr_t>(&m_progress));
}

void CBufferingManager::EndBuffering() {
    m_progress = 1.0;
    {
        CAutoLock lock(&m_lock);
        // Cleared before Cancel runs, so that Cancel only resets the counters and sends no second
        // resume event.
        m_buffering = 0;
    }
    Call(m_progressCallback, reinterpret_cast<intptr_t>(&m_progress));
    Call(m_resumeCallback, m_resumeCallback.reserved);
    Notify(NOTIFY_BUFFERING, 0, 0, nullptr);
    Cancel();
}

int CBufferingManager::Poll() {
    int buffering = 0;
    {
        CAutoLock lock(&m_lock);
        buffering = m_buffering;
    }
    if (buffering) {
        ProgressTick();
        m_period = kProgressPeriod;
        if (SomeProbeHasEnough()) {
            EndBuffering();
            m_period = kWatchPeriod;
        }
    } else if (!SomeProbeHasEnough()) {
        StartBuffering();
        // No wait after a start: the next poll follows at once and sets the one-second period.
        m_period = 0;
    }
    return m_period;
}

void CBufferingManager::ThreadProc() {
    m_period = kWatchPeriod;
    while (Running()) {
        Wait(static_cast<long long>(Poll()));
    }
}

}  // namespace ios_vexo_player

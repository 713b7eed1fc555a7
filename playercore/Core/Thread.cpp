/*
 * Runs a subclass's procedure on a pthread that first blocks on the object's own event. Create
 * makes the thread, Start sets the event and lets Entry go on to ThreadProc, and Stop clears the
 * running flag, wakes the thread and joins it. The flags are written before the event is set, so
 * the woken thread sees their new values.
 */
#include "playercore/Core/Thread.h"

#include <sys/select.h>

namespace ios_vexo_player {

CThread::CThread() = default;

CThread::~CThread() {
    Stop();
    if (m_created.load()) {
        // Created but never started: release the entry function so the thread ends without running.
        m_quit.store(1);
        Set();
        pthread_join(m_thread, nullptr);
        m_created.store(0);
    }
}

void* CThread::Entry(void* object) {
    auto* self = static_cast<CThread*>(object);
    if (!self) return nullptr;
    if (!self->m_name.empty()) {
        pthread_setname_np(pthread_self(), self->m_name.substr(0, 15).c_str());
    }
    self->CEvent::Wait();
    // Only the destruction of a never started thread releases it without running the procedure.
    if (self->m_quit.load()) return nullptr;
    self->ThreadProc();
    return nullptr;
}

bool CThread::IsCurrentThread() const {
    return m_created.load() && pthread_equal(m_thread, pthread_self()) != 0;
}

int CThread::Create() {
    // Clears a wake-up left by an earlier Stop, which would let the new thread pass the wait in
    // Entry before Start.
    Reset();
    if (m_created.load()) return 0;
    m_quit.store(0);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return -1;
    const int created = pthread_create(&m_thread, &attr, &CThread::Entry, this);
    const int destroyed = pthread_attr_destroy(&attr);
    if (created != 0) return -1;
    m_created.store(1);
    if (destroyed != 0) return -1;
    return 0;
}

int CThread::Start() {
    if (m_running.load()) return 0;
    // Set before the wake-up, or ThreadProc could find Running() false and end at once.
    m_running.store(1);
    Set();
    return 0;
}

int CThread::Stop() {
    if (!m_running.load()) return 0;
    m_running.store(0);
    if (!m_created.load()) return 0;
    Set();
    pthread_join(m_thread, nullptr);
    m_created.store(0);
    return 0;
}

int Sleep(unsigned milliseconds) {
    timeval timeout;
    timeout.tv_sec = milliseconds / 1000;
    // 1500 ms gives 1 second and 500000 microseconds.
    timeout.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return select(0, nullptr, nullptr, nullptr, &timeout) == 0 ? 0 : -1;
}

}  // namespace ios_vexo_player

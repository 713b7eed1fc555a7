/*
 * Wraps a recursive pthread mutex and two scope holders, turning pthread results into 0 or -1.
 */
#include "p2p/core/EngineLock.h"

#include "p2p/core/VexoEvent.h"

CEngineLock::CEngineLock() { VexoInitRecursiveMutex(&m_mutex); }
CEngineLock::~CEngineLock() { VexoDestroyMutex(&m_mutex); }
int CEngineLock::Lock() { return pthread_mutex_lock(&m_mutex) == 0 ? 0 : -1; }
int CEngineLock::Unlock() { return pthread_mutex_unlock(&m_mutex) == 0 ? 0 : -1; }

CEngineAutoLock::CEngineAutoLock(CEngineLock* lock) : m_lock(lock) {
    if (m_lock) m_lock->Lock();
}
CEngineAutoLock::~CEngineAutoLock() {
    if (m_lock) m_lock->Unlock();
}

CLockHolder::CLockHolder(CEngineLock* lock) : m_lock(lock) {}
CLockHolder::~CLockHolder() { Unlock(); }

int CLockHolder::Lock() {
    // A repeated call while held answers 0 without locking again, so a single Unlock always
    // balances it.
    if (!m_lock || m_held) return m_held ? 0 : -1;
    if (m_lock->Lock() != 0) return -1;
    m_held = true;
    return 0;
}

// With the pointer cleared, a later Lock answers -1: a holder serves once.
void CLockHolder::Unlock() {
    if (m_held && m_lock) m_lock->Unlock();
    m_held = false;
    m_lock = nullptr;
}

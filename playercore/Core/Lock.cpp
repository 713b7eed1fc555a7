/*
 * Wraps a recursive pthread mutex and a guard that holds it for a scope.
 */
#include "playercore/Core/Lock.h"

namespace ios_vexo_player {

CLock::CLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursion lets a method that holds the lock call another that takes it, as CMemRing::Init
    // does with Free.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CLock::~CLock() { pthread_mutex_destroy(&m_mutex); }

void CLock::Lock() { pthread_mutex_lock(&m_mutex); }

void CLock::Unlock() { pthread_mutex_unlock(&m_mutex); }

CAutoLock::CAutoLock(CLock* lock) : m_lock(lock) {
    if (m_lock) m_lock->Lock();
}

CAutoLock::~CAutoLock() {
    if (m_lock) m_lock->Unlock();
}

}  // namespace ios_vexo_player

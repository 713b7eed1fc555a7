#pragma once
// Recursive lock and scope guard shared by every player core object.
#include <pthread.h>

namespace ios_vexo_player {

class CLock {
public:
    CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    virtual ~CLock();

    // Virtual so that a subclass can see who asks for the lock (a test tells a waiting caller apart).
    virtual void Lock();
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};

// Locks at construction and unlocks at destruction; a null lock makes both no-ops.
class CAutoLock {
public:
    explicit CAutoLock(CLock* lock);
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;
    virtual ~CAutoLock();

private:
    CLock* m_lock;
};

}  // namespace ios_vexo_player

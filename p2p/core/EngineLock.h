#pragma once

#include <pthread.h>

// The engine's recursive mutex: the same thread may lock it again; each lock needs its unlock.
class CEngineLock {
public:
    CEngineLock();
    ~CEngineLock();
    CEngineLock(const CEngineLock&) = delete;
    CEngineLock& operator=(const CEngineLock&) = delete;

    int Lock();
    int Unlock();
    pthread_mutex_t* Native() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// Holds a lock for a block: locks in the constructor (when given one), unlocks in the destructor.
class CEngineAutoLock {
public:
    explicit CEngineAutoLock(CEngineLock* lock);
    ~CEngineAutoLock();
    CEngineAutoLock(const CEngineAutoLock&) = delete;
    CEngineAutoLock& operator=(const CEngineAutoLock&) = delete;

private:
    CEngineLock* m_lock;
};

// A lock holder that may let go before the end of its block.
class CLockHolder {
public:
    explicit CLockHolder(CEngineLock* lock);
    ~CLockHolder();
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;

    // 0 when locked; -1 without locking when there is no lock or locking failed.
    int Lock();
    // Unlocks when held, then forgets the lock.
    void Unlock();
    bool IsHeld() const { return m_held; }

private:
    CEngineLock* m_lock;
    bool m_held = false;
};

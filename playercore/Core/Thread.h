#pragma once
// A worker thread that is also its own wake-up event: Create makes the thread (blocked), Start releases
// its procedure, Stop ends and joins it. A stopped thread may be created and started again.
#include <pthread.h>

#include <atomic>
#include <string>

#include "playercore/Core/Event.h"

namespace ios_vexo_player {

class CThread : public CEvent {
public:
    CThread();
    // Stops the procedure and joins; a thread created but never started is released and joined too.
    // A subclass whose ThreadProc uses its own members must Stop in its own destructor.
    ~CThread() override;

    int Create();
    int Start();
    int Stop();

    // Name given to the worker (at most 15 characters are kept); set it before Create.
    void SetName(const std::string& name) { m_name = name; }
    const std::string& Name() const { return m_name; }

    bool IsRunning() const { return m_running.load(); }
    bool IsCreated() const { return m_created.load(); }
    // Whether the caller runs on this worker.
    bool IsCurrentThread() const;

protected:
    virtual void ThreadProc() = 0;
    // The loop condition of every procedure.
    bool Running() const { return m_running.load(); }

private:
    static void* Entry(void* object);

    std::atomic<int> m_running{0};
    std::atomic<int> m_created{0};
    std::atomic<int> m_quit{0};
    pthread_t m_thread{};
    std::string m_name;
};

// Blocks the calling thread for `milliseconds`; 0, or -1 when the wait was interrupted.
int Sleep(unsigned milliseconds);

}  // namespace ios_vexo_player

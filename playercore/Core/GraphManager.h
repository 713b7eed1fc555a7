#pragma once
// Turns requests into ordered graph operations: one worker thread takes messages from the queue and
// handles load, close, play, pause, seek and buffering, driving the broadcasts, the clock and the hooks.
#include "playercore/Core/DependencyObject.h"
#include "playercore/Core/MediaGraph.h"
#include "playercore/Core/MessageQueue.h"
#include "playercore/Core/ReferenceClock.h"
#include "playercore/Core/Thread.h"

namespace ios_vexo_player {

class CMediaObject;

class CGraphManager : public CThread, public CDependencyObject {
public:
    // Creates the clock (on `timeSource`, the monotonic clock when null) and the not yet started thread;
    // *error gets -1 when the thread cannot be created.
    CGraphManager(IDependency* owner, int* error, CSystemRefClock::TimeSource timeSource = nullptr);
    ~CGraphManager() override;

    // Queues a message and wakes the thread.
    int Post(const Message& message);
    int Purge(int all);
    // Removes every pending message but pause requests, each of which a caller may be waiting for.
    int PurgeAllButPauses();
    int PendingCount() { return m_queue.Count(); }
    // The state flags of the graph's state node.
    int GetState();

    CMediaGraph& Graph() { return m_graph; }
    CMediaObject* Root() const { return m_root; }
    CSystemRefClock* Clock() const { return m_clock; }

    virtual int HandleLoad(const Message& message);
    virtual int HandleClose(const Message& message);
    virtual int HandlePlay(const Message& message);
    virtual int HandlePause(const Message& message);
    virtual int HandleSeek(const Message& message);
    virtual int HandleBuffering(const Message& message);

protected:
    void ThreadProc() override;
    // Handles one message; any type other than 0 to 5 is dropped.
    void Dispatch(const Message& message);
    void SetRoot(CMediaObject* root) { m_root = root; }

    virtual void OnPreLoad(const Message& message) = 0;
    virtual void OnConfigureStreams(const Message& message) = 0;
    virtual void OnLoadDone(const Message& message) = 0;
    virtual void OnBeforeUnload(const Message& message) = 0;
    virtual void OnUnloaded(const Message& message) = 0;
    virtual void OnBeforePlay(const Message& message) = 0;
    virtual void OnAfterPlay(const Message& message) = 0;
    virtual void OnBeforePause(const Message& message) = 0;
    virtual void OnAfterPause(const Message& message) = 0;
    virtual void OnSeekFlush(const Message& message) = 0;
    // `result` is the failing node's value.
    virtual void OnFailure(const Message& message, int result) = 0;

private:
    int Broadcast(int command, int value = 0);
    int Fail(const Message& message, int result);
    bool RootHas(int flag);

    CMessageQueue m_queue;
    CMediaGraph m_graph;
    CMediaObject* m_root = nullptr;
    CSystemRefClock* m_clock;
    IReferenceClockControl* m_clockControl;
};

}  // namespace ios_vexo_player

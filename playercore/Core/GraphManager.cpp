/*
 * Runs player requests one at a time on a worker thread. Post queues a message and sets the event;
 * ThreadProc takes the message out and Dispatch picks the handler. A handler checks the root's
 * state flags, calls the hooks and broadcasts a command through the graph, moving the clock at a
 * fixed point in that order. When a broadcast that matters fails, Fail stops and closes the whole
 * graph.
 */
#include "playercore/Core/GraphManager.h"

#include "playercore/Core/MediaObject.h"

namespace ios_vexo_player {

CGraphManager::CGraphManager(IDependency* owner, int* error, CSystemRefClock::TimeSource timeSource)
    : CDependencyObject(owner), m_graph(owner), m_clock(new CSystemRefClock(std::move(timeSource))) {
    m_clockControl = m_clock;
    SetName("vexo-graph");
    const int created = Create();
    if (created != 0) {
        if (error) *error = created;
    } else {
        m_clockControl->Reset();
    }
}

CGraphManager::~CGraphManager() {
    // The worker has to stop first, because its handlers use the clock that is deleted next.
    CThread::Stop();
    delete m_clock;
}

int CGraphManager::Post(const Message& message) {
    // The message is queued before the event is set, so the woken thread finds it.
    m_queue.Post(message);
    Set();
    return 0;
}

int CGraphManager::Purge(int all) { return m_queue.Purge(all); }

int CGraphManager::PurgeAllButPauses() { return m_queue.PurgeExcept(GRAPH_MSG_PAUSE); }

int CGraphManager::GetState() {
    CMediaObject* node = m_graph.GetStateNode();
    return node ? node->GetState() : PLAYER_STATE_CLOSED;
}

void CGraphManager::ThreadProc() {
    while (Running()) {
        // The wait is skipped while messages are pending, so several posts behind one wake-up are
        // all handled.
        if (m_queue.Count() == 0) CEvent::Wait();
        Message message;
        m_queue.Get(&message);
        Dispatch(message);
    }
}

void CGraphManager::Dispatch(const Message& message) {
    switch (message.type) {
        case GRAPH_MSG_LOAD: HandleLoad(message); break;
        case GRAPH_MSG_CLOSE: HandleClose(message); break;
        case GRAPH_MSG_PLAY: HandlePlay(message); break;
        case GRAPH_MSG_PAUSE: HandlePause(message); break;
        case GRAPH_MSG_SEEK: HandleSeek(message); break;
        case GRAPH_MSG_BUFFERING: HandleBuffering(message); break;
        default: break;
    }
}

int CGraphManager::Broadcast(int command, int value) {
    // Preset to failure, so a broadcast that writes no result counts as failed.
    int result = PLAYER_FAILED;
    m_graph.Broadcast(command, &value, &result);
    return result;
}

bool CGraphManager::RootHas(int flag) { return m_root && (m_root->GetState() & flag) != 0; }

// Shared teardown: the failure hook runs before the graph is stopped, and the unload hook between
// stop and close. The given result is handed back for the caller to return.
int CGraphManager::Fail(const Message& message, int result) {
    OnFailure(message, result);
    Broadcast(GRAPH_CMD_STOP);
    OnBeforeUnload(message);
    Broadcast(GRAPH_CMD_CLOSE);
    return result;
}

int CGraphManager::HandleLoad(const Message& message) {
    if (!m_root) return PLAYER_FAILED;
    if (RootHas(PLAYER_STATE_LOADED)) return 0;
    OnPreLoad(message);
    int result = Broadcast(GRAPH_CMD_LOAD);
    if (result != 0) return Fail(message, result);
    OnConfigureStreams(message);
    Broadcast(GRAPH_CMD_SET_BUFFERING, 1);
    // Only this second result decides whether loading goes on; the first broadcast's result is
    // dropped.
    result = Broadcast(GRAPH_CMD_SET_BUFFERING, 0);
    if (result != 0) return Fail(message, result);
    result = Broadcast(GRAPH_CMD_PREPARE);
    if (result != 0) return Fail(message, result);
    OnLoadDone(message);
    return 0;
}

int CGraphManager::HandleClose(const Message& message) {
    int result = 0;
    if (!m_root) {
        result = PLAYER_FAILED;
    } else if (!RootHas(PLAYER_STATE_CLOSED)) {
        OnBeforeUnload(message);
        result = Broadcast(GRAPH_CMD_CLOSE);
        m_clockControl->Reset();
    }
    // Runs on every path, even without a root or when already closed, so each close request gets
    // its hook.
    OnUnloaded(message);
    return result;
}

int CGraphManager::HandlePlay(const Message& message) {
    int result = 0;
    if (!RootHas(PLAYER_STATE_LOADED)) {
        result = PLAYER_FAILED;
    } else if (!RootHas(PLAYER_STATE_PLAYING)) {
        // The clock runs before the nodes are told to play; HandlePause uses the reverse order and
        // stops it after the nodes.
        m_clockControl->Run();
        OnBeforePlay(message);
        result = Broadcast(GRAPH_CMD_PLAY);
        if (result != 0) Fail(message, result);
    }
    OnAfterPlay(message);
    return result;
}

int CGraphManager::HandlePause(const Message& message) {
    int result = 0;
    if (!RootHas(PLAYER_STATE_LOADED)) {
        result = PLAYER_FAILED;
    } else if (!RootHas(PLAYER_STATE_PAUSED)) {
        OnBeforePause(message);
        result = Broadcast(GRAPH_CMD_PAUSE);
        if (result != 0) Fail(message, result);
        m_clockControl->Pause();
    }
    OnAfterPause(message);
    return result;
}

int CGraphManager::HandleSeek(const Message& message) {
    if (!m_root) return PLAYER_FAILED;
    Broadcast(GRAPH_CMD_BEGIN_FLUSH);
    OnSeekFlush(message);
    // The clock is rebased between the two flush commands, before the nodes leave the flush.
    m_clockControl->Rebase();
    const int result = Broadcast(GRAPH_CMD_END_FLUSH);
    if (result != 0) return Fail(message, result);
    return 0;
}

int CGraphManager::HandleBuffering(const Message& message) {
    if (!RootHas(PLAYER_STATE_LOADED)) return PLAYER_FAILED;
    // A nonzero param1 holds the clock. With param1 at 0, param2 chooses: nonzero calls ClearHold,
    // 0 calls Unhold.
    if (message.param1)
        m_clockControl->Hold();
    else if (message.param2)
        m_clockControl->ClearHold();
    else
        m_clockControl->Unhold();
    return Broadcast(GRAPH_CMD_SET_BUFFERING, message.param1);
}

}  // namespace ios_vexo_player

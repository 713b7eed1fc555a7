#include "playercore/Core/PlayerGraphManager.h"

#include "playercore/Core/MediaObject.h"
#include "playercore/Core/NodeFactory.h"

namespace ios_vexo_player {
namespace {

// Vertex order of the playback graph; broadcasts reach the nodes in this order.
const _GUID* const kNodeIds[] = {&CLSID_FFmpegDemuxer, &CLSID_FFmpegVideoDecoder, &CLSID_FFmpegAudioDecoder,
                                 &CLSID_VideoRenderer, &CLSID_AudioRenderer};

}  // namespace

CPlayerGraphManager::CPlayerGraphManager(IDependency* owner, int* error, CSystemRefClock::TimeSource timeSource)
    : CGraphManager(owner, error, std::move(timeSource)) {
    if (!BuildGraph()) {
        if (error) *error = PLAYER_FAILED;
        return;
    }
    if (error && *error != 0) return;
    Start();
}

CPlayerGraphManager::~CPlayerGraphManager() {
    // The thread is stopped first so that the closing below never runs beside a handler.
    CThread::Stop();
    HandleClose(Message{GRAPH_MSG_CLOSE, 0, 0, 0, 0});
    for (CMediaObject* node : m_nodes) delete node;
    m_nodes.clear();
}

bool CPlayerGraphManager::BuildGraph() {
    for (const _GUID* id : kNodeIds) {
        CMediaObject* node = CNodeFactory::Create(*id, Owner());
        if (!node) return false;
        m_nodes.push_back(node);
    }
    CMediaGraph& graph = Graph();
    for (CMediaObject* node : m_nodes) {
        if (!graph.AddNode(node)) return false;
    }
    CMediaObject* demuxer = m_nodes[0];
    CMediaObject* videoDecoder = m_nodes[1];
    CMediaObject* audioDecoder = m_nodes[2];
    CMediaObject* videoRenderer = m_nodes[3];
    CMediaObject* audioRenderer = m_nodes[4];
    if (!graph.AddEdge(demuxer, videoDecoder) || !graph.AddEdge(videoDecoder, videoRenderer) ||
        !graph.AddEdge(demuxer, audioDecoder) || !graph.AddEdge(audioDecoder, audioRenderer) || !graph.Finalize()) {
        return false;
    }
    SetRoot(graph.GetRoot());
    return graph.GetRoot() != nullptr;
}

int CPlayerGraphManager::Init(float systemVersion, int deviceClass) {
    m_systemVersion.store(systemVersion);
    m_deviceClass.store(deviceClass);
    return 0;
}

int CPlayerGraphManager::AddReceivedBytes(int count) {
    m_receivedBytes.fetch_add(count);
    return 0;
}

CMediaObject* CPlayerGraphManager::FindNode(const _GUID& id) const {
    for (CMediaObject* node : m_nodes) {
        if (node->Id() == id) return node;
    }
    return nullptr;
}

bool CPlayerGraphManager::MarkAudioEnded() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_audioEnded = 1;
    return m_videoEnded != 0;
}

bool CPlayerGraphManager::MarkVideoEnded() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_videoEnded = 1;
    return m_audioEnded != 0;
}

void CPlayerGraphManager::ClearEnded() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_audioEnded = 0;
    m_videoEnded = 0;
}

void CPlayerGraphManager::OnPreLoad(const Message&) { ClearEnded(); }

void CPlayerGraphManager::OnConfigureStreams(const Message&) {
    for (const _GUID* id : {&CLSID_VideoRenderer, &CLSID_AudioRenderer}) {
        if (CMediaObject* renderer = FindNode(*id)) renderer->SetClock(Clock());
    }
}

void CPlayerGraphManager::OnLoadDone(const Message&) { Notify(NOTIFY_LOADED, 0, 0, nullptr); }

void CPlayerGraphManager::OnBeforeUnload(const Message&) {}

void CPlayerGraphManager::OnUnloaded(const Message&) { Notify(NOTIFY_UNLOADED, 0, 0, nullptr); }

void CPlayerGraphManager::OnBeforePlay(const Message&) {}

void CPlayerGraphManager::OnAfterPlay(const Message&) { Notify(NOTIFY_PLAYING, 0, 0, nullptr); }

void CPlayerGraphManager::OnBeforePause(const Message&) {}

void CPlayerGraphManager::OnAfterPause(const Message&) { Notify(NOTIFY_PAUSED, 0, 0, nullptr); }

void CPlayerGraphManager::OnSeekFlush(const Message&) {}

void CPlayerGraphManager::OnFailure(const Message& message, int) {
    // A play, pause or seek that fails unloads the media; the client hears of it instead of waiting for
    // playback that will not come. Load failures are reported by the node that failed.
    if (message.type == GRAPH_MSG_PLAY || message.type == GRAPH_MSG_PAUSE || message.type == GRAPH_MSG_SEEK) {
        Notify(NOTIFY_ERROR, static_cast<unsigned long>(static_cast<long>(PLAYER_FAILED)), 0, nullptr);
    }
}

}  // namespace ios_vexo_player

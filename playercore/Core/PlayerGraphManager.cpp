/*
 * Builds the demuxer, decoder and renderer graph, then steers it through hooks that the base graph
 * manager calls while loading, playing, seeking and closing. Loading clears the end marks and
 * starts the buffering watcher for remote sources; configuring passes stream properties from the
 * demuxer to the renderers and the video decoder. The facade marks each side's end, and one lock
 * decides which mark finishes playback. Nodes are owned here as raw pointers, so whatever uses
 * them must stop before they are deleted.
 */
#include "playercore/Core/PlayerGraphManager.h"

#include <new>

#include "playercore/Core/AudioFormat.h"
#include "playercore/Core/BufferingManager.h"
#include "playercore/Core/FFmpegDemuxer.h"
#include "playercore/Core/IoHooks.h"
#include "playercore/Core/MediaLibraryHooks.h"
#include "playercore/Core/MediaObject.h"
#include "playercore/Core/NodeFactory.h"
#include "playercore/Core/PlayerInterfaces.h"
#include "playercore/Core/PlayerSettings.h"

namespace ios_vexo_player {
namespace {

// Vertex order of the playback graph; broadcasts reach the nodes in this order.
const _GUID* const kNodeIds[] = {&CLSID_FFmpegDemuxer, &CLSID_FFmpegVideoDecoder, &CLSID_FFmpegAudioDecoder,
                                 &CLSID_VideoRenderer, &CLSID_AudioRenderer};

}  // namespace

// Classes 3 to 5 are heavy when either limit is passed, classes 7, 8 and 11 only when both are. A
// 1280x720 stream has 921600 pixels: heavy for class 5 at any positive bit rate, but not for class
// 11, whose limit must be exceeded. An unknown size or bit rate given as 0 answers 0, even for
// class 2.
int HeavyStreamRule(int deviceClass, int width, int height, int bitRate) {
    if (width < 1 || height < 1 || bitRate < 1) return 0;
    // The product wraps as the device's signed 32-bit arithmetic did.
    const auto pixels = static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    switch (deviceClass) {
        case 2: return 1;
        case 3: return pixels > 345600 || bitRate > 1000000;
        case 4: return pixels > 500000 || bitRate > 1000000;
        case 5: return pixels > 777600 || bitRate > 1200000;
        case 7:
        case 8: return pixels > 345600 && bitRate > 1000000;
        case 11: return pixels > 921600 && bitRate > 1500000;
        default: return 0;
    }
}

CPlayerGraphManager::CPlayerGraphManager(IDependency* owner, int* error, CSystemRefClock::TimeSource timeSource)
    : CGraphManager(owner, error, std::move(timeSource)) {
    // Returning early still leaves a constructed object, so its destructor runs and deletes the
    // nodes gathered so far.
    if (!BuildGraph()) {
        if (error) *error = PLAYER_FAILED;
        return;
    }
    m_buffering.reset(new (std::nothrow) CBufferingManager(Owner()));
    if (!m_buffering) {
        for (CMediaObject* node : m_nodes) delete node;
        m_nodes.clear();
        if (error) *error = PLAYER_NO_MEMORY;
        return;
    }
    // The base constructor may already have stored an error; the thread is then not started.
    if (error && *error != 0) return;
    // Started last, because the hooks run on this thread and use both the nodes and the watcher.
    Start();
}

CPlayerGraphManager::~CPlayerGraphManager() {
    // The thread is stopped first so that the closing below never runs beside a handler.
    CThread::Stop();
    // Closing belongs here and not in the base destructor: virtual calls still reach this class's
    // hooks, so the last unload notification goes out.
    HandleClose(Message{GRAPH_MSG_CLOSE, 0, 0, 0, 0});
    // The watcher polls the demuxer: it stops before the nodes go.
    if (m_buffering) m_buffering->Stop();
    for (CMediaObject* node : m_nodes) delete node;
    m_nodes.clear();
}

bool CPlayerGraphManager::BuildGraph() {
    for (const _GUID* id : kNodeIds) {
        CMediaObject* node = CNodeFactory::Create(*id, Owner());
        if (!node) return false;
        // Stored as soon as it is created, so a later failure cannot leak it.
        m_nodes.push_back(node);
    }
    CMediaGraph& graph = Graph();
    for (CMediaObject* node : m_nodes) {
        if (!graph.AddNode(node)) return false;
    }
    // These positions follow the order of kNodeIds; changing that table means changing the indices
    // here.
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
    if (!graph.GetRoot()) return false;
    // Registered last, so a build that fails earlier leaves the hook untouched.
    av_set_io_hook(AV_IO_HOOK_RECV, &DemuxerReceivedBytesHook, this);
    return true;
}

// Call this before loading: the heavy-stream rule reads the device class while streams are
// configured, and the default class 0 is never heavy. The values are atomic because they are read
// on the graph thread.
int CPlayerGraphManager::Init(float systemVersion, int deviceClass) {
    m_systemVersion.store(systemVersion);
    m_deviceClass.store(deviceClass);
    return 0;
}

int CPlayerGraphManager::AddReceivedBytes(int count) {
    m_receivedBytes.fetch_add(count);
    // The total above is kept even when there is no watcher.
    if (m_buffering) m_buffering->AddReceivedBytes(count);
    return 0;
}

// Null means no such node. Callers pass the result straight to dynamic_cast, which turns null into
// null, so one check covers both a missing node and a missing interface.
CMediaObject* CPlayerGraphManager::FindNode(const _GUID& id) const {
    for (CMediaObject* node : m_nodes) {
        if (node->Id() == id) return node;
    }
    return nullptr;
}

// The caller must hold m_endedLock, which is not recursive. With both sides present, the first end
// answers false and the second true; with audio absent, the video end alone answers true. After
// that m_finished makes repeats answer false.
bool CPlayerGraphManager::SettleFinished() {
    if (m_finished || !(m_audioEnded || m_audioAbsent) || !(m_videoEnded || m_videoAbsent)) return false;
    m_finished = true;
    return true;
}

bool CPlayerGraphManager::MarkAudioEnded() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_audioEnded = true;
    return SettleFinished();
}

bool CPlayerGraphManager::MarkVideoEnded() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_videoEnded = true;
    return SettleFinished();
}

void CPlayerGraphManager::MarkAudioAbsent() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_audioAbsent = true;
}

void CPlayerGraphManager::MarkVideoAbsent() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_videoAbsent = true;
}

void CPlayerGraphManager::ClearEnded() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_audioEnded = m_videoEnded = m_audioAbsent = m_videoAbsent = m_finished = false;
}

// m_finished must go too, or media played to its end and then sought back could not report a
// second finish. The absent marks stay, since a seek does not add a missing stream.
void CPlayerGraphManager::RearmEnded() {
    std::lock_guard<std::mutex> lock(m_endedLock);
    m_audioEnded = m_videoEnded = m_finished = false;
}

bool CPlayerGraphManager::IsRemote() const {
    auto* demuxer = dynamic_cast<CFFmpegDemuxer*>(FindNode(CLSID_FFmpegDemuxer));
    return demuxer && demuxer->IsRemote();
}

void CPlayerGraphManager::OnPreLoad(const Message&) {
    // Cleared before the load, so that absent sides marked while loading survive.
    ClearEnded();
    if (!m_buffering || !IsRemote()) return;
    // A watcher still running from an earlier load is stopped before its state is reset. Local
    // sources do not start it.
    m_buffering->Stop();
    m_buffering->Reset();
    m_buffering->Create();
    m_buffering->Start();
}

void CPlayerGraphManager::OnConfigureStreams(const Message&) {
    auto* demuxer = dynamic_cast<IFFmpegDemuxer*>(FindNode(CLSID_FFmpegDemuxer));
    auto* quality = dynamic_cast<IQualityControl*>(FindNode(CLSID_FFmpegVideoDecoder));
    auto* videoDecoder = dynamic_cast<IFFmpegVideoDecoder*>(FindNode(CLSID_FFmpegVideoDecoder));
    auto* videoRenderer = dynamic_cast<IVideoRenderer*>(FindNode(CLSID_VideoRenderer));
    auto* audioRenderer = dynamic_cast<IAudioRenderer*>(FindNode(CLSID_AudioRenderer));
    if (videoRenderer) videoRenderer->SetQualityControl(quality);
    if (auto* probe = dynamic_cast<IBufferingProbe*>(FindNode(CLSID_FFmpegDemuxer)); probe && m_buffering) {
        m_buffering->AddProbe(probe);
    }
    // Read at each load, so changed settings reach the renderers with the next one.
    const int follow = GetPlayerSettings().renderersFollowClock;
    for (const _GUID* id : {&CLSID_VideoRenderer, &CLSID_AudioRenderer}) {
        CMediaObject* renderer = FindNode(*id);
        if (!renderer) continue;
        renderer->SetClock(Clock());
        if (auto* pacing = dynamic_cast<IRendererPacing*>(renderer)) pacing->SetFollowClock(follow);
    }
    if (!demuxer) return;
    if (audioRenderer) AudioFormat::Of(*demuxer).ApplyTo(*audioRenderer);
    if (videoRenderer) {
        // The getters' results are not checked; the zeros stand wherever a getter leaves its
        // output untouched. Further down, a zero size or bit rate makes the stream count as not
        // heavy.
        double start = 0;
        double timeBase = 0;
        demuxer->GetStartTime(&start);
        demuxer->GetVideoTimeBase(&timeBase);
        videoRenderer->SetStartPts(start);
        videoRenderer->SetTimeBase(timeBase);
    }
    int bitRate = 0;
    int width = 0;
    int height = 0;
    demuxer->GetBitrate(&bitRate);
    demuxer->GetVideoSize(&width, &height);
    if (videoDecoder) videoDecoder->SetHeavyStream(HeavyStreamRule(DeviceClass(), width, height, bitRate));
}

void CPlayerGraphManager::OnLoadDone(const Message&) { Notify(NOTIFY_LOADED, 0, 0, nullptr); }

void CPlayerGraphManager::OnBeforeUnload(const Message&) {
    // Stopped whatever the demuxer's remote flag says by now: an Open right after Close gives the demuxer
    // its next (perhaps local) source before this close runs.
    if (m_buffering) m_buffering->Stop();
}

void CPlayerGraphManager::OnUnloaded(const Message&) { Notify(NOTIFY_UNLOADED, 0, 0, nullptr); }

void CPlayerGraphManager::OnBeforePlay(const Message&) {}

void CPlayerGraphManager::OnAfterPlay(const Message&) { Notify(NOTIFY_PLAYING, 0, 0, nullptr); }

void CPlayerGraphManager::OnBeforePause(const Message&) {}

void CPlayerGraphManager::OnAfterPause(const Message&) { Notify(NOTIFY_PAUSED, 0, 0, nullptr); }

void CPlayerGraphManager::OnSeekFlush(const Message&) {
    // The renderers are flushing: no end of the old position reaches the marks after this point, and
    // each renderer may report its end again once the flush is over.
    RearmEnded();
    // A local source has no running watcher, so there is nothing to cancel.
    if (m_buffering && IsRemote()) m_buffering->Cancel();
}

void CPlayerGraphManager::OnFailure(const Message& message, int) {
    // A play, pause or seek that fails unloads the media; the client hears of it instead of waiting for
    // playback that will not come. Load failures are reported by the node that failed.
    if (message.type == GRAPH_MSG_PLAY || message.type == GRAPH_MSG_PAUSE || message.type == GRAPH_MSG_SEEK) {
        // The code -1 travels as an unsigned long with every bit set; converting it back to long
        // gives -1 again.
        Notify(NOTIFY_ERROR, static_cast<unsigned long>(static_cast<long>(PLAYER_FAILED)), 0, nullptr);
    }
}

}  // namespace ios_vexo_player

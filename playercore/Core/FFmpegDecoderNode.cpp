/*
 * Ties a decoder to the sample pools of its neighbours in the graph and runs the life cycle of its
 * thread. The gate is first opened once the thread has been created; from then on a flush takes it
 * in BeginFlush and gives it back in EndFlush, so the two have to come in pairs.
 */
#include "playercore/Core/FFmpegDecoderNode.h"

#include "playercore/Core/PlayerInterfaces.h"

namespace ios_vexo_player {

CFFmpegDecoderNode::CFFmpegDecoderNode(const _GUID& id, IDependency* owner) : CMediaObject(id, owner) {}

CMediaObject* CFFmpegDecoderNode::FindNeighbour(std::vector<CMediaObject*>& nodes, const _GUID& id) {
    for (CMediaObject* node : nodes) {
        if (node && node->Id() == id) return node;
    }
    return nullptr;
}

CMediaObject* CFFmpegDecoderNode::Demuxer() { return Upstream().empty() ? nullptr : Upstream().front(); }

// Both neighbours are asked with this node's own id, by which the demuxer picks the pool to hand
// out. The members are set after both pools were found, so a failure leaves them as they were.
bool CFFmpegDecoderNode::ConnectPools(const _GUID& rendererId) {
    CMediaObject* demuxer = FindNeighbour(Upstream(), CLSID_FFmpegDemuxer);
    CMediaObject* renderer = FindNeighbour(Downstream(), rendererId);
    if (!demuxer || !renderer) return false;
    void* input = nullptr;
    void* output = nullptr;
    demuxer->QueryInterface(Id(), &input);
    renderer->QueryInterface(Id(), &output);
    if (!input || !output) return false;
    m_inputPool = static_cast<ISamplePool*>(input);
    m_outputPool = static_cast<ISamplePool*>(output);
    m_renderer = renderer;
    return true;
}

void CFFmpegDecoderNode::DisconnectPools() {
    m_inputPool = nullptr;
    m_outputPool = nullptr;
    m_renderer = nullptr;
}

int CFFmpegDecoderNode::StartDecoding() {
    if (CThread::Create() != 0) return PLAYER_FAILED;
    m_decodeGate.Set();
    return CMediaObject::Load();
}

void CFFmpegDecoderNode::StopDecoding() {
    // A thread still waiting at the gate could not run on to its end, so the gate opens first.
    m_decodeGate.Set();
    CThread::Stop();
}

int CFFmpegDecoderNode::Prepare() {
    CThread::Start();
    return CMediaObject::Prepare();
}

int CFFmpegDecoderNode::BeginFlush() {
    CMediaObject::BeginFlush();
    // A node that was never loaded has no thread to hold (its gate was never opened).
    if (GetState() & PLAYER_STATE_LOADED) m_decodeGate.Wait();
    return 0;
}

int CFFmpegDecoderNode::EndFlush() {
    m_decodeGate.Set();
    return CMediaObject::EndFlush();
}

int CFFmpegDecoderNode::Stop() {
    StopDecoding();
    return CMediaObject::Stop();
}

int CFFmpegDecoderNode::EndOfStream() {
    if (IsEndOfStream()) return 0;
    return CMediaObject::EndOfStream();
}

}  // namespace ios_vexo_player

#pragma once
// What the audio and the video decoder share: the demuxer's packet pool in, the renderer's pool out, a
// decoding thread, and the gate that thread holds while it decodes (a flush or a track switch takes the
// gate to hold the thread between two packets).
#include "playercore/Core/Event.h"
#include "playercore/Core/MediaObject.h"
#include "playercore/Core/Thread.h"

namespace ios_vexo_player {

class CFFmpegDecoderNode : public CMediaObject, public CThread {
public:
    int Prepare() override;
    int BeginFlush() override;
    int EndFlush() override;
    int Stop() override;
    int EndOfStream() override;

protected:
    CFFmpegDecoderNode(const _GUID& id, IDependency* owner);

    // Finds the demuxer upstream and the renderer of `rendererId` downstream and takes their pools for
    // this node. False when one is missing.
    bool ConnectPools(const _GUID& rendererId);
    // Forgets the pools and the renderer.
    void DisconnectPools();
    // Creates the decoding thread, opens the gate and marks the node loaded.
    int StartDecoding();
    // Opens the gate and ends the thread; the subclass calls it in its destructor before its own
    // members go.
    void StopDecoding();

    // The demuxer upstream, when there is one.
    CMediaObject* Demuxer();
    static CMediaObject* FindNeighbour(std::vector<CMediaObject*>& nodes, const _GUID& id);

    CEvent m_decodeGate;
    ISamplePool* m_inputPool = nullptr;
    ISamplePool* m_outputPool = nullptr;
    CMediaObject* m_renderer = nullptr;
};

}  // namespace ios_vexo_player

/*
 * Fills the node factory with one maker for each playback node class, replacing makers already
 * registered under the same identifiers.
 */
#include "playercore/Core/LocalPlaybackNodes.h"

#include "playercore/Core/AudioRenderer.h"
#include "playercore/Core/FFmpegAudioDecoder.h"
#include "playercore/Core/FFmpegDemuxer.h"
#include "playercore/Core/FFmpegVideoDecoder.h"
#include "playercore/Core/NodeFactory.h"
#include "playercore/Core/VideoRenderer.h"

namespace ios_vexo_player {
namespace {

// Node must be constructible from an identifier and an owner and convert to CMediaObject*. The
// lambda only allocates, so no node exists until the factory runs the maker.
template <class Node>
CNodeFactory::Maker MakerOf() {
    return [](const _GUID& id, IDependency* owner) -> CMediaObject* { return new Node(id, owner); };
}

}  // namespace

void RegisterLocalPlaybackNodes() {
    CNodeFactory::Register(CLSID_FFmpegDemuxer, MakerOf<CFFmpegDemuxer>());
    CNodeFactory::Register(CLSID_FFmpegVideoDecoder, MakerOf<CFFmpegVideoDecoder>());
    CNodeFactory::Register(CLSID_FFmpegAudioDecoder, MakerOf<CFFmpegAudioDecoder>());
    CNodeFactory::Register(CLSID_VideoRenderer, MakerOf<CVideoRenderer>());
    CNodeFactory::Register(CLSID_AudioRenderer, MakerOf<CAudioRenderer>());
}

}  // namespace ios_vexo_player

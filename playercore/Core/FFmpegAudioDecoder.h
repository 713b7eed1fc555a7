#pragma once
// The graph node between the demuxer and the audio renderer: its thread decodes packets of the current
// audio track into the renderer's PCM pool as signed 16-bit interleaved samples at the codec's rate,
// planar formats packed and more than two channels mixed down to two (mono stays mono).
#include <cstdint>

#include "playercore/Core/FFmpegDecoderNode.h"
#include "playercore/Core/PlayerInterfaces.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace ios_vexo_player {

// Decodes one packet into PCM: the codec's frames converted to signed 16-bit interleaved with
// `outChannels` channels, written from `out` on and never past `room` bytes (what would not fit is
// dropped). One converter per decoding thread.
class CPcmConverter {
public:
    CPcmConverter();
    CPcmConverter(const CPcmConverter&) = delete;
    CPcmConverter& operator=(const CPcmConverter&) = delete;
    ~CPcmConverter();

    // Bytes produced (0 for a packet that gave no sound yet), or -1 when the codec refused the packet.
    int Decode(AVCodecContext* context, AVPacket* packet, int outChannels, uint8_t* out, int room);

private:
    int Convert(const AVFrame* frame, int outChannels, uint8_t* out, int room);

    AVFrame* m_frame;
    SwrContext* m_swr = nullptr;
    int m_inFormat = -1;
    int m_inRate = 0;
    int m_inChannels = 0;
    uint64_t m_inMask = 0;
    int m_outChannels = 0;
};

class CFFmpegAudioDecoder : public CFFmpegDecoderNode, public IFFmpegAudioDecoder {
public:
    CFFmpegAudioDecoder(const _GUID& id, IDependency* owner);
    ~CFFmpegAudioDecoder() override;

    // IFFmpegAudioDecoder
    int LockDecoding() override;
    int ReconnectInput(int track) override;
    int UnlockDecoding() override;

    // Graph node
    int Load() override;
    int Close() override;
    int OnReceive(CMediaSample& sample) override;

protected:
    void ThreadProc() override;

private:
    const void* m_facts = nullptr;
    CPcmConverter m_converter;
};

}  // namespace ios_vexo_player

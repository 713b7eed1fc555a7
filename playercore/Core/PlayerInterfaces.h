#pragma once
// What the facade sees of the five player nodes. Each node class implements its interface beside the
// graph-node operations; the facade finds them by node identifier.
#include <cstdint>

#include "playercore/Core/PlayerTypes.h"

namespace ios_vexo_player {

// The video renderer reports how late each picture was (milliseconds); the video decoder decides what to skip.
class IQualityControl {
public:
    virtual int ReportLateness(int64_t lateMs) = 0;

protected:
    virtual ~IQualityControl() = default;
};

// What the buffering watcher asks of a source: whether its queues ran low.
class IBufferingProbe {
public:
    virtual int IsActive() = 0;
    virtual int NeedBuffering() = 0;

protected:
    virtual ~IBufferingProbe() = default;
};

// Whether a renderer paces itself by the reference clock (1, the default) or hands data on as soon as it
// has it (0: decode-and-present throughput runs and tests that do not check timing).
class IRendererPacing {
public:
    virtual int SetFollowClock(int follow) = 0;

protected:
    virtual ~IRendererPacing() = default;
};

class IFFmpegDemuxer {
public:
    virtual int SetSource(const char* url, double startSeconds, int remote) = 0;
    virtual int SetParameter(int id, int value) = 0;
    virtual int SetStartPosition(double seconds) = 0;
    virtual int GetDuration(double* out) = 0;
    virtual int GetStartTime(double* out) = 0;
    virtual int GetBitrate(int* out) = 0;
    virtual int GetFormatName(char* out) = 0;
    virtual int GetAudioChannels(int* out) = 0;
    virtual int GetAudioTrackCount(int* out) = 0;
    virtual int GetAudioSampleFormat(int* out) = 0;
    virtual int GetAudioTimeBase(double* out) = 0;
    virtual int GetVideoTimeBase(double* out) = 0;
    virtual int GetCurrentAudioTrack(int* out) = 0;
    virtual int SelectAudioTrack(int index) = 0;
    virtual int GetAudioSampleRate(double* out) = 0;
    virtual int GetAudioCodecId(int* out) = 0;
    virtual int GetVideoCodecId(int* out) = 0;
    virtual int GetVideoFrameRate(int* out) = 0;
    virtual int LockReading() = 0;
    virtual int RefillAudioFrom(int64_t timeStamp) = 0;
    virtual int UnlockReading() = 0;
    virtual int GetVideoSize(int* width, int* height) = 0;

protected:
    virtual ~IFFmpegDemuxer() = default;
};

class IFFmpegVideoDecoder {
public:
    virtual int GetWidth(int* out) = 0;
    virtual int GetHeight(int* out) = 0;
    virtual int SetDiscardLevel(int level) = 0;
    virtual int DropPackets(int count) = 0;
    virtual int SetHeavyStream(int flag) = 0;
    virtual int SetOpenGLVersion(int version) = 0;

protected:
    virtual ~IFFmpegVideoDecoder() = default;
};

class IFFmpegAudioDecoder {
public:
    virtual int Reserved0() { return 0; }
    virtual int Reserved1() { return 0; }
    virtual int LockDecoding() = 0;
    virtual int ReconnectInput(int track) = 0;
    virtual int UnlockDecoding() = 0;

protected:
    virtual ~IFFmpegAudioDecoder() = default;
};

class IVideoRenderer {
public:
    virtual int SetTimeBase(double value) = 0;
    virtual int SetSeekTarget(double seconds) = 0;
    virtual int GetCurrentTime(double* seconds) = 0;
    virtual int SetStartPts(double value) = 0;
    virtual int Refresh(int flag) = 0;
    // The facade's audio service command 1 lands here; it does nothing.
    virtual int Ignore(int a, int b, int* p) = 0;
    // The video decoder's quality control, given at every load; null clears it.
    virtual int SetQualityControl(IQualityControl*) { return PLAYER_FAILED; }

protected:
    virtual ~IVideoRenderer() = default;
};

class IAudioRenderer {
public:
    virtual int SetAudioTimeBase(double value) = 0;
    virtual int SetAudioSampleRate(int value) = 0;
    virtual int SetAudioChannels(int value) = 0;
    virtual int SetAudioSampleFormat(int value) = 0;
    virtual int SetSeekPosition(double seconds) = 0;
    virtual int GetAudioClock(double* out) = 0;
    virtual int BeginSeek(double seconds) = 0;
    virtual int SetOutputStopped(int stopped) = 0;
    // Sound is handed out this much ahead of the reference clock, so it is heard in step with the pictures.
    virtual int SetOutputLatency(int milliseconds) = 0;
    virtual int RenderAudio(uint8_t* buffer, int length) = 0;
    virtual int FlushPcm() = 0;

protected:
    virtual ~IAudioRenderer() = default;
};

}  // namespace ios_vexo_player

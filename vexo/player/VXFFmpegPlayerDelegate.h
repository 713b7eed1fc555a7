#pragma once
// What the FFmpeg player object tells its delegate (the FFmpeg player screen). Events arrive on the core's
// threads, except playbackDidFinish, which arrives on the main thread.
#include <cstdint>
#include <memory>

struct AVFrame;

namespace platform {
class Image;
}

namespace vexo {

// The error record of encounterError: the core's code and two pointers that are always null.
struct _EMSG {
    int32_t code = 0;
    void* reserved1 = nullptr;
    void* reserved2 = nullptr;
};

class VXFFmpegPlayerDelegate {
public:
    virtual ~VXFFmpegPlayerDelegate() = default;

    virtual void setPrepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                                   uint32_t frameHeight) = 0;
    // Frames reach only a delegate that answers true here.
    virtual bool respondsToRefreshWithVideoFrameBufferData() const { return false; }
    virtual void refreshWithVideoFrameBufferData(const AVFrame*) {}
    virtual void refreshSubtitleWithImage(std::shared_ptr<platform::Image>) {}
    virtual void playbackDidFinish() = 0;
    virtual void notifySeekPos(int64_t position) = 0;
    virtual void notifyReadIndex(int64_t position) = 0;
    // The record lives only for the call.
    virtual void encounterError(const _EMSG* message) = 0;
    virtual void prepareBuffering(void*) {}
    virtual void waitNetworkData(void* data) = 0;
    // The percentage lives only for the call.
    virtual void updateBufferingProgress(const int32_t* percent) = 0;
    virtual void resumeFromWaitNetworkData(void* data) = 0;
    virtual void loadFinished(void* data) = 0;
    virtual void closeFinished(void* data) = 0;
    virtual void previewStarted(void*) {}
    virtual void previewStopped(void*) {}
    virtual void previewCaptured(void*) {}
    virtual void frameCaptured(void*) {}
    // Writes the current download speed.
    virtual void getDownloadSpeed(int32_t* speed) = 0;
    // The media's duration after a load is accepted, to a delegate that answers true here.
    virtual bool respondsToSetTotalTime() const { return false; }
    virtual void setTotalTime(double) {}
};

}  // namespace vexo

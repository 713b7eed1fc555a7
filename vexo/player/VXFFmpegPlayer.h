#pragma once
// The object through which the player screens drive the process-wide player core: it creates the core with
// the device's description, turns the core's 20 events into messages to its delegate, and owns the audio
// output. Only one lives at a time; freeing it destroys the core.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "vexo/player/VXFFmpegPlayerDelegate.h"

namespace vexo {

class VXCoreAudio;

class VXFFmpegPlayer : public std::enable_shared_from_this<VXFFmpegPlayer> {
public:
    // null when the core cannot be created.
    static std::shared_ptr<VXFFmpegPlayer> create();
    ~VXFFmpegPlayer();
    VXFFmpegPlayer(const VXFFmpegPlayer&) = delete;
    VXFFmpegPlayer& operator=(const VXFFmpegPlayer&) = delete;

    // The core's device class for a hardware model identifier.
    static int32_t deviceClassOfMachine(const std::string& machine);
    // A texture side for a picture side: the next power of two, at least 1024 from 257 pixels up; 0 stays 0.
    static uint32_t textureSide(uint32_t side);

    // 1 accepted, 0 refused.
    int32_t load(const char* url, double initialPos, bool isRemoteFile);
    int32_t play();
    // Returns once the core has paused.
    int32_t pause();
    // 1 passed on, 0 ignored (only while playing or paused).
    int32_t seek(double position);
    int32_t close();
    bool isLoaded() const;
    bool isPlayed() const;
    bool isPaused() const;
    bool isClosed() const;
    double getMediaDuration() const;
    double getMediaCurTime() const;
    void enableLoopFilter(bool enabled);
    int32_t switchAudioTrack(int32_t index);
    // The core's answer; -1 without asking it for any version but 1 and 2.
    int32_t setOpenGLVersion(int32_t version);
    // 1 created, 0 one existed already.
    int32_t createAudioService();
    int32_t destroyAudioService();
    // 1 switched, 0 no audio output.
    int32_t switchAudioTrackService();
    void render(const AVFrame* frame);
    void notifyFinish();

    std::shared_ptr<VXFFmpegPlayerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VXFFmpegPlayerDelegate> delegate);

    // The audio output while it exists.
    VXCoreAudio* audioService() const {
        std::lock_guard<std::mutex> guard(m_audioLock);
        return m_pAudioService.get();
    }

private:
    VXFFmpegPlayer() = default;
    bool init();
    int32_t stateWord() const;
    void registerCallbacks();

    // The audio output is made on the graph thread (the core finds sound), torn down there when a close
    // ends and on the main thread (the application going inactive, this object's end): the pointer is
    // taken and changed under the lock only.
    mutable std::mutex m_audioLock;
    std::unique_ptr<VXCoreAudio> m_pAudioService;
    mutable std::mutex m_delegateLock;
    std::weak_ptr<VXFFmpegPlayerDelegate> m_delegate;
};

}  // namespace vexo

#pragma once
// The player interface over the FFmpeg player object: turns a URL and the local flag into the object's
// arguments and maps the core's state bits to the interface's state numbers. Without a player object
// every operation does nothing and answers zero or false.
#include <memory>
#include <string>

#include "vexo/player/VXPlayerDelegate.h"

namespace vexo {

class VXFFmpegPlayer;
class VXFFmpegPlayerDelegate;

class VXVideoPlayer : public VXPlayerDelegate {
public:
    static std::shared_ptr<VXVideoPlayer> create();

    bool loadMediaFile(const platform::URL& url, bool isLocalFile, double initPlaybackTime) override;
    void play() override;
    void pause() override;
    void stop() override;
    void close() override;
    void closeVideo();
    void seekTime(double seconds) override;
    double duration() override;
    double currentTime() override;
    std::string url() const override { return _url; }
    void setUrl(const std::string& url) override { _url = url; }
    int32_t state() override;

    std::shared_ptr<VXFFmpegPlayerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VXFFmpegPlayerDelegate> delegate);
    void createAudioService();
    void destroyAudioService();
    void enableLoopFilter(bool enabled);
    void switchAudioTrack(int32_t index);
    void setOpenGLVersion(int32_t version);

    // The player object; null when the core could not be created.
    const std::shared_ptr<VXFFmpegPlayer>& player() const { return _player; }

private:
    VXVideoPlayer() = default;
    std::string _url;
    std::shared_ptr<VXFFmpegPlayer> _player;
};

}  // namespace vexo

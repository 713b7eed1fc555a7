#pragma once
// The overlay view of every player screen: a top bar (done, name, elapsed time, progress, total time) and
// a bottom bar (previous, rewind, play or pause, forward, next, television, mute, orientation lock, scale
// mode) laid over the picture, shown and hidden together, and a one-line information panel. Every control
// reports to the delegate.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
class Slider;
}  // namespace platform

namespace vexo {

class VXPlayerViewDelegate;

class VXPlayerView : public platform::View {
public:
    static std::shared_ptr<VXPlayerView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    std::shared_ptr<VXPlayerViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXPlayerViewDelegate> delegate) { _delegate = std::move(delegate); }

    void setControlViewHidden(bool hidden);
    bool controlViewHidden() const;
    void setElapsedTime(double seconds);
    void setTotalTime(double seconds);
    // The elapsed time last shown.
    double currentElapsedTime() const { return _elapsed; }
    double totalTime() const { return _total; }
    void showVideoInfo(const std::string& name);
    void hideVideoInfo();
    bool videoInfoHidden() const;
    void setButtonForPlayState(bool playing);
    bool showsPlayingState() const { return _playing; }
    void enableForwardAndBackwardControl(bool enabled);
    void enableControl(bool enabled);
    void setPreviousButtonEnabled(bool enabled);
    void setNextButtonEnabled(bool enabled);
    void setNextAndPreviousButtonHidden(bool hidden);
    // Every control fully opaque.
    void setAllSubviewAlpha();
    void setCurrentVolume(float volume);
    float currentVolume() const { return _volume; }
    void setMute(bool muted);
    bool isMute() const { return _muted; }
    void setControlLocked(bool locked);
    void setOrientationLocked(bool locked);
    void setSmartPlayerButtonHidden(bool hidden);
    // The download task whose pieces the progress bar follows (none for a local item).
    void setDownloadRecordHash(std::optional<std::string> hash) { _downloadRecordHash = std::move(hash); }
    const std::optional<std::string>& downloadRecordHash() const { return _downloadRecordHash; }
    // Redraws the downloaded part of the progress bar.
    void updateDownloadBlock();

    const std::shared_ptr<platform::View>& controlView() const { return _controlView; }
    const std::shared_ptr<platform::Button>& playButton() const { return _play; }
    const std::shared_ptr<platform::Button>& previousButton() const { return _previous; }
    const std::shared_ptr<platform::Button>& nextButton() const { return _next; }
    const std::shared_ptr<platform::Button>& forwardButton() const { return _forward; }
    const std::shared_ptr<platform::Button>& backwardButton() const { return _backward; }
    const std::shared_ptr<platform::Button>& smartPlayerButton() const { return _smartPlayer; }
    const std::shared_ptr<platform::Button>& doneButton() const { return _done; }
    const std::shared_ptr<platform::Slider>& progressView() const { return _progress; }
    const std::shared_ptr<platform::Label>& elapsedLabel() const { return _elapsedLabel; }
    const std::shared_ptr<platform::Label>& totalLabel() const { return _totalLabel; }
    const std::shared_ptr<platform::Label>& infoLabel() const { return _info; }

private:
    std::shared_ptr<platform::Button> addButton(const std::shared_ptr<platform::View>& bar,
                                                const std::string& title,
                                                std::function<void(VXPlayerViewDelegate&)> report);
    void refreshProgress();
    template <class Call>
    void tell(Call call) const;

    std::weak_ptr<VXPlayerViewDelegate> _delegate;
    std::shared_ptr<platform::View> _controlView, _topBar, _bottomBar;
    std::shared_ptr<platform::Button> _done, _previous, _backward, _play, _forward, _next, _smartPlayer,
        _mute, _lock, _scale;
    std::shared_ptr<platform::Slider> _progress;
    std::shared_ptr<platform::Label> _elapsedLabel, _totalLabel, _info;
    std::optional<std::string> _downloadRecordHash;
    double _elapsed = 0, _total = 0;
    float _volume = 0;
    bool _playing = false, _muted = false, _locked = false;
};

}  // namespace vexo

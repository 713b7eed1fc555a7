#pragma once
// The root view of every player screen: the top bar with the leave button and the time progress, the
// transport bar at the bottom and the side panel at the right edge float over the picture, which a
// subclass supplies. The three groups slide off the screen and back together, are laid out for the status
// bar's orientation and share one delegate; the screen's state is passed on to them. A line of video
// information can be shown at the top-left.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace vexo {

class VXPlayerControlView;
class VXPlayerLeftView;
class VXPlayerNavigationBar;
class VXPlayerViewDelegate;

class VXPlayerView : public platform::View {
public:
    // The time the groups take to slide in or out.
    static constexpr double kSlideDuration = 0.5;
    static constexpr double kNavigationBarHeight = 44;

    static std::shared_ptr<VXPlayerView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void createPlayControlView();
    void createNavigationBar();
    void layoutSubviews() override;

    // Given to the transport bar, the top bar and the side panel, in this order.
    void setDelegate(std::weak_ptr<VXPlayerViewDelegate> delegate);
    std::shared_ptr<VXPlayerViewDelegate> delegate() const;

    bool controlViewHidden() const { return _barHidden; }
    // Slides the three groups out of the screen or back; the same state twice does nothing.
    void setControlViewHidden(bool hidden);
    // The gap between the shown transport bar and the bottom: 65 on a tablet, 25 on a phone.
    static double controlPanelBottomOffsetY();
    void setAllSubviewAlpha();
    void showVideoInfo(const std::string& text);
    void hideVideoInfo();
    bool videoInfoHidden() const;
    // The view that shows the picture; the base has none.
    virtual std::shared_ptr<platform::View> contentView() const;
    // The lock lives in the controls' own owners; here it changes nothing.
    void setControlLocked(bool) {}

    void setTotalTime(double seconds);
    void setElapsedTime(double seconds);
    double currentElapsedTime() const;
    double totalTime() const;
    void setDownloadRecordHash(std::optional<std::string> hash);
    void updateDownloadBlock();
    void setButtonForPlayState(bool playing);
    bool showsPlayingState() const;
    void setNextAndPreviousButtonHidden(bool hidden);
    void enableForwardAndBackwardControl(bool enabled);
    void setSmartPlayerButtonHidden(bool hidden);
    // A number: enabled when its integer value is not 0.
    void setNextButtonEnabled(long number);
    void setPreviousButtonEnabled(long number);
    void setMute(bool muted);
    bool isMute() const;
    void setScaleModeButtonHidden(bool hidden);
    void setOrientationLocked(bool locked);
    // To the transport bar, then the side panel.
    void setCurrentVolume(float volume);
    float currentVolume() const;
    // To the transport bar, then the top bar.
    void enableControl(bool enabled);

    const std::shared_ptr<VXPlayerControlView>& controlPanelView() const { return _controlPanelView; }
    const std::shared_ptr<VXPlayerLeftView>& leftCtlView() const { return _leftCtlView; }
    const std::shared_ptr<VXPlayerNavigationBar>& naviBar() const { return _naviBar; }
    const std::shared_ptr<platform::Label>& videoInfoLabel() const { return _viewVideoInfo; }
    const std::shared_ptr<platform::Button>& playButton() const;
    const std::shared_ptr<platform::Button>& previousButton() const;
    const std::shared_ptr<platform::Button>& nextButton() const;
    const std::shared_ptr<platform::Button>& smartPlayerButton() const;

private:
    // W and H of the screen in the status bar's orientation.
    static platform::Size screenSize();

    std::shared_ptr<VXPlayerControlView> _controlPanelView;
    std::shared_ptr<VXPlayerLeftView> _leftCtlView;
    std::shared_ptr<VXPlayerNavigationBar> _naviBar;
    bool _barHidden = false;
    std::shared_ptr<platform::Label> _viewVideoInfo;
};

}  // namespace vexo

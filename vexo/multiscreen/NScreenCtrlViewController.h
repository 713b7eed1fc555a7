#pragma once
// The remote control of the connected television: it hands one video or song to the device, shows the
// remote panel, turns button presses into commands, polls the device's play info every second and shows
// it, follows connection loss, reconnection and WiFi loss, and tells the screen that handed the media over
// when remote control ends. One instance for the process.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "vexo/multiscreen/NScreenConnectModel.h"

namespace platform {
class Control;
class Timer;
}  // namespace platform

namespace vexo {

class NScreenControlModel;
class NScreenControlView;

inline constexpr const char* VXNoti_playnscreenstatus = "VXNoti_playnscreenstatus";

// The screen that handed its media over and resumes local playing when remote control ends.
class NScreenQuitDelegate {
public:
    virtual ~NScreenQuitDelegate() = default;
    // Remote playing was stopped with the stop button.
    virtual void playClientStatus() {}
    // Whether playNScreenStatus is implemented; without it quitting posts "VXNoti_playnscreenstatus".
    virtual bool respondsToPlayNScreenStatus() const { return false; }
    // Remote control was quit; the last position the device reported, in seconds.
    virtual void playNScreenStatus(double /*seconds*/) {}
};

class NScreenCtrlViewController : public platform::ViewController, public NScreenStatusDelegate {
public:
    static std::shared_ptr<NScreenCtrlViewController> sharedNScreenCtrlViewController();
    NScreenCtrlViewController();
    ~NScreenCtrlViewController() override;

    bool isPlaying() const { return _bPlaying; }
    void setMediaName(const std::string& name, const std::string& url, double startTime);
    void startPlay();
    void showWithViewController(const std::shared_ptr<platform::ViewController>& controller);
    void initStatus();
    void startControl();
    const std::shared_ptr<NScreenControlView>& nscreenControlView() const { return _nscreenControlView; }
    const std::shared_ptr<NScreenControlModel>& nscreenControlModel() const { return _nscreenControlModel; }
    void setNscreenQuitDelegate(std::weak_ptr<NScreenQuitDelegate> delegate) {
        _nscreenQuitDelegate = std::move(delegate);
    }
    double currentPlaybackTime() const { return _currentPlayTime; }
    bool playFinished() const { return _bFinishPlay; }
    bool Hidden() const;
    void hide();
    void maximize();
    const std::string& currenMediaName() const { return _mediaName; }
    const std::string& currentUrl() const { return _mediaUrl; }
    bool isPolling() const;

    // Status delegate.
    void didReceivePlayInfo(const platform::Value& info) override;
    void didLoseConnect() override;
    void didReConnect() override;
    void wifiConnectDidChange(bool reachable) override;

    // Panel callbacks.
    void controlAction(platform::Control& sender);
    void sliderAction();

private:
    void setUp();
    void startPlayInfoPoll(double delay);
    void stopPlayInfoPoll();
    void endControl();
    void showToast(const char* text);
    std::string displayNameForUrl(const std::string& url) const;

    std::shared_ptr<NScreenControlView> _nscreenControlView;
    std::shared_ptr<NScreenControlModel> _nscreenControlModel;
    std::weak_ptr<NScreenQuitDelegate> _nscreenQuitDelegate;
    std::shared_ptr<platform::Timer> _getPlayInfoTimer;
    std::uint64_t _pollStartToken = 0;
    int _currentPlayTime = 0;
    bool _bpause = false;
    bool _bmute = false;
    bool _bFinishPlay = false;
    bool _bPlaying = false;
    double _starttime = 0;
    std::string _mediaUrl;
    std::string _mediaName;
};

}  // namespace vexo

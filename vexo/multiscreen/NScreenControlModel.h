#pragma once
// Turns the remote control screen's commands into messages for the connected device. Every command
// answers false at once, sending nothing, while no device is connected.
#include <functional>
#include <memory>
#include <string>

#include "vexo/multiscreen/NScreenDevice.h"
#include "vexo/multiscreen/NScreenModel.h"

namespace vexo {

// The first version whose devices answer the current play-info request.
inline constexpr const char* kNScreenPlayInfoVersion = "0.4.8.0";

class NScreenControlModel {
public:
    // Shares the bridge of the shared search model.
    static std::shared_ptr<NScreenControlModel> create();

    bool startVideoWithUrl(const std::string& url, const std::string& videoName, int position,
                           int protocolFlag);
    bool startAudioWithUrl(const std::string& url, const std::string& audioName, int position);
    bool volumeUp();
    bool volumeDown();
    bool volumeMute(int mute);
    bool seektoPosition(int seconds);
    bool pauseResume();
    bool stopPlay();
    // 0xF01E for a device whose version text is "0.4.8.0" or later as plain text; else 0xF00E while the
    // current media is an audio file, 0xF00F otherwise.
    bool getPlayInfo();

    const std::shared_ptr<NScreenModel>& nscreenModel() const { return _nscreenModel; }
    void setNscreenModel(std::shared_ptr<NScreenModel> model) { _nscreenModel = std::move(model); }
    const NScreenDevicePtr& connectedDevice() const { return _connectedDevice; }
    void setConnectedDevice(NScreenDevicePtr device) { _connectedDevice = std::move(device); }
    // The remote control screen's current media name (read by the version rule).
    void setCurrentMediaName(std::function<std::string()> provider) {
        _currentMediaName = std::move(provider);
    }

private:
    std::shared_ptr<NScreenModel> _nscreenModel;
    NScreenDevicePtr _connectedDevice;
    std::function<std::string()> _currentMediaName;
};

}  // namespace vexo

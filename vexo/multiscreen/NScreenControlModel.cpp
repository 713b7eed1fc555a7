#include "vexo/multiscreen/NScreenControlModel.h"

#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/multiscreen/NScreenConnectModel.h"

namespace vexo {

std::shared_ptr<NScreenControlModel> NScreenControlModel::create() {
    auto model = std::make_shared<NScreenControlModel>();
    model->_nscreenModel = NScreenConnectModel::shareNScreenConnectModel()->nscreenModel();
    return model;
}

bool NScreenControlModel::startVideoWithUrl(const std::string& url, const std::string& videoName,
                                            int position, int protocolFlag) {
    if (!_connectedDevice) return false;
    return _nscreenModel->startVideo(_connectedDevice->ipAddr(), url, videoName, position, protocolFlag);
}

bool NScreenControlModel::startAudioWithUrl(const std::string& url, const std::string& audioName,
                                            int position) {
    if (!_connectedDevice) return false;
    return _nscreenModel->startMusic(_connectedDevice->ipAddr(), url, audioName, position);
}

bool NScreenControlModel::volumeUp() {
    return _connectedDevice && _nscreenModel->volumeUp(_connectedDevice->ipAddr());
}
bool NScreenControlModel::volumeDown() {
    return _connectedDevice && _nscreenModel->volumeDown(_connectedDevice->ipAddr());
}
bool NScreenControlModel::volumeMute(int mute) {
    return _connectedDevice && _nscreenModel->volumeMute(_connectedDevice->ipAddr(), mute);
}
bool NScreenControlModel::seektoPosition(int seconds) {
    return _connectedDevice && _nscreenModel->seek(_connectedDevice->ipAddr(), seconds);
}
bool NScreenControlModel::pauseResume() {
    return _connectedDevice && _nscreenModel->pauseResume(_connectedDevice->ipAddr());
}
bool NScreenControlModel::stopPlay() {
    return _connectedDevice && _nscreenModel->stopPlay(_connectedDevice->ipAddr());
}

bool NScreenControlModel::getPlayInfo() {
    if (!_connectedDevice) return false;
    const std::string ip = _connectedDevice->ipAddr();
    const auto version = _connectedDevice->version();
    // Compared as plain text, character by character: "0.4.10.0" and "0.4.8" sort before "0.4.8.0" and get
    // the old requests.
    if (version && version->compare(kNScreenPlayInfoVersion) >= 0)
        return _nscreenModel->getPlayInfo(ip, false);
    if (_currentMediaName && StringMovie::isAudioFile(_currentMediaName()))
        return _nscreenModel->getOldVersionMusicInfo(ip);
    return _nscreenModel->getPlayInfo(ip, true);
}

}  // namespace vexo

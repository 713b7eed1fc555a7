// The television hand-over of the common player screen: the link to the last used television is kept
// alive while the screen is up, the TV button hands the item with its position to the remote control (or
// opens the device search), and leaving the remote control plays on the device again.
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/NScreenSearchViewController.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/player/VXPlayerView.h"
#include "vexo/player/VXPlayerViewController.h"

namespace vexo {

// Takes one of three ways: with no device it starts a search whose end arrives in
// didFinishSearchDevice, a known but disconnected device is reconnected, and a connected one is
// left alone. The delegate is set before the search starts, so its result has somewhere to go;
// viewWillDisappear clears it again.
void VXPlayerViewController::startDeviceLink() {
    auto model = NScreenConnectModel::shareNScreenConnectModel();
    auto device = model->ConnectDevice();
    if (!device) {
        model->setConnectDelegate(std::static_pointer_cast<NScreenConnectDelegate>(self()));
        model->searchPeerWithtimeOut(3.0);
    } else if (!device->connected()) {
        model->reConnectDevice();
    }
}

void VXPlayerViewController::didFinishSearchDevice() {
    const std::string path = platform::FileManager::homeDirectory() + kLastConnectDeviceFile;
    const auto stored = platform::KeyedUnarchiver::unarchiveValueWithFile(path);
    // A missing file or a stored value that is not a string ends the attempt without connecting.
    if (!stored || !stored->string()) return;
    auto model = NScreenConnectModel::shareNScreenConnectModel();
    const auto peers = model->peerArray();
    if (!peers) return;
    for (const auto& device : *peers) {
        if (device && device->name() == *stored->string()) {
            model->connectDevice(device);
            // The first peer with the stored name is taken, so a second one of the same name is
            // not connected as well.
            break;
        }
    }
}

void VXPlayerViewController::smartPlayerInside() {
    pause();
    auto device = NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice();
    if (!device || !device->connected()) {
        showSmartPlayerSearchView();
        return;
    }
    _enterGigScreen = true;
    // The current record's status and the list of running downloads are both read before
    // stopAllDownload, because restartDownloadsAfterTelevision needs them as they were before the
    // stop.
    auto model = VXDownloadModel::sharedVXDownloadModel();
    if (!isLocalPlaying())
        if (auto net = std::dynamic_pointer_cast<VXNetDownloadRecord>(currentRecord()))
            _playingRecordStateBackup = net->status();
    _stoppedForTelevision = model->downloadingArray();
    model->stopAllDownload();
    showPhoneCtrlView();
}

void VXPlayerViewController::showPhoneCtrlView() {
    if (!_nscreenCtrlViewController)
        _nscreenCtrlViewController = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    _nscreenCtrlViewController->initStatus();
    _nscreenCtrlViewController->setNscreenQuitDelegate(std::static_pointer_cast<NScreenQuitDelegate>(self()));
    // The position is saved before the record's playbackProgress is read below, so the television
    // starts where the device stopped.
    saveCurrentPlaybackTime();
    auto record = currentRecord();
    if (!record) return;
    const std::string fullPath = record->fullPath().value_or("");
    VexoNet::sharedVexoNet()->SetNplusFile(fullPath);
    std::string url = record->smartPlayerUrl();
    // For a seed file the address comes from the record the model holds under the same URL; if it
    // holds none, the record's own address stays.
    if (StringMovie::isSeedFile(fullPath))
        if (auto held = VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(record->url()))
            url = held->smartPlayerUrl();
    _nscreenCtrlViewController->setMediaName(currentVideoName(), url,
                                             static_cast<double>(record->playbackProgress()));
    _nscreenCtrlViewController->nscreenControlView()->show();
    _nscreenCtrlViewController->startControl();
    if (auto v = playerView()) v->setControlViewHidden(true);
}

void VXPlayerViewController::showSmartPlayerSearchView() {
    auto search = NScreenSearchViewController::create();
    search->setfromConfig(false);
    search->presentWithViewController(self());
}

void VXPlayerViewController::restartDownloadsAfterTelevision() {
    auto model = VXDownloadModel::sharedVXDownloadModel();
    // The list is moved out and cleared first, so a second call on the way back does not start the
    // same tasks again.
    auto stopped = std::move(_stoppedForTelevision);
    _stoppedForTelevision.clear();
    auto current =
        isLocalPlaying() ? nullptr : std::dynamic_pointer_cast<VXNetDownloadRecord>(currentRecord());
    for (const auto& task : stopped)
        if (task && task != current) model->startDownload(task, false);
    // The current record is started only if a hand-over had begun. Its earlier status is then put
    // back, unless that was the playing status.
    if (current && _enterGigScreen) {
        model->startDownload(current, true);
        if (_playingRecordStateBackup != kDownloadStatusPlaying)
            current->setStatus(_playingRecordStateBackup);
    }
}

void VXPlayerViewController::playClientStatus() {
    // This has to come before _enterGigScreen is cleared, since the restart of the current record
    // depends on that flag.
    restartDownloadsAfterTelevision();
    play();
    _enterGigScreen = false;
    // Without this reference televisionHasTouches() is false, so taps reach the player overlay
    // again; the next hand-over fetches the shared controller anew.
    _nscreenCtrlViewController.reset();
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);
}

void VXPlayerViewController::playNScreenStatus(double seconds) {
    restartDownloadsAfterTelevision();
    play();
    // The seek follows play(), so the device goes on from the position passed in and not from
    // where it was paused.
    seekTime(seconds);
    _nscreenCtrlViewController.reset();
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);
}

}  // namespace vexo

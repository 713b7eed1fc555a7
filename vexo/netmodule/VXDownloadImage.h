#pragma once
// The download module's images ("NetTask" module): each method returns one picture, from the module's
// common folder or from its folder for the device type.
#include <memory>

#include "vexo/uikit/VXImage.h"

namespace vexo {

class VXDownloadImage : public VXImage {
public:
    static const VXDownloadImage& classObject();
    std::string moduleName() const override { return "NetTask"; }

    static ImagePtr btnAccelerate(bool flag);
    static ImagePtr btnBackground(bool flag);
    static ImagePtr btnDownloading();
    static ImagePtr btnDownloadStop();
    static ImagePtr btnDownloadWaiting();
    static ImagePtr btnDownloadSlow();
    static ImagePtr btnDownloadPause();
    static ImagePtr tabButtonBg();
    static ImagePtr tabButtonHighlightedItemBg();
    static ImagePtr btnCloudStorage();
    static ImagePtr stateCloudStorage();
    static ImagePtr fileTypeUnknown();
    static ImagePtr cloud();
    static ImagePtr fileTypeImage();
    static ImagePtr fileTypeVideo();
    static ImagePtr fileTypeAudio();
    static ImagePtr thumbnailFrame();
    static ImagePtr deleteDownload(bool flag);
    static ImagePtr addCloud(bool flag);
    static ImagePtr Trash();
};

// The download module's three metrics.
class VXDownloadLayout {
public:
    static double taskListAccessoryViewWidth() { return 150; }
    static double progressWidth() { return 240; }
    // 86 on tablets, 48 on phones.
    static double tableViewCellHeight();
};

}  // namespace vexo

/*
 * Maps each named picture of the download module to a file name and loads it through the lookup
 * inherited from VXImage. The helper common() asks for the module's common folder and device() for
 * the folder of the device type. Both go through one shared object, whose moduleName() tells the
 * lookup which module to search.
 */
#include "vexo/netmodule/VXDownloadImage.h"

#include "vexo/foundation/VXDevice.h"

namespace vexo {

namespace {
VXImage::ImagePtr common(const char* file) {
    return VXDownloadImage::classObject().commonImageWithName(file);
}
VXImage::ImagePtr device(const char* file) { return VXDownloadImage::classObject().imageWithName(file); }
}  // namespace

// The lookups are member functions that need an object to learn the module name. This one is built
// on first use, which C++ makes thread-safe, and holds for the rest of the run.
const VXDownloadImage& VXDownloadImage::classObject() {
    static const VXDownloadImage object;
    return object;
}

VXImage::ImagePtr VXDownloadImage::btnAccelerate(bool flag) {
    return common(flag ? "btn_Accelerate.png" : "btn_AccelerateNo.png");
}
// True means the highlighted look, as VXDownloadButton uses it for the highlighted state.
VXImage::ImagePtr VXDownloadImage::btnBackground(bool flag) {
    return common(flag ? "btn_bg_h.png" : "btn_bg.png");
}
VXImage::ImagePtr VXDownloadImage::btnDownloading() { return common("btn_download.png"); }
VXImage::ImagePtr VXDownloadImage::btnDownloadStop() { return common("btn_download_suspended.png"); }
VXImage::ImagePtr VXDownloadImage::btnDownloadWaiting() { return common("btn_download_wait.png"); }
VXImage::ImagePtr VXDownloadImage::btnDownloadSlow() { return common("btn_download_slow.png"); }
VXImage::ImagePtr VXDownloadImage::btnDownloadPause() { return common("btn_DownloadPause.png"); }
VXImage::ImagePtr VXDownloadImage::tabButtonBg() { return device("tabButton_bg.png"); }
VXImage::ImagePtr VXDownloadImage::tabButtonHighlightedItemBg() {
    return device("tabButton_highlighted_item_bg.png");
}
VXImage::ImagePtr VXDownloadImage::btnCloudStorage() { return common("btn_Cloud-storage.png"); }
// Uses the same file name as tabButtonHighlightedItemBg() but looks in the common folder, so the
// two can give different pictures. Replacing one file does not change the other.
VXImage::ImagePtr VXDownloadImage::stateCloudStorage() { return common("tabButton_highlighted_item_bg.png"); }
VXImage::ImagePtr VXDownloadImage::fileTypeUnknown() { return common("thumbnail_unknown.png"); }
VXImage::ImagePtr VXDownloadImage::cloud() { return device("cloud.png"); }
VXImage::ImagePtr VXDownloadImage::fileTypeImage() { return common("thumbnail_pictures.png"); }
VXImage::ImagePtr VXDownloadImage::fileTypeVideo() { return common("thumbnail_video.png"); }
VXImage::ImagePtr VXDownloadImage::fileTypeAudio() { return common("thumbnail_music.png"); }
VXImage::ImagePtr VXDownloadImage::thumbnailFrame() { return common("thumbnail_frame.png"); }
VXImage::ImagePtr VXDownloadImage::deleteDownload(bool flag) {
    return device(flag ? "delete_press.png" : "delete_normal.png");
}
VXImage::ImagePtr VXDownloadImage::addCloud(bool flag) {
    return device(flag ? "Cloud_Storage_press.png" : "Cloud_Storage_normal.png");
}
// File names must match the resources letter for letter, capitals included, where the file system
// is case-sensitive.
VXImage::ImagePtr VXDownloadImage::Trash() { return device("Trash.png"); }

double VXDownloadLayout::tableViewCellHeight() { return VXIsPad() ? 86 : 48; }

}  // namespace vexo

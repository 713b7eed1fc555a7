#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <cctype>

#include "platform/base/AsciiText.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserPicturesFolder.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewController.h"

namespace platform {

namespace {

struct PickerFolders {
    std::string library;
    std::string camera;
};
PickerFolders& folders() { return *Singletons::get<PickerFolders>(); }

bool isImageName(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = asciiLower(name.substr(dot + 1));
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif";
}

}  // namespace

// The list of pictures the picker shows.
class ImagePickerController::List : public TableViewController {
public:
    ImagePickerController* picker = nullptr;
    std::vector<std::string> files;
    void viewWillAppear(bool animated) override {
        files = picker ? picker->availableImages() : std::vector<std::string>{};
        TableViewController::viewWillAppear(animated);
        if (auto t = tableView()) t->reloadData();
    }
    long tableViewNumberOfRowsInSection(TableView&, long) override { return static_cast<long>(files.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& ip) override {
        auto cell = TableViewController::tableViewCellForRowAtIndexPath(table, ip);
        const std::string& path = files[ip.row];
        cell->textLabel()->setText(path.substr(path.rfind('/') + 1));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        table.deselectRowAtIndexPath(ip, true);
        if (picker && ip.row < static_cast<long>(files.size())) picker->pickImageAtPath(files[ip.row]);
    }
};

void ImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(
    ImagePickerController& picker, const ImagePickerMediaInfo&) {
    picker.dismissViewControllerAnimated(true);
}

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

std::shared_ptr<ImagePickerController> ImagePickerController::create() {
    auto picker = make<ImagePickerController>();
    picker->initWithRootViewController(picker->list_);
    return picker;
}

ImagePickerController::ImagePickerController() {
    list_ = std::make_shared<List>();
    list_->picker = this;
    list_->setTitle(Bundle::systemText("Photos"));
    std::weak_ptr<List> weak = list_;
    list_->navigationItem()->setRightBarButtonItem(
        BarButtonItem::create(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
            if (auto l = weak.lock(); l && l->picker) l->picker->cancel();
        }));
}

ImagePickerController::~ImagePickerController() { list_->picker = nullptr; }

void ImagePickerController::loadView() {
    // A picker made without create() gets its list here.
    if (viewControllers().empty()) initWithRootViewController(list_);
    NavigationController::loadView();
}

std::string ImagePickerController::folderForSourceType(ImagePickerControllerSourceType type) {
    auto& f = folders();
    if (type == ImagePickerControllerSourceType::Camera)
        return f.camera.empty() ? homeDirectory() + "/Media/Camera" : f.camera;
    if (!f.library.empty()) return f.library;
    // The desktop user's pictures folder when it exists, else the sandbox's album.
    std::string pictures = userPicturesFolder();
    bool isDirectory = false;
    if (!pictures.empty() && FileManager::defaultManager()->fileExistsAtPath(pictures, &isDirectory) && isDirectory)
        return pictures;
    return savedPhotosFolder();
}

void ImagePickerController::setFolderForSourceType(ImagePickerControllerSourceType type,
                                                   const std::string& folder) {
    if (type == ImagePickerControllerSourceType::Camera)
        folders().camera = folder;
    else
        folders().library = folder;
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
    bool isDirectory = false;
    bool exists = FileManager::defaultManager()->fileExistsAtPath(folderForSourceType(type), &isDirectory);
    // The library is always there (maybe empty); a camera only when its folder is.
    return type != ImagePickerControllerSourceType::Camera || (exists && isDirectory);
}

void ImagePickerController::setSourceType(ImagePickerControllerSourceType t) {
    sourceType_ = t;
    list_->setTitle(Bundle::systemText(t == ImagePickerControllerSourceType::Camera ? "Camera" : "Photos"));
}

std::vector<std::string> ImagePickerController::availableImages() const {
    std::vector<std::string> folderList{folderForSourceType(sourceType_)};
    // The library also holds what the program saved to its album, as the platform's library does.
    if (sourceType_ != ImagePickerControllerSourceType::Camera && folderList[0] != savedPhotosFolder())
        folderList.push_back(savedPhotosFolder());
    std::vector<std::string> out;
    for (const auto& folder : folderList) {
        auto names = FileManager::defaultManager()->contentsOfDirectoryAtPath(folder);
        if (!names) continue;
        for (auto& n : *names)
            if (isImageName(n)) out.push_back(folder + "/" + n);
    }
    return out;
}

bool ImagePickerController::pickImageAtPath(const std::string& path) {
    auto image = Image::imageWithContentsOfFile(path);
    if (!image) return false;
    auto self = shared_from_this();
    ImagePickerMediaInfo info;
    info.originalImage = image;
    if (allowsEditing_) {
        info.editedImage = image;
        info.cropRect = Rect(Point{}, image->size());
    }
    info.referenceURL = URL::fileURLWithPath(path).absoluteString();
    if (auto d = delegate())
        d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    else
        dismissViewControllerAnimated(true);
    return true;
}

void ImagePickerController::cancel() {
    auto self = shared_from_this();
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
    else
        dismissViewControllerAnimated(true);
}

}  // namespace platform

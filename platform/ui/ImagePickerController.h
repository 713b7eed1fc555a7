#pragma once
// The image picker stand-in: a navigation controller listing the image files of a folder (one folder for
// the photo library, another standing for the camera's shots). Tapping a row picks that image for the
// delegate; Cancel cancels. The folders are settings, so tests and scripted runs supply the pictures.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace platform {

class Image;
class ImagePickerController;

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// What the delegate gets for a picked image.
struct ImagePickerMediaInfo {
    std::string mediaType = "public.image";
    std::shared_ptr<Image> originalImage;
    // The same image when editing is allowed (the stand-in does not crop).
    std::shared_ptr<Image> editedImage;
    Rect cropRect;
    std::string referenceURL;  // the picked file as a file URL
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // Without an override the picker just dismisses itself, as the platform does.
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const ImagePickerMediaInfo& info);
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public NavigationController {
public:
    static std::shared_ptr<ImagePickerController> create();
    ImagePickerController();
    ~ImagePickerController() override;
    void loadView() override;

    static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
    // The folder a source's images come from unless set: for the library and the saved photos album the
    // desktop user's pictures folder when it exists, else home "Media/DCIM/100APPLE"; home "Media/Camera"
    // for the camera.
    static std::string folderForSourceType(ImagePickerControllerSourceType type);
    static void setFolderForSourceType(ImagePickerControllerSourceType type, const std::string& folder);

    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return pickerDelegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { pickerDelegate_ = std::move(d); }
    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerControllerSourceType t);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool a) { allowsEditing_ = a; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> t) { mediaTypes_ = std::move(t); }

    // The image files offered now (full paths, sorted by name): the source's folder's, then for the library
    // and the saved photos album those saved to the sandbox's album (when that is another folder).
    std::vector<std::string> availableImages() const;
    // Picks the file (what tapping its row does); false when it cannot be read as an image.
    bool pickImageAtPath(const std::string& path);
    void cancel();

private:
    class List;
    std::weak_ptr<ImagePickerControllerDelegate> pickerDelegate_;
    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::vector<std::string> mediaTypes_{"public.image"};
    std::shared_ptr<List> list_;
};

}  // namespace platform

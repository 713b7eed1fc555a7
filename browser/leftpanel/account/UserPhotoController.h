#pragma once
// The account popover's change-avatar menu: the photo library or the camera in a picker popover; the
// picked picture is cropped and scaled to fill a 46-point square, drawn at scale 2 and handed to the
// account client's avatar upload. Back buttons on the picker's screens lead back to the menu (or, without
// a camera, to the signed-in screen).
#include <memory>

#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/popover/PVPopoverContainerViewProperties.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Image;
class PopoverController;
class View;
}  // namespace platform

namespace browser {

class PVPopoverController;

class UserPhotoController : public platform::ViewController,
                            public platform::ImagePickerControllerDelegate,
                            public platform::NavigationControllerDelegate,
                            public PopoverModalContent {
public:
    static constexpr double kAvatarSide = 46;
    static constexpr double kAvatarScale = 2;

    static std::shared_ptr<UserPhotoController> create() { return make<UserPhotoController>(); }
    ~UserPhotoController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    platform::Size contentSize() const { return {332, 199}; }
    static PVPopoverContainerViewProperties popoverPropertiesForUserCenter();

    void setPopover(const std::shared_ptr<PVPopoverController>& p) { _popover = p; }
    std::shared_ptr<PVPopoverController> popover() const { return _popover.lock(); }
    void setModalInPopover(bool modal) { _modal = modal; }
    bool isModalInPopover() const override { return _modal; }

    void onBack();
    void onPhotoLibButtonPress(const std::shared_ptr<platform::View>& sender);
    void onCameraButtonPress(const std::shared_ptr<platform::View>& sender);
    // Source 0 photo library, 1 camera; without a view the picker points at the account popover.
    void showImagePicker(int sourceType, const std::shared_ptr<platform::View>& triggleView);
    void backToSigned();
    void backToUserPhoto();

    void imagePickerControllerDidFinishPickingMediaWithInfo(
        platform::ImagePickerController& picker, const platform::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
    void navigationControllerWillShowViewController(platform::NavigationController& navigation,
                                                    platform::ViewController& shown, bool animated) override;

    // Where a picture of that size is drawn in the 46-point square: scaled to fill it, centred.
    static platform::Rect avatarDrawRect(platform::Size imageSize);
    // The square avatar image (92 × 92 pixels at scale 2); none for an empty picture.
    static std::shared_ptr<platform::Image> avatarImage(const platform::Image& picture);

    int step() const { return _step; }
    const std::shared_ptr<platform::Button>& photoBackBtn() const { return _photoBackBtn; }
    const std::shared_ptr<platform::Button>& cameraBackBtn() const { return _cameraBackBtn; }
    const std::shared_ptr<platform::PopoverController>& pickerPopover() const { return _pickerPopover; }
    const std::shared_ptr<platform::ImagePickerController>& picker() const { return _picker; }

private:
    void closePicker(bool animated);

    std::shared_ptr<platform::Button> _photoBackBtn, _cameraBackBtn;
    std::weak_ptr<platform::ViewController> _photoLibController;
    int _step = 0;
    bool _isBackFromCamera = false;
    std::shared_ptr<platform::PopoverController> _pickerPopover;
    std::shared_ptr<platform::ImagePickerController> _picker;
    std::weak_ptr<PVPopoverController> _popover;
    bool _modal = false;
};

}  // namespace browser

/*
 * Shows the avatar menu in the account popover, opens the system image picker in a second popover
 * and uploads the chosen picture as a square avatar. Both menu buttons lead to showImagePicker,
 * which sets _step before the picker announces its first screen; the navigation callback reads
 * _step to decide which back button to place. It is 1 for a library about to show its first
 * screen, 2 once that screen is known, -1 for the camera and 0 when idle. A chosen picture runs
 * through avatarImage to KestoServicesManager, and backToSigned returns the account popover to the
 * signed-in screen.
 */
#include "browser/leftpanel/account/UserPhotoController.h"

#include <algorithm>

#include "browser/account/KestoServicesManager.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/shell/categories/ColorHex.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

bool hasCamera() {
    return platform::ImagePickerController::isSourceTypeAvailable(
        platform::ImagePickerControllerSourceType::Camera);
}

}  // namespace

// Dismisses a picker that is still open, since its delegates and back buttons hold this object
// weakly and would no longer reach it.
UserPhotoController::~UserPhotoController() {
    if (_pickerPopover) _pickerPopover->dismissPopoverAnimated(false);
}

PVPopoverContainerViewProperties UserPhotoController::popoverPropertiesForUserCenter() {
    return userCenterPopoverProperties(170);
}

void UserPhotoController::loadView() {
    auto v = platform::View::create({{0, 0}, contentSize()});
    setView(v);
    std::weak_ptr<UserPhotoController> weak =
        std::static_pointer_cast<UserPhotoController>(shared_from_this());
    auto title = platform::Label::create({0, 10, 332, 36});
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setBackgroundColor(platform::Color::clearColor());
    title->setText(localized("KLConfigMsg_Modify_Image"));
    v->addSubview(title);
    auto back = LMButton::buttonWithSchema(2);
    back->setFrame({20, 8, 60, 36});
    back->setTitle("  " + localized("KLCommonMsg_Back"), platform::ControlStateNormal);
    back->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    back->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->onBack();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(back);
    auto line = platform::View::create({10, 57, 312, 1});
    line->setBackgroundColor(ColorHex::colorForHex("E1E1E1"));
    v->addSubview(line);
    auto library = LMButton::buttonWithSchema(0);
    library->setFrame({20, 67, 292, 41});
    library->setTitle(localized("KLConfigMsg_Gallary_Image"), platform::ControlStateNormal);
    library->addTarget(
        this,
        [weak](platform::Control& sender, platform::Event*) {
            // The pressed button is passed on as the view the picker popover points at.
            if (auto s = weak.lock()) s->onPhotoLibButtonPress(sender.sharedView());
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(library);
    auto camera = LMButton::buttonWithSchema(1);
    camera->setFrame({20, 128, 292, 41});
    camera->setTitle(localized("KLConfigMsg_Camera_Image"), platform::ControlStateNormal);
    camera->addTarget(
        this,
        [weak](platform::Control& sender, platform::Event*) {
            if (auto s = weak.lock()) s->onCameraButtonPress(sender.sharedView());
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(camera);
}

void UserPhotoController::viewDidLoad() { _step = 0; }

// The picker has its own popover, so it is closed here when the menu gives way to another screen.
void UserPhotoController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    closePicker(false);
}

// The member is emptied before the popover is dismissed, so a nested call, for instance from
// viewWillDisappear, finds nothing left to close.
void UserPhotoController::closePicker(bool animated) {
    if (!_pickerPopover) return;
    auto popover = std::move(_pickerPopover);
    popover->dismissPopoverAnimated(animated);
    _picker.reset();
}

void UserPhotoController::onPhotoLibButtonPress(const std::shared_ptr<platform::View>& sender) {
    _isBackFromCamera = false;
    showImagePicker(0, sender);
}

void UserPhotoController::onCameraButtonPress(const std::shared_ptr<platform::View>& sender) {
    _isBackFromCamera = true;
    showImagePicker(1, sender);
}

// Source type 1 opens the camera and any other value the photo library. A picker that is still
// open is replaced.
void UserPhotoController::showImagePicker(int sourceType,
                                          const std::shared_ptr<platform::View>& triggleView) {
    auto keep = shared_from_this();
    _step = sourceType == 1 ? -1 : 1;
    auto me = std::static_pointer_cast<UserPhotoController>(keep);
    auto picker = platform::ImagePickerController::create();
    picker->setDelegate(std::weak_ptr<platform::ImagePickerControllerDelegate>(me));
    // The picker's own setDelegate hides the one of its navigation base class, hence the qualified
    // call. It is this second delegate that receives the screen changes on which the back buttons
    // depend.
    picker->NavigationController::setDelegate(std::weak_ptr<platform::NavigationControllerDelegate>(me));
    picker->setSourceType(sourceType == 1 ? platform::ImagePickerControllerSourceType::Camera
                                          : platform::ImagePickerControllerSourceType::PhotoLibrary);
    picker->setAllowsEditing(true);
    // Has to come before the new picker is stored, because closePicker also resets _picker.
    closePicker(false);
    _picker = picker;
    _pickerPopover = platform::PopoverController::create(picker);
    // Without a view to point from, the picker points at the account popover.
    auto anchor = triggleView;
    if (!anchor)
        if (auto account = _popover.lock(); account && account->view()) anchor = account->view();
    if (!anchor) anchor = PVPopoverController::keyView();
    if (anchor)
        _pickerPopover->presentPopoverFromRect(anchor->bounds(), anchor, platform::PopoverArrowDirectionUp,
                                               true);
    // The picker shows its first screen before any delegate is set: it is announced here.
    if (auto first = picker->topViewController())
        navigationControllerWillShowViewController(*picker, *first, false);
}

// Called for each screen the picker is about to show, and once directly by showImagePicker. The
// library's first screen gets the photo back button, camera screens get the camera one, and deeper
// library screens lose the custom button and use the bar's own.
void UserPhotoController::navigationControllerWillShowViewController(
    platform::NavigationController& navigation, platform::ViewController& shown, bool) {
    auto keep = shared_from_this();
    std::weak_ptr<UserPhotoController> weak = std::static_pointer_cast<UserPhotoController>(keep);
    navigation.navigationBar()->setBarStyle(platform::BarStyle::Default);
    if (auto backItem = navigation.navigationBar()->backItem()) backItem->setHidesBackButton(false);
    auto pickerView = navigation.view();
    const auto& subviews = pickerView->subviews();
    if (!subviews.empty()) {
        auto f = subviews[0]->frame();
        f.origin.y = 1;
        subviews[0]->setFrame(f);
        if (subviews.size() == 2) {
            auto g = subviews[1]->frame();
            g.origin.y = 42;
            subviews[1]->setFrame(g);
        }
    }
    // The custom back buttons go into the first subview, or into the picker's own view if it has
    // none.
    auto firstSubview = subviews.empty() ? pickerView : subviews[0];
    // Remembers the library's first screen. Moving on to 2 keeps an album opened later from being
    // taken for it.
    if (_step == 1) {
        _step = 2;
        _photoLibController = std::static_pointer_cast<platform::ViewController>(shown.shared_from_this());
    }
    // The pointer is weak, so after the library has gone it yields null and matches no screen.
    if (_photoLibController.lock().get() == &shown) {
        // Created once and added again whenever the first library screen returns. The camera test
        // is made at creation: with a camera the button leads back to this menu, without one
        // straight to the signed-in screen.
        if (!_photoBackBtn) {
            _photoBackBtn = platform::Button::create({7, 6, 48, 29});
            _photoBackBtn->setImage(
                platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_back_photo.png"),
                platform::ControlStateNormal);
            bool camera = hasCamera();
            _photoBackBtn->addTarget(
                this,
                [weak, camera](platform::Control&, platform::Event*) {
                    auto s = weak.lock();
                    if (!s) return;
                    if (camera)
                        s->backToUserPhoto();
                    else
                        s->backToSigned();
                },
                platform::ControlEventTouchUpInside);
        }
        firstSubview->addSubview(_photoBackBtn);
        return;
    }
    if (_photoBackBtn) _photoBackBtn->removeFromSuperview();
    if (_step == -1) {
        // Unlike the photo button, this one is made anew for each camera screen, so the old one
        // has to be taken out first.
        if (_cameraBackBtn) _cameraBackBtn->removeFromSuperview();
        _cameraBackBtn = platform::Button::create({7, 10, 63, 31});
        _cameraBackBtn->setImage(
            platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_back_camera.png"),
            platform::ControlStateNormal);
        _cameraBackBtn->addTarget(
            this,
            [weak](platform::Control&, platform::Event*) {
                if (auto s = weak.lock()) s->backToUserPhoto();
            },
            platform::ControlEventTouchUpInside);
        firstSubview->addSubview(_cameraBackBtn);
    } else if (_cameraBackBtn) {
        _cameraBackBtn->removeFromSuperview();
    }
}

// Scales the picture to fill the avatar square and centres it, so the overhang of the longer side
// is cut off. With side S, a picture of 2S by S gives sx = 0.5 and sy = 1; the larger factor, 1,
// is used, and the rectangle is 2S wide at x = (S - 2S) / 2 = -S/2. A smaller picture is scaled up
// by the same rule. A size without area gives an empty rectangle.
platform::Rect UserPhotoController::avatarDrawRect(platform::Size size) {
    if (size.width <= 0 || size.height <= 0) return {};
    if (size.width == kAvatarSide && size.height == kAvatarSide) return {0, 0, kAvatarSide, kAvatarSide};
    double sx = kAvatarSide / size.width, sy = kAvatarSide / size.height;
    double s = std::max(sx, sy);
    platform::Rect r{0, 0, size.width * s, size.height * s};
    if (sx > sy)
        r.origin.y = (kAvatarSide - r.size.height) / 2;
    else if (sx < sy)
        r.origin.x = (kAvatarSide - r.size.width) / 2;
    return r;
}

// Returns null for a picture without area, before a drawing context is opened. The result has to
// be read before endImageContext, which closes that context.
std::shared_ptr<platform::Image> UserPhotoController::avatarImage(const platform::Image& picture) {
    auto rect = avatarDrawRect(picture.size());
    if (rect.size.width <= 0) return nullptr;
    platform::GraphicsContext::beginImageContext({kAvatarSide, kAvatarSide}, false, kAvatarScale);
    picture.drawInRect(rect);
    auto image = platform::GraphicsContext::imageFromCurrentImageContext();
    platform::GraphicsContext::endImageContext();
    return image;
}

void UserPhotoController::imagePickerControllerDidFinishPickingMediaWithInfo(
    platform::ImagePickerController&, const platform::ImagePickerMediaInfo& info) {
    auto keep = shared_from_this();
    // Editing is enabled in the picker, so the user's crop is preferred and the original serves
    // when there is none. If no usable picture results, nothing is uploaded, but the picker still
    // closes.
    auto picture = info.editedImage ? info.editedImage : info.originalImage;
    if (picture)
        if (auto avatar = avatarImage(*picture))
            KestoServicesManager::getInstance()->uploadAvatarWithImage(avatar->pngData());
    closePicker(false);
}

void UserPhotoController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
    picker.popViewControllerAnimated(true);
}

// Only the picker closes; the menu is still the content of the account popover beneath it.
void UserPhotoController::backToUserPhoto() {
    _step = 0;
    closePicker(true);
}

void UserPhotoController::onBack() { backToSigned(); }

void UserPhotoController::backToSigned() {
    // Replacing the popover's content may release the last other reference to this object, which
    // is still needed for the final reset.
    auto keep = shared_from_this();
    closePicker(false);
    auto popover = _popover.lock();
    if (!popover) return;
    auto signedScreen = SignedViewController::create();
    // The signed-in screen has its own popover look, which is applied before its content goes in.
    popover->setContainerViewProperties(std::make_shared<PVPopoverContainerViewProperties>(
        SignedViewController::popoverPropertiesForUserCenter()));
    popover->setContentViewController(signedScreen, false, signedScreen->contentSize());
    signedScreen->setPopover(popover);
    _popover.reset();
}

}  // namespace browser

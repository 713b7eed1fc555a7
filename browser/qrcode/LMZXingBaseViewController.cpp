/*
 * Supplies the shared look and the way back for screens built on this controller. Pictures are
 * looked up through pathForImageName and text colours through colorForHex, so the bundle folder
 * and the title colour each come from one constant. The builders return finished buttons without
 * adding them to a view; the caller places them and, except for backButton, attaches the action.
 * customizeNavigationBar and navigateBack do nothing outside a navigation controller.
 */
#include "browser/qrcode/LMZXingBaseViewController.h"

#include "browser/shell/categories/ColorHex.h"
#include "browser/uikit/LMButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace browser {

using namespace platform;

std::string LMZXingBaseViewController::pathForImageName(const std::string& name) {
    return kImagePathFormat + name;
}

// Text that does not parse as a colour gives black, so callers get a usable colour without
// checking.
Color LMZXingBaseViewController::colorForHex(const std::string& hex) {
    return ColorHex::colorForHex(hex).value_or(Color::blackColor());
}

void LMZXingBaseViewController::customizeNavigationBar() {
    auto nav = navigationController();
    if (!nav) return;
    auto bar = nav->navigationBar();
    // The bar takes the width of this screen's view, so the view's bounds must be set by the time
    // this runs.
    bar->setFrame(Rect(0, 0, view()->bounds().width(), 44));
    auto image = Image::imageNamed("download_titlebg.png");
    if (image) image = image->stretchableImage(9, 12);
    // The platform here is always past version 4: the image is the bar's background.
    bar->setBackgroundImage(image, BarMetrics::Default);
}

std::shared_ptr<Button> LMZXingBaseViewController::buttonWithTitle(const std::string& title) {
    return LMButton::CustomLMbuttonWithTitle(title, 0, Size(55, 37));
}

// The names are relative to the bundle's image folder: "chongshi_n" is loaded as
// "ZXingResources.bundle/Images/chongshi_n". A picture that is not found is skipped and the button
// keeps its title.
std::shared_ptr<Button> LMZXingBaseViewController::buttonWithTitle(const std::string& title,
                                                                   const std::string& image,
                                                                   const std::string& pressedImage) {
    auto button = Button::create();
    auto normal = Image::imageNamed(pathForImageName(image));
    auto pressed = Image::imageNamed(pathForImageName(pressedImage));
    if (normal) button->setBackgroundImage(normal->stretchableImage(8, 0), ControlStateNormal);
    if (pressed) button->setBackgroundImage(pressed->stretchableImage(8, 0), ControlStateHighlighted);
    button->titleLabel()->setFont(Font::boldSystemFontOfSize(14));
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(colorForHex(kTitleColor), ControlStateNormal);
    button->setTitleColor(colorForHex(kTitleColor), ControlStateHighlighted);
    // The height follows the normal picture, so a picture 37 high gives a 48 by 37 button. Callers
    // read this height back to place the button from the bottom edge.
    button->setFrame(Rect(0, 0, 48, normal ? normal->size().height : 0));
    return button;
}

// Needs a controller already owned by a shared_ptr, because shared_from_this is used below; it
// cannot be called from a constructor.
std::shared_ptr<Button> LMZXingBaseViewController::backButton() {
    auto button = Button::create();
    auto normal = Image::imageNamed(pathForImageName("fanhui_n.png"));
    auto pressed = Image::imageNamed(pathForImageName("fanhui_p.png"));
    if (normal) button->setBackgroundImage(normal->stretchableImage(18, 0), ControlStateNormal);
    if (pressed) button->setBackgroundImage(pressed->stretchableImage(18, 0), ControlStateHighlighted);
    button->setTitle(kBackTitle, ControlStateNormal);
    button->titleLabel()->setFont(Font::boldSystemFontOfSize(14));
    button->setTitleColor(colorForHex(kTitleColor), ControlStateNormal);
    button->setTitleColor(colorForHex(kTitleColor), ControlStateHighlighted);
    // Without the picture the height falls back to 30, which leaves the title an area to be
    // tapped.
    button->setFrame(Rect(0, 0, 56, normal ? normal->size().height : 30));
    // The action holds the controller weakly. The button ends up in the controller's own
    // navigation item, so a strong pointer here would form a cycle and keep the screen alive after
    // it is popped.
    std::weak_ptr<ViewController> weak = std::static_pointer_cast<ViewController>(shared_from_this());
    button->addTarget(
        this,
        [weak](Control&, Event*) {
            if (auto self = std::static_pointer_cast<LMZXingBaseViewController>(weak.lock()))
                self->navigateBack();
        },
        ControlEventTouchUpInside);
    return button;
}

void LMZXingBaseViewController::navigateBack() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Builds a new label on each call and replaces the previous title view, so it can be repeated on
// every appearance. The width limits the text: with 100, a long title starts at 20 points and may
// shrink down to 12.
void LMZXingBaseViewController::setTitleViewForTitle(const std::string& title, double width) {
    auto label = Label::create(Rect(0, 0, width, 44));
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(colorForHex(kTitleColor));
    label->setFont(Font::boldSystemFontOfSize(20));
    // A long title shrinks until it fits the width (the scanner's does at 20 points), never cut off.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(kTitleMinimumFontSize);
    label->setTextAlignment(TextAlignment::Center);
    label->setText(title);
    navigationItem()->setTitleView(label);
}

}  // namespace browser

/*
 * Builds ready-made controls so that callers need not repeat the creation, state and sizing steps.
 * Buttons follow one pattern: create the type, assign titles or images per control state, then
 * size the button last, since fitting measures the content already set. Thin variants load an
 * image by name or fill in an argument and pass on to a fuller factory.
 */
#include "vexo/uikit/UIControlFactories.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

namespace vexo::UIControlFactories {

using platform::Button;
using platform::ButtonType;
using platform::ControlStateHighlighted;
using platform::ControlStateNormal;
using platform::ControlStateSelected;

ButtonPtr buttonWithTitle(const std::string& title) {
    ButtonPtr button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setTitle(title, ControlStateNormal);
    button->sizeToFit();
    return button;
}

ButtonPtr button4NaviBarWithTitle(const std::string& title, platform::Point origin) {
    ButtonPtr button = buttonWithTitle(title);
    // Only the origin is replaced, so the size fitted to the title survives: a fitted 80 × 37
    // button asked for at (5, 4) gets the frame (5, 4, 80, 37).
    platform::Rect frame = button->frame();
    frame.origin = origin;
    button->setFrame(frame);
    return button;
}

ButtonPtr buttonWithImage(ImagePtr image) {
    ButtonPtr button = Button::buttonWithType(ButtonType::Custom);
    // The size is read before the image is moved away, as the pointer is empty afterwards; a null
    // image gives the button an empty size.
    const platform::Size size = image ? image->size() : platform::Size{};
    button->setImage(std::move(image), ControlStateNormal);
    button->setFrame({0, 0, size.width, size.height});
    return button;
}

ButtonPtr buttonWithImageName(const std::string& name) {
    return buttonWithImage(platform::Image::imageNamed(name));
}

ButtonPtr buttonWithNomalImage(ImagePtr normal, ImagePtr highlighted) {
    ButtonPtr button = Button::buttonWithType(ButtonType::Custom);
    // A null image leaves its state unset here; the variant for the selected state below passes
    // its images on unchecked.
    if (normal) button->setImage(std::move(normal), ControlStateNormal);
    if (highlighted) button->setImage(std::move(highlighted), ControlStateHighlighted);
    button->sizeToFit();
    return button;
}

ButtonPtr buttonWithNormalImage(ImagePtr normal, ImagePtr selected) {
    ButtonPtr button = Button::buttonWithType(ButtonType::Custom);
    button->setImage(std::move(normal), ControlStateNormal);
    button->setImage(std::move(selected), ControlStateSelected);
    button->sizeToFit();
    return button;
}

ButtonPtr buttonWithTitle(const std::string& title, ImagePtr normalBackground,
                          ImagePtr highlightedBackground) {
    ButtonPtr button = Button::buttonWithType(ButtonType::Custom);
    button->setTitle(title, ControlStateNormal);
    button->setBackgroundImage(std::move(normalBackground), ControlStateNormal);
    button->setBackgroundImage(std::move(highlightedBackground), ControlStateHighlighted);
    button->sizeToFit();
    return button;
}

ButtonPtr buttonWithTitle(const std::string& title, ImagePtr background) {
    // The explicit null selects the three-argument overload; without it the call would come back
    // to this function.
    return buttonWithTitle(title, std::move(background), nullptr);
}

std::shared_ptr<platform::BarButtonItem> barButtonItemFlexibleSpace() {
    return platform::BarButtonItem::create(platform::BarButtonSystemItem::FlexibleSpace);
}

std::shared_ptr<platform::BarButtonItem> barButtonItemFixedSpace() {
    auto item = platform::BarButtonItem::create(platform::BarButtonSystemItem::FixedSpace);
    item->setWidth(0);
    return item;
}

std::shared_ptr<platform::ImageView> imageViewWithImageName(const std::string& name) {
    return platform::ImageView::withImage(platform::Image::imageNamed(name));
}

std::shared_ptr<platform::NavigationController> naviWithRootViewController(
    std::shared_ptr<platform::ViewController> root) {
    return platform::NavigationController::create(std::move(root));
}

std::shared_ptr<platform::ActivityIndicatorView> activityIndicatorViewWithSuperView(
    const platform::View* view) {
    auto indicator = platform::ActivityIndicatorView::create({0, 0, 25, 25});
    // The frame above supplies only the size; the centre then places it, so a centre of (100, 50)
    // puts the corner at (87.5, 37.5).
    indicator->setCenter(view ? view->center() : platform::Point{});
    return indicator;
}

}  // namespace vexo::UIControlFactories

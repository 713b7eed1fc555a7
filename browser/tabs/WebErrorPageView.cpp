/*
 * Shows a picture with two buttons under it and turns their taps into delegate calls.
 * initWithFrame builds the subviews, and layoutSubviews moves the picture to suit the current
 * bounds. The buttons are placed from the picture's frame, so placeButtons has to follow every
 * move of the picture. refresh and back first record the operation, then call the delegate if it
 * is still alive.
 */
#include "browser/tabs/WebErrorPageView.h"

#include <cmath>

#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

namespace {

std::shared_ptr<platform::Button> imageButton(const char* normal, const char* pressed) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setImage(platform::Image::imageNamed(normal), platform::ControlStateNormal);
    button->setImage(platform::Image::imageNamed(pressed), platform::ControlStateHighlighted);
    return button;
}

}  // namespace

void WebErrorPageView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::whiteColor());
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _imageView = platform::ImageView::withImage(platform::Image::imageNamed("404error.png"));
    // The size the image view got from its picture is kept from here on; layout only moves it.
    platform::Size image = _imageView->frame().size;
    // A third of the spare height goes above the picture: in a height of 1000 with a picture 338
    // high, 1000 - 338 - 20 - 42 leaves 600, so the top is at 200.
    _imageView->setFrame(platform::Rect(std::floor((frame.width() - image.width) / 2),
                                        (frame.height() - image.height - 20 - kButtonHeight) / 3, image.width,
                                        image.height));
    addSubview(_imageView);

    _btnRefresh = imageButton("404error_refresh.png", "404error_refresh_pressed.png");
    _btnRefresh->addTarget(this, [this](platform::Control&, platform::Event*) { refresh(); },
                           platform::ControlEventTouchUpInside);
    addSubview(_btnRefresh);
    _btnBackward = imageButton("404error_backward.png", "404error_backward_pressed.png");
    _btnBackward->addTarget(this, [this](platform::Control&, platform::Event*) { back(); },
                            platform::ControlEventTouchUpInside);
    addSubview(_btnBackward);
    placeButtons();
}

// Needs the picture's final frame. With the picture at x 100, the refresh button starts at 160 and
// the back button at 160 + 84 + 30 = 274.
void WebErrorPageView::placeButtons() {
    platform::Rect image = _imageView->frame();
    double y = image.y() + image.height() + 20;
    _btnRefresh->setFrame(platform::Rect(image.x() + 60, y, kButtonWidth, kButtonHeight));
    _btnBackward->setFrame(platform::Rect(image.x() + 60 + kButtonWidth + 30, y, kButtonWidth, kButtonHeight));
}

void WebErrorPageView::layoutSubviews() {
    platform::View::layoutSubviews();
    platform::Rect b = bounds();
    platform::Size image = _imageView->frame().size;
    double free = b.height() - image.height - 20 - kButtonHeight;
    // In a view wider than it is high, only a quarter of the spare height goes above: 150 of 600
    // instead of 200.
    double top = (b.width() > b.height() ? free * 0.25 : free / 3) - b.y();
    _imageView->setFrame(platform::Rect(std::floor((b.width() - image.width) / 2), top, image.width, image.height));
    placeButtons();
}

void WebErrorPageView::refresh() {
    // Recorded even when no delegate is left to act on the tap.
    ModuleOperationStatistics::getInstance()->operationStatistics(16, 0, 0);
    if (auto d = delegate()) d->webErrorPageRefresh(*this);
}

void WebErrorPageView::back() {
    ModuleOperationStatistics::getInstance()->operationStatistics(16, 1, 0);
    if (auto d = delegate()) d->webErrorPageBackward(*this);
}

}  // namespace browser

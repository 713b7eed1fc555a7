/*
 * Covers the player with a still image, a centred play button and a line of text below it.
 * initWithFrame creates these three children, and the other methods use them without null checks,
 * so it has to run first. The spinner exists only after a press: handlePlayButtonPress puts it
 * where the button was, and resetToInitialState takes it away and brings the button back.
 */
#include "browser/webvideo/player/TFMoviePlayerPlaceholderView.h"

#include <cmath>

#include "browser/webvideo/player/TFPlayerImages.h"
#include "platform/base/Log.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

void TFMoviePlayerPlaceholderView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setUserInteractionEnabled(true);
    setBackgroundColor(platform::Color::blackColor());
    setContentMode(platform::ContentMode::ScaleAspectFill);
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);

    _imageView = platform::ImageView::create(bounds());
    _imageView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    _imageView->setHidden(true);
    addSubview(_imageView);

    _playButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    auto picture = TFPlayerImage("TFMoviePlayer.bundle/playVideo");
    _playButton->setImage(picture, platform::ControlStateNormal);
    // The button takes the size of its picture; without a picture it still gets an 80 by 80 area
    // to press.
    const platform::Size size = picture ? picture->size() : platform::Size{80, 80};
    _playButton->setFrame({0, 0, size.width, size.height});
    _playButton->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                     platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
    _playButton->setCenter(bounds().center());
    // The view owns the button and the button keeps this handler, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<TFMoviePlayerPlaceholderView> weak =
        std::static_pointer_cast<TFMoviePlayerPlaceholderView>(sharedView());
    _playButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->handlePlayButtonPress();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_playButton);

    _infoLabel = platform::Label::create();
    _infoLabel->setBackgroundColor(platform::Color::clearColor());
    _infoLabel->setTextColor(platform::Color::whiteColor());
    _infoLabel->setFont(platform::Font::systemFontOfSize(14));
    _infoLabel->setNumberOfLines(0);
    _infoLabel->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    _infoLabel->setTextAlignment(platform::TextAlignment::Center);
    _infoLabel->setHidden(true);
    addSubview(_infoLabel);
}

bool TFMoviePlayerPlaceholderView::playButtonHidden() const { return _playButton->isHidden(); }
void TFMoviePlayerPlaceholderView::setPlayButtonHidden(bool hidden) { _playButton->setHidden(hidden); }

std::string TFMoviePlayerPlaceholderView::infoText() const { return _infoLabel->text(); }

void TFMoviePlayerPlaceholderView::setInfoText(const std::string& text) {
    _infoLabel->setText(text);
    if (!text.empty()) {
        // The new text changes the label's size, so a layout pass is requested to centre it under
        // the button again.
        _infoLabel->sizeToFit();
        _infoLabel->setHidden(false);
        setNeedsLayout();
    } else {
        _infoLabel->setHidden(true);
    }
}

std::shared_ptr<platform::Image> TFMoviePlayerPlaceholderView::image() const { return _imageView->image(); }

void TFMoviePlayerPlaceholderView::setImage(std::shared_ptr<platform::Image> image) {
    // The null test has to come before the move on the next line, which leaves the pointer empty.
    _imageView->setHidden(image == nullptr);
    _imageView->setImage(std::move(image));
}

void TFMoviePlayerPlaceholderView::addPlayButtonTarget(std::function<void(platform::View*)> action) {
    _playButton->addTarget(
        nullptr, [action](platform::Control& sender, platform::Event*) { action(&sender); },
        platform::ControlEventTouchUpInside);
}

// Undoes handlePlayButtonPress so that the view can be shown again; the image and the info text
// stay as they are.
void TFMoviePlayerPlaceholderView::resetToInitialState() {
    if (_activityView) {
        _activityView->stopAnimating();
        _activityView->removeFromSuperview();
    }
    _playButton->setHidden(false);
}

void TFMoviePlayerPlaceholderView::handlePlayButtonPress() {
    platform::log::write("moviePlayer", platform::log::Level::Debug, "play Btn pressed");
    if (_activityView) _activityView->removeFromSuperview();
    _activityView = platform::ActivityIndicatorView::create();
    _activityView->setActivityIndicatorViewStyle(platform::ActivityIndicatorViewStyle::WhiteLarge);
    _activityView->setHidesWhenStopped(true);
    _activityView->setCenter(_playButton->center());
    _activityView->setAutoresizingMask(_playButton->autoresizingMask());
    // The spinner joins the button's own parent because the centre copied from the button is only
    // meaningful in that coordinate space.
    if (auto parent = _playButton->superview()) parent->addSubview(_activityView);
    _playButton->setHidden(true);
    _activityView->startAnimating();
}

void TFMoviePlayerPlaceholderView::layoutSubviews() {
    platform::View::layoutSubviews();
    const platform::Rect button = _playButton->frame();
    const platform::Rect label = _infoLabel->frame();
    // Puts the label's top edge 5 points below the button: with the button ending at y 140 and a
    // label 17 high, the centre is 140 + 5 + 8.5 = 153.5 and the label spans 145 to 162.
    _infoLabel->setCenter({button.midX(), button.maxY() + 5 + label.height() / 2});
    const platform::Rect f = _infoLabel->frame();
    // Rounds the edges outward to whole points so the label never gets smaller than its text: x
    // from 109.25 to 210.75 becomes 109 to 211, a width of 102.
    const double x0 = std::floor(f.minX()), y0 = std::floor(f.minY());
    _infoLabel->setFrame({x0, y0, std::ceil(f.maxX()) - x0, std::ceil(f.maxY()) - y0});
}

}  // namespace browser

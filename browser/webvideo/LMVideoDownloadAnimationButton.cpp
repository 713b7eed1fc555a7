/*
 * Shows a running picture sequence with a number badge on top, and can take itself off the screen.
 * The factory sizes the button from the first picture and starts the sequence; an image view holds
 * the pictures and does the animating, so the button keeps no running flag of its own. Dismissal,
 * at once or by timer, and removal both stop the sequence before the button leaves its parent.
 */
#include "browser/webvideo/LMVideoDownloadAnimationButton.h"

#include "browser/webvideo/LMCustomBadge.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

std::shared_ptr<LMVideoDownloadAnimationButton> LMVideoDownloadAnimationButton::buttonWithAnimationImages(
    const std::vector<std::shared_ptr<platform::Image>>& images) {
    if (images.empty()) return nullptr;
    auto size = images.front()->size();
    // The extra 10 points are the margin that layoutSubviews takes off again: a 40 by 30 picture
    // gives a 50 by 40 button, and the image view inside becomes 40 by 31.
    auto button = create(platform::Rect(0, 0, size.width + 10, size.height + 10));
    button->setAnimationImages(images);
    return button;
}

void LMVideoDownloadAnimationButton::initWithFrame(const platform::Rect& frame) {
    platform::Button::initWithFrame(frame);
    _animationImageView = platform::ImageView::create(frame);
    _animationImageView->setBackgroundColor(platform::Color::clearColor());
    addSubview(_animationImageView);
    _badge = LMCustomBadge::create();
    _badge->setUserInteractionEnabled(false);
    _badge->setHidden(true);
    addSubview(_badge);
}

void LMVideoDownloadAnimationButton::setAnimationImages(
    const std::vector<std::shared_ptr<platform::Image>>& images) {
    _animationImageView->setAnimationDuration(1.0);
    _animationImageView->setAnimationImages(images);
    _animationImageView->startAnimating();
}

bool LMVideoDownloadAnimationButton::isAnimating() const {
    return _animationImageView && _animationImageView->isAnimating();
}

void LMVideoDownloadAnimationButton::startAnimating() {
    if (!isAnimating()) _animationImageView->startAnimating();
}

void LMVideoDownloadAnimationButton::stopAnimating() {
    // Returning here leaves the current picture alone when nothing runs, so a second stop has no
    // effect.
    if (!isAnimating()) return;
    _animationImageView->stopAnimating();
    const auto& images = _animationImageView->animationImages();
    if (!images.empty()) _animationImageView->setImage(images.front());
}

void LMVideoDownloadAnimationButton::setBadgeNumber(int number) {
    if (number < 1) {
        _badge->setHidden(true);
        return;
    }
    _badge->setHidden(false);
    _badge->setBageNumber(number);
}

void LMVideoDownloadAnimationButton::dismissAnimationButton() {
    stopAnimating();
    if (superview()) removeFromSuperview();
}

void LMVideoDownloadAnimationButton::dismissAfterDelay(double seconds) {
    // The timer holds only a weak reference: a button released before the delay ends is not kept
    // alive, and the block then does nothing.
    std::weak_ptr<platform::View> weak = sharedView();
    platform::RunLoop::main().postAfter(seconds, [weak] {
        if (auto self = std::static_pointer_cast<LMVideoDownloadAnimationButton>(weak.lock()))
            self->dismissAnimationButton();
    });
}

void LMVideoDownloadAnimationButton::removeFromSuperview() {
    if (isAnimating()) stopAnimating();
    platform::View::removeFromSuperview();
}

void LMVideoDownloadAnimationButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    // Both subviews are made after the base initWithFrame returns, so a layout pass before that
    // has nothing to place.
    if (!_animationImageView || !_badge) return;
    double w = bounds().width(), h = bounds().height();
    _animationImageView->setFrame(platform::Rect(5, 6, w - 10, h - 9));
    auto badge = _badge->frame();
    _badge->setFrame(platform::Rect(w - 15, 6, badge.width(), badge.height()));
}

}  // namespace browser

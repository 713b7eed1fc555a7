/*
 * Picks which of several images a view shows and hands it to the layer as contents instead of
 * drawing it. The setters here and the animation timer both end in updateContents, which asks
 * displayedImage for the choice. timer_ doubles as the animating flag, so starting, stopping and
 * choosing a frame all hinge on whether it is set.
 */
#include "platform/ui/ImageView.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/Image.h"

namespace platform {

std::shared_ptr<ImageView> ImageView::withImage(std::shared_ptr<Image> image) {
    Rect frame;
    if (image) frame.size = image->size();
    auto v = create(frame);
    v->setImage(std::move(image));
    return v;
}

ImageView::~ImageView() {
    if (timer_) timer_->invalidate();
}

void ImageView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
    setOpaque(false);
    setContentMode(ContentMode::ScaleToFill);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    updateContents();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    highlightedImage_ = std::move(image);
    updateContents();
}

void ImageView::setHighlighted(bool h) {
    highlighted_ = h;
    updateContents();
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    // Animation frames win over the highlighted image. The modulo keeps the index valid if a
    // shorter list was set meanwhile: index 4 with 3 images shows image 1.
    if (timer_ && !animationImages_.empty()) return animationImages_[frameIndex_ % animationImages_.size()];
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

void ImageView::updateContents() {
    layer().setContents(displayedImage());
    setNeedsDisplay();
}

void ImageView::startAnimating() {
    if (animationImages_.empty() || timer_) return;
    double perFrame = animationDuration_ > 0 ? animationDuration_ / animationImages_.size() : 1.0 / 30;
    frameIndex_ = 0;
    // The first frame counts as shown at once. With 3 images and a repeat count of 2, five ticks
    // bring the count to 6 and the sixth stops.
    framesShown_ = 1;
    std::weak_ptr<View> weak = sharedView();
    timer_ = Timer::scheduledTimer(perFrame, true, [weak](Timer& t) {
        auto self = std::static_pointer_cast<ImageView>(weak.lock());
        if (!self) {
            t.invalidate();
            return;
        }
        size_t total = self->animationImages_.size();
        if (self->animationRepeatCount_ > 0 && self->framesShown_ >= total * self->animationRepeatCount_) {
            self->stopAnimating();
            return;
        }
        self->frameIndex_ = (self->frameIndex_ + 1) % total;
        ++self->framesShown_;
        self->updateContents();
    });
    updateContents();
}

void ImageView::stopAnimating() {
    if (!timer_) return;
    timer_->invalidate();
    // Must be cleared before updateContents, or displayedImage would still return a frame.
    timer_.reset();
    updateContents();
}

Size ImageView::sizeThatFits(Size) const {
    auto img = displayedImage();
    return img ? img->size() : Size{};
}

}  // namespace platform

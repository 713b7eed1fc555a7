#pragma once
// An image view: shows an image (or its highlighted image) by the content mode, and can cycle through
// animation images on the run loop.
#include "platform/ui/View.h"

namespace platform {

class Image;
class Timer;

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(const Rect& frame = {}) { return make<ImageView>(frame); }
    // A view the size of the image.
    static std::shared_ptr<ImageView> withImage(std::shared_ptr<Image> image);
    ~ImageView() override;
    void initWithFrame(const Rect& frame) override;

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);

    const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
        animationImages_ = std::move(images);
    }
    // One cycle; 0 means 1/30 s per image.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    // 0 repeats forever.
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int n) { animationRepeatCount_ = n; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    // The image on screen now (an animation frame while animating).
    std::shared_ptr<Image> displayedImage() const;

    Size sizeThatFits(Size size) const override;

private:
    void updateContents();

    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<Image>> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    std::shared_ptr<Timer> timer_;
    size_t frameIndex_ = 0;
    size_t framesShown_ = 0;
};

}  // namespace platform

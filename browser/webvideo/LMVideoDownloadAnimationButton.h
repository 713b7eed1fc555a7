#pragma once
// The tool bar's video list button: a picture sequence that runs while a download runs, with a number
// badge of the waiting and running downloads.
#include <memory>
#include <vector>

#include "platform/ui/Button.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class LMCustomBadge;

class LMVideoDownloadAnimationButton : public platform::Button {
public:
    // Null for no pictures; otherwise 10 points larger than the first picture each way.
    static std::shared_ptr<LMVideoDownloadAnimationButton> buttonWithAnimationImages(
        const std::vector<std::shared_ptr<platform::Image>>& images);
    static std::shared_ptr<LMVideoDownloadAnimationButton> create(const platform::Rect& frame = {}) {
        return make<LMVideoDownloadAnimationButton>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // One second for the whole sequence; starts it.
    void setAnimationImages(const std::vector<std::shared_ptr<platform::Image>>& images);
    void startAnimating();
    // Stops and shows the first picture.
    void stopAnimating();
    bool isAnimating() const;
    // Below 1 the badge hides.
    void setBadgeNumber(int number);
    void dismissAnimationButton();
    // Dismisses the button once, `seconds` from now.
    void dismissAfterDelay(double seconds);
    // Stops a running animation first (called on the button itself).
    void removeFromSuperview();

    const std::shared_ptr<LMCustomBadge>& badge() const { return _badge; }
    const std::shared_ptr<platform::ImageView>& animationImageView() const { return _animationImageView; }
    void layoutSubviews() override;

private:
    std::shared_ptr<LMCustomBadge> _badge;
    std::shared_ptr<platform::ImageView> _animationImageView;
};

}  // namespace browser

#pragma once
// Pictures of views and a circular zoom between two views: zooming in grows a disc showing the back view
// out of the front view's centre; zooming out shows the back view at once under a disc of the front
// view's picture that shrinks to nothing. 20 frames, one every 0.01 s on the main run loop.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Image;
class ImageView;
class Timer;
}  // namespace platform

namespace browser {

// The view rendered into a premultiplied ARGB32 picture of its frame size cut to whole pixels (scale 1).
std::shared_ptr<platform::Image> imageOfView(platform::View& view);
// A picture of `size` with the view drawn so that its centre lies in the middle (scale 1).
std::shared_ptr<platform::Image> imageInCenter(platform::View& view, platform::Size size);
// The same with `position` in place of the view's centre.
std::shared_ptr<platform::Image> imageOfViewWithPostion(platform::View& view, platform::Size size,
                                                        platform::Point position);

class RSSAnimation;

class RSSAnimationDelegate {
public:
    virtual ~RSSAnimationDelegate() = default;
    virtual void RSSAnimationWillStart(RSSAnimation&) {}
    virtual void RSSAnimationDidFinished(RSSAnimation&) {}
};

class RSSAnimation : public std::enable_shared_from_this<RSSAnimation> {
public:
    static std::shared_ptr<RSSAnimation> create() { return std::make_shared<RSSAnimation>(); }
    ~RSSAnimation();

    // The animation keeps itself alive until its last frame.
    void startAnimation(const std::shared_ptr<platform::View>& front,
                        const std::shared_ptr<platform::View>& back, bool zoomIn);
    void nextFrame();
    void animation();
    void animationFinished();

    bool isZoomIn() const { return _isZoomIn; }
    std::weak_ptr<RSSAnimationDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSAnimationDelegate> d) { _delegate = std::move(d); }
    int count() const { return _count; }
    const std::shared_ptr<platform::ImageView>& bkImageView() const { return _bkImageView; }

private:
    bool _isZoomIn = false;
    std::weak_ptr<RSSAnimationDelegate> _delegate;
    int _count = 0;
    std::shared_ptr<platform::View> _forntView, _backView;
    std::weak_ptr<platform::View> _parentView;
    std::shared_ptr<platform::ImageView> _bkImageView;
    std::shared_ptr<platform::Timer> _timer;
    std::shared_ptr<RSSAnimation> _self;
};

}  // namespace browser

#pragma once
// The picture story's zoom overlay: a black scroll view showing one picture that zooms between 0.5 and 2.5
// while pinched and springs back into 1 to 2; ending at 1 or a single tap closes it. While it exists the
// reader's page-turning pan is switched off.
#include <memory>

#include "platform/ui/ScrollView.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class RSSZoomingImageView;

class RSSZoomingImageViewDelegate {
public:
    virtual ~RSSZoomingImageViewDelegate() = default;
    // The overlay asks to be closed.
    virtual void singleClieckedForExitInView(RSSZoomingImageView& view) = 0;
};

// Posted with {"kPanGestureEnableValue": bool}: NO when an overlay is made, YES when it goes.
inline constexpr const char* KSPanGestureEnableSetterNotification = "KSPanGestureEnableSetterNotification";

class RSSZoomingImageView : public platform::ScrollView, public platform::ScrollViewDelegate {
public:
    static std::shared_ptr<RSSZoomingImageView> create(const platform::Rect& frame) {
        return make<RSSZoomingImageView>(frame);
    }
    ~RSSZoomingImageView() override;
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<platform::Image>& image() const { return _image; }
    void setImage(std::shared_ptr<platform::Image> image);
    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    void setZoomingViewDelegate(std::weak_ptr<RSSZoomingImageViewDelegate> d) {
        _zoomingViewDelegate = std::move(d);
    }

    // Opens at 1 for a pinch that ended at or below 1, else at 1.5.
    void KSZoomingWithScale(double scale);
    void zoomInWithScale2();
    void singleClicked();
    void doubleClicked() {}
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override;
    void scrollViewDidEndZooming(platform::ScrollView&, platform::View* view, double scale) override;

private:
    void animateZoomTo(double scale, bool closeAtOne);

    std::shared_ptr<platform::Image> _image;
    std::shared_ptr<platform::ImageView> _imageView;
    std::weak_ptr<RSSZoomingImageViewDelegate> _zoomingViewDelegate;
};

}  // namespace browser

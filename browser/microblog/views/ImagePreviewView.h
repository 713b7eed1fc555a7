#pragma once
// The full-screen viewer of a post's picture: the picture grows from the middle onto a black ground, zooms
// by pinching or with two buttons, is saved to the photo album, and shrinks back when closed. It shows
// only pictures already in the URL cache and never downloads.
#include <functional>
#include <memory>
#include <string>

#include "browser/reader/views/UrlImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace browser {
class BusyViewController;
}
namespace microblog {

// The picture inside the viewer: the cached large picture, else the cached middle one; no download.
class WeiBoPreviewImageView : public browser::UrlImageView {
public:
    static std::shared_ptr<WeiBoPreviewImageView> create(const platform::Rect& frame = {}) {
        return make<WeiBoPreviewImageView>(frame);
    }
    double fScale() const { return _fScale; }
    // Sets the scale and resizes the view to picture size x scale at (0, 0).
    void setFScale(double scale);
    bool bLoadedFromMiddle() const { return _bLoadedFromMiddle; }
    void setBLoadedFromMiddle(bool fromMiddle) { _bLoadedFromMiddle = fromMiddle; }
    const std::string& strMiddlePicUrl() const { return _strMiddlePicUrl; }
    void setStrMiddlePicUrl(const std::string& url) { _strMiddlePicUrl = url; }

    // Always handled, so no download starts.
    bool setImageFromLocalWithUrl(const std::string& url) override;
    // While the middle picture is shown, other pictures are ignored.
    void showImage(std::shared_ptr<platform::Image> image) override;
    void sizeToPicture();

private:
    double _fScale = 1;
    std::string _strMiddlePicUrl;
    bool _bLoadedFromMiddle = false;
};

class ZoomingScrollView;

class ZoomingScrollViewActionDelegate {
public:
    virtual ~ZoomingScrollViewActionDelegate() = default;
    // The closing animation has ended.
    virtual void hiddenContentInZoomingScrollView(ZoomingScrollView& view) = 0;
};

class ZoomingScrollView : public platform::ScrollView, public platform::ScrollViewDelegate {
public:
    static std::shared_ptr<ZoomingScrollView> create(const platform::Rect& frame,
                                                     std::function<void()> tapAction) {
        auto view = make<ZoomingScrollView>(frame);
        view->setTapAction(std::move(tapAction));
        return view;
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setTapAction(std::function<void()> action) { _tapAction = std::move(action); }

    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override;
    std::shared_ptr<platform::Image> getImage() const;
    const std::shared_ptr<WeiBoPreviewImageView>& imageView() const { return _imgv; }

    // Looks the picture up, sizes it, sets the zoom limits and runs the 0.35 s opening animation.
    void displayImage(const std::string& largeUrl, bool loadedFromMiddle, const std::string& middleUrl,
                      double scale);
    void setNewDisplayImageScale(double scale);
    void setOriginalPosition(const platform::Rect& rect);
    // Zoom back to 1 and shrink into the middle over 0.25 s; then hide and tell the action delegate.
    void animateImgViewToOriginalPosition();
    void setMaxMinZoomScalesForCurrentBounds();

    // Rotation helpers.
    platform::Point pointToCenterAfterRotation() const;
    double scaleToRestoreAfterRotation() const;
    platform::Point maximumContentOffset() const;
    platform::Point minimumContentOffset() const { return {0, 0}; }
    void restoreCenterPoint(platform::Point point, double scale);
    static platform::Rect calculateRealImageFrameWithCurrentFrame(const platform::Rect& frame,
                                                                  platform::Size imageSize);

    std::shared_ptr<ZoomingScrollViewActionDelegate> actionDelegate() const { return _actionDelegate.lock(); }
    void setActionDelegate(std::weak_ptr<ZoomingScrollViewActionDelegate> d) {
        _actionDelegate = std::move(d);
    }
    bool needLayout() const { return _bNeedLayout; }
    void layoutSubviews() override;

private:
    void centreImage();

    std::shared_ptr<WeiBoPreviewImageView> _imgv;
    bool _bNeedLayout = false;
    platform::Rect _rectOriginal;
    std::weak_ptr<ZoomingScrollViewActionDelegate> _actionDelegate;
    std::function<void()> _tapAction;
};

class ImagePreviewView : public platform::View {
public:
    static constexpr long kZoomInTag = 200;
    static constexpr long kZoomOutTag = 201;
    static constexpr long kSaveTag = 202;
    static constexpr long kQuitTag = 203;

    // The quit action runs on a single tap on the picture and on the quit button.
    static std::shared_ptr<ImagePreviewView> create(const platform::Rect& frame,
                                                    std::weak_ptr<ZoomingScrollViewActionDelegate> delegate,
                                                    std::function<void()> quitAction);
    void initWithFrame(const platform::Rect& frame) override;

    int orientation() const { return _orientation; }
    // Landscape (3, 4): (0, 0, 1024, 748); otherwise (0, 0, 768, 1004); only when it changes.
    void setOrientation(int orientation);
    void displayImage(const std::string& largeUrl, bool loadedFromMiddle, const std::string& middleUrl,
                      double scale);
    void setNewDisplayImageScale(double scale);
    void animateImgViewToOriginalPosition();
    void showBusyView();
    void hideBusyView();

    void zoomIn();
    void zoomOut();
    // Busy overlay, then 0.1 s later the picture goes to the photo album; a toast tells the outcome.
    void save();
    void quit();

    double fstep() const { return _fstep; }
    const std::shared_ptr<ZoomingScrollView>& zoomingView() const { return _zoomingsv; }
    const std::shared_ptr<platform::View>& buttonContainer() const { return _vBtnContainer; }
    const std::shared_ptr<browser::BusyViewController>& busyViewController() const { return busyVController; }

private:
    void saveNow();

    std::shared_ptr<ZoomingScrollView> _zoomingsv;
    std::shared_ptr<platform::View> _vBtnContainer;
    int _orientation = 0;
    double _fstep = 0;
    std::function<void()> _quitAction;
    std::shared_ptr<browser::BusyViewController> busyVController;
};

}  // namespace microblog

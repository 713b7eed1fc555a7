#pragma once
// The view a reader tab shows. It tells the browser to hide its tool bar and keep its tab bar, shows the
// loading indicator in its middle, and can turn a page with a 3-D leaf between two page snapshots, driven
// step by step through progress calls; the reader's containers are its sub-views.
#include <cstdint>
#include <memory>

#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
class Layer;
}  // namespace platform

namespace browser {

class LoadingIndicator;
class ReaderControllerView;

class RSSControllerViewDelegate {
public:
    virtual ~RSSControllerViewDelegate() = default;
    virtual void animationDidEnd(ReaderControllerView& view) = 0;
};

class ReaderControllerView : public platform::View, public LMViewPluginProtocol {
public:
    static std::shared_ptr<ReaderControllerView> create(const platform::Rect& frame = {}) {
        return make<ReaderControllerView>(frame);
    }
    ~ReaderControllerView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    std::weak_ptr<RSSControllerViewDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSControllerViewDelegate> delegate) { _delegate = std::move(delegate); }

    // Type 0 small, 1 large; the indicator is made on first use.
    void showLoadingIndicator(long type);
    void hideLoadingIndicator();
    const std::shared_ptr<LoadingIndicator>& loadingIndicator() const { return _loadingIndicator; }

    // Direction 0 turns forward (the new page comes from the right), 1 turns back.
    void prepareFlip(std::shared_ptr<platform::Image> imageCurrent, std::shared_ptr<platform::Image> imageNew,
                     int direction);
    void setFlipProgress(float progress) { setFlipProgress(progress, false); }
    // An animated call finishes the flip 0.3 s later; further calls are ignored until then.
    void setFlipProgress(float progress, bool animate);
    void cleanupFlip();
    int flipDirection() const { return _flipDirection; }
    float progress() const { return _progress; }
    float currentAngle() const { return _currentAngle; }
    bool isAnimating() const { return _animating; }
    const std::shared_ptr<platform::Layer>& flipAnimationLayer() const { return _flipAnimationLayer; }
    const std::shared_ptr<platform::Layer>& leftMaskLayer() const { return _leftMaskLayer; }
    const std::shared_ptr<platform::Layer>& rightMaskLayer() const { return _rightMaskLayer; }

    bool shouldShowToolbar() override { return false; }
    bool shouldShowTabbar() override { return true; }
    bool shouldEnablePathShow() override { return false; }
    bool shouldShowPathMenu() override { return false; }

private:
    std::weak_ptr<RSSControllerViewDelegate> _delegate;
    std::shared_ptr<LoadingIndicator> _loadingIndicator;
    std::shared_ptr<platform::Image> _imageCurrent, _imageNew;
    std::shared_ptr<platform::Layer> _backgroundAnimationLayer, _leftMaskLayer, _rightMaskLayer,
        _flipAnimationLayer;
    float _startFlipAngle = 0, _endFlipAngle = 0, _currentAngle = 0;
    bool _animating = false;
    int _flipDirection = 0;
    float _progress = 0;
    std::uint64_t _cleanupCall = 0;
};

}  // namespace browser

/*
 * Turns a page like a leaf, using two full-page images and layers laid over the view, and also
 * places a loading indicator. A flip runs in a fixed order: prepareFlip builds the layers,
 * setFlipProgress moves the leaf as often as needed, and a last call with animate set finishes the
 * turn and schedules cleanupFlip. From that last call until the cleanup, _animating makes further
 * progress calls do nothing. The delegate hears of the end from cleanupFlip, just before the
 * layers are taken away.
 */
#include "browser/reader/views/ReaderControllerView.h"

#include <cmath>

#include "browser/shell/utilities/LoadingIndicator.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"

namespace browser {
namespace {
constexpr double kPerspective = 0.0004;
constexpr float kPi = 3.1415927f;

// The identity with perspective, rotated about the vertical axis.
platform::Transform3D leafTransform(double angle) {
    platform::Transform3D perspective;
    perspective.setM34(kPerspective);
    return platform::Transform3D::rotation(angle, 0, 1, 0).concat(perspective);
}

// A rotation whose perspective entry is set afterwards.
platform::Transform3D startTransform(double angle) {
    // At angle 0 this equals leafTransform(0); at other angles the two matrices differ, because
    // here the perspective is not multiplied in.
    auto t = platform::Transform3D::rotation(angle, 0, 1, 0);
    t.setM34(kPerspective);
    return t;
}

// Used both for the animations and for the cleanup timer, so that the layers go when the turn
// ends.
constexpr double kFinishSeconds = 0.3;

// Sets a layer's opacity or transform; with a duration, the change runs as an animation from the old value.
void setAnimated(platform::Layer& layer, const std::string& keyPath, const platform::AnimationValue& value,
                 double duration) {
    // The old value has to be read before the layer is given the new one below, or the animation
    // would start where it ends. The value must hold a double for "opacity" and a Transform3D for
    // any other key path; std::get throws otherwise.
    if (duration > 0) {
        auto change = platform::BasicAnimation::animationWithKeyPath(keyPath);
        if (keyPath == "opacity")
            change->fromValue = layer.opacity();
        else
            change->fromValue = layer.transform();
        change->toValue = value;
        change->setDuration(duration);
        layer.addAnimation(change, keyPath);
    }
    if (keyPath == "opacity")
        layer.setOpacity(std::get<double>(value));
    else
        layer.setTransform(std::get<platform::Transform3D>(value));
}

// A half or a face of the leaf: it clips to its bounds and carries a black shade of the given opacity.
std::shared_ptr<platform::Layer> shadedLayer(const platform::Rect& frame, bool doubleSided, double shade,
                                             std::shared_ptr<platform::Layer>& shadeLayer) {
    auto layer = platform::Layer::create();
    layer->setFrame(frame);
    layer->setMasksToBounds(true);
    layer->setDoubleSided(doubleSided);
    // The shade lies above the layer's contents and is handed back through shadeLayer, so that the
    // caller can change its opacity later.
    shadeLayer = platform::Layer::create();
    shadeLayer->setFrame({0, 0, frame.size.width, frame.size.height});
    shadeLayer->setDoubleSided(false);
    shadeLayer->setMasksToBounds(true);
    shadeLayer->setBackgroundColor(platform::Color::blackColor());
    shadeLayer->setOpacity(shade);
    layer->addSublayer(shadeLayer);
    return layer;
}
}  // namespace

ReaderControllerView::~ReaderControllerView() {
    // _cleanupCall is 0 when nothing is pending; the timer callback resets it before it cleans up.
    if (_cleanupCall) platform::RunLoop::main().cancel(_cleanupCall);
}

void ReaderControllerView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::whiteColor());
    _animating = false;
}

void ReaderControllerView::setFrame(const platform::Rect& frame) {
    View::setFrame(frame);
    setNeedsLayout();
}

void ReaderControllerView::layoutSubviews() {
    for (const auto& subview : subviews()) subview->setNeedsLayout();
    if (!_loadingIndicator) return;
    const double W = bounds().size.width, H = bounds().size.height;
    // Types 1 and 0 have fixed sizes and are centred on whole points; other types keep their
    // frame. On a 768 by 1004 view, type 1 lands at x = 216 and y = 307 (307.5 cut down).
    if (_loadingIndicator->type() == 1)
        _loadingIndicator->setFrame({std::trunc((W - 336) * 0.5), std::trunc((H - 389) * 0.5), 336, 389});
    else if (_loadingIndicator->type() == 0)
        _loadingIndicator->setFrame({std::trunc((W - 138) * 0.5), std::trunc((H - 138) * 0.5), 138, 138});
}

void ReaderControllerView::showLoadingIndicator(long type) {
    // The indicator is made on first use and then reused. It is brought to the front on each call
    // because subviews added since would cover it, and laid out again because its size depends on
    // the type.
    if (!_loadingIndicator) {
        _loadingIndicator = LoadingIndicator::createWithCenter(center());
        _loadingIndicator->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                               platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
        addSubview(_loadingIndicator);
    }
    _loadingIndicator->setType(type);
    _loadingIndicator->setHidden(false);
    bringSubviewToFront(_loadingIndicator.get());
    setNeedsLayout();
}

void ReaderControllerView::hideLoadingIndicator() {
    if (_loadingIndicator) _loadingIndicator->setHidden(true);
}

// Expects 1 or 0 as the direction. An earlier flip must have been cleaned up first, since the new
// layers overwrite the pointers through which the old ones are removed.
void ReaderControllerView::prepareFlip(std::shared_ptr<platform::Image> imageCurrent,
                                       std::shared_ptr<platform::Image> imageNew, int direction) {
    _flipDirection = direction;
    _imageCurrent = std::move(imageCurrent);
    _imageNew = std::move(imageNew);
    const platform::Rect b = bounds();
    const double w = b.size.width * 0.5, H = b.size.height;

    _backgroundAnimationLayer = platform::Layer::create();
    _backgroundAnimationLayer->setFrame(b);
    // The flat halves are pushed far back so that the leaf, which swings through depth as it
    // turns, does not cut into them.
    _backgroundAnimationLayer->setZPosition(-300000);
    auto left = shadedLayer({b.origin.x, b.origin.y, w, H}, true, 0, _leftMaskLayer);
    left->setContentsGravity(platform::ContentsGravity::Left);
    _backgroundAnimationLayer->addSublayer(left);
    auto right = shadedLayer({w, b.origin.y, w, H}, true, 0, _rightMaskLayer);
    right->setContentsGravity(platform::ContentsGravity::Right);
    _backgroundAnimationLayer->addSublayer(right);
    // The background holds what the leaf uncovers. For direction 1 the leaf starts over the left
    // half, so the new page waits there while the current page's right half stays visible until
    // the leaf comes down on it.
    left->setContents(direction == 1 ? _imageNew : _imageCurrent);
    right->setContents(direction == 1 ? _imageCurrent : _imageNew);
    layer().addSublayer(_backgroundAnimationLayer);

    _flipAnimationLayer = platform::Layer::create();
    // The anchor puts the hinge on the leaf's right edge, the middle of the page. It is set before
    // the frame, because changing it afterwards would shift the leaf by half its width; the
    // rotation comes after both, as a frame is not meaningful on a turned layer.
    _flipAnimationLayer->setAnchorPoint({1.0, 0.5});
    _flipAnimationLayer->setFrame({0, b.origin.y, w, H});
    layer().addSublayer(_flipAnimationLayer);
    std::shared_ptr<platform::Layer> frontShade, backShade;
    // Both faces are single-sided, and the back one is turned by half a circle in advance, so the
    // front shows up to 90 degrees and the back beyond that. Their shades stay at 0.1, as the
    // pointers to them are not kept.
    auto front = shadedLayer({0, 0, w, H}, false, 0.1, frontShade);
    auto back = shadedLayer({0, 0, w, H}, false, 0.1, backShade);
    back->setTransform(platform::Transform3D::rotation(kPi, 0, 1, 0));
    _flipAnimationLayer->addSublayer(front);
    _flipAnimationLayer->addSublayer(back);
    front->setContentsGravity(platform::ContentsGravity::Left);
    back->setContentsGravity(platform::ContentsGravity::Right);
    if (direction == 1) {
        front->setContents(_imageCurrent);
        back->setContents(_imageNew);
        _flipAnimationLayer->setTransform(startTransform(0));
        _startFlipAngle = _currentAngle = 0;
        _endFlipAngle = -kPi;
    } else {
        front->setContents(_imageNew);
        back->setContents(_imageCurrent);
        // The leaf starts a little short of lying flat over the right half.
        _flipAnimationLayer->setTransform(startTransform(-10.0 * kPi / 11.0));
        // The angle fields hold the full half turn although the layer itself starts at about
        // -163.6 degrees, so a progress of 0 lays the leaf quite flat.
        _startFlipAngle = _currentAngle = -kPi;
        _endFlipAngle = 0;
    }
}

void ReaderControllerView::setFlipProgress(float progress, bool animate) {
    if (_animating) return;
    _progress = progress;
    if (animate) _animating = true;
    // For direction 1 a progress of 0.25 gives -45 degrees. Progress is not clamped, so callers
    // keep it between 0 and 1.
    _currentAngle = _startFlipAngle + progress * (_endFlipAngle - _startFlipAngle);
    if (_flipAnimationLayer) {
        // An animation left on the leaf would hide the transform set below.
        _flipAnimationLayer->removeAllAnimations();
        // The shade is strongest with the leaf flat and gone when it stands upright: 0.7 at
        // progress 0, about 0.49 at 0.25 and 0 at 0.5.
        const double shade = 0.7 * std::sin(kPi * std::fabs(progress - 0.5));
        const bool firstHalf = progress <= 0.5f;
        // The half the leaf is about to cover, or has just left, darkens.
        const bool shadeRight = (_flipDirection == 0) == firstHalf;
        // An animated call turns the leaf and shades the halves over 0.3 s; a following call at once.
        const double duration = animate ? kFinishSeconds : 0;
        if (_rightMaskLayer) setAnimated(*_rightMaskLayer, "opacity", shadeRight ? shade : 0, duration);
        if (_leftMaskLayer) setAnimated(*_leftMaskLayer, "opacity", shadeRight ? 0 : shade, duration);
        setAnimated(*_flipAnimationLayer, "transform", leafTransform(_currentAngle), duration);
    }
    // The finish is scheduled even without layers, so that the view leaves the finishing state.
    if (animate) {
        std::weak_ptr<ReaderControllerView> weak =
            std::static_pointer_cast<ReaderControllerView>(sharedView());
        // The weak pointer keeps the timer from prolonging the view's life, while the locked one
        // holds the view through cleanupFlip even if the delegate lets go of it.
        _cleanupCall = platform::RunLoop::main().postAfter(kFinishSeconds, [weak] {
            if (auto self = weak.lock()) {
                self->_cleanupCall = 0;
                self->cleanupFlip();
            }
        });
    }
}

void ReaderControllerView::cleanupFlip() {
    // The delegate is called while the flip layers still cover the view and _animating is still
    // set. It must not start a new flip from this call: the lines below would remove the new
    // layers and images at once.
    if (auto delegate = _delegate.lock()) delegate->animationDidEnd(*this);
    _leftMaskLayer.reset();
    _rightMaskLayer.reset();
    if (_backgroundAnimationLayer) _backgroundAnimationLayer->removeFromSuperlayer();
    if (_flipAnimationLayer) _flipAnimationLayer->removeFromSuperlayer();
    _backgroundAnimationLayer.reset();
    _flipAnimationLayer.reset();
    _imageNew.reset();
    _imageCurrent.reset();
    _animating = false;
}

}  // namespace browser

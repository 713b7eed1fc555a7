#include "vexo/player/common/VXPlayerSlider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {
namespace {

float clampUnit(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

}  // namespace

void VXPlayerSlider::initWithFrame(const platform::Rect& frame) {
    Control::initWithFrame(frame);
    setup();
}

void VXPlayerSlider::setup() {
    _slider = platform::ImageView::withImage(VXImage::playSliderMaxTrack());
    addSubview(_slider);
    _downloadPorgressView = VXPlayerDownloadMapView::create();
    addSubview(_downloadPorgressView);
    _progressImage = platform::ImageView::withImage(VXImage::playSliderMinTrack());
    addSubview(_progressImage);
    _thumb = platform::ImageView::withImage(VXImage::sliderBall());
    _thumb->setUserInteractionEnabled(true);
    addSubview(_thumb);
    std::weak_ptr<VXPlayerSlider> weak = std::static_pointer_cast<VXPlayerSlider>(sharedView());
    addGestureRecognizer(platform::PanGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->handleLeftPan(static_cast<platform::PanGestureRecognizer&>(r));
    }));
    addGestureRecognizer(platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->handleLeftTap(static_cast<platform::TapGestureRecognizer&>(r));
    }));
}

platform::Size VXPlayerSlider::thumbSize() const {
    auto ball = VXImage::sliderBall();
    return ball ? ball->size() : platform::Size{};
}

double VXPlayerSlider::availableWidth() const { return bounds().width() - thumbSize().width / 2; }

void VXPlayerSlider::setValue(float value) {
    if (_bIngnoreValueChangeWhenPanGesture) {
        VXLOG(0x200000, "ignore gesutre");
        return;
    }
    _value = std::isnan(value) ? value : clampUnit(value);
    setNeedsLayout();
}

void VXPlayerSlider::setHash(std::optional<std::string> hash) {
    _downloadPorgressView->setDownloadRecordHash(std::move(hash));
    _downloadPorgressView->setNeedsDisplay();
}

void VXPlayerSlider::updateDownloadBlock() { _downloadPorgressView->updateWithSliderValue(_value); }

void VXPlayerSlider::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (enabled) {
        _thumb->setImage(VXImage::sliderBall());
    } else {
        auto disabled = VXImage::sliderBallDisabled();
        _thumb->setImage(disabled ? disabled : VXImage::sliderBall());
    }
}

void VXPlayerSlider::handleLeftTap(platform::TapGestureRecognizer& recognizer) {
    const platform::Point point = recognizer.locationInView(this);
    VXLOG(0x200000, "point:{%g, %g}\n", point.x, point.y);
    const double available = availableWidth();
    setValue(available > 0 ? static_cast<float>(point.x / available) : 0.0f);
    if (!std::isnan(_value)) _value = clampUnit(_value);
    sendActionsForControlEvents(platform::ControlEventValueChanged | platform::ControlEventTouchUpInside);
}

void VXPlayerSlider::handleLeftPan(platform::PanGestureRecognizer& recognizer) {
    using State = platform::GestureRecognizerState;
    const double available = availableWidth();
    switch (recognizer.state()) {
        case State::Began: {
            const platform::Point point = recognizer.locationInView(this);
            VXLOG(0x200000, "[handleLeftPan] touch down point:{%g, %g}\n", point.x, point.y);
            _bIngnoreValueChangeWhenPanGesture = true;
            _thumb->setImage(VXImage::sliderBallHighlighted());
            _value = clampUnit(available > 0 ? static_cast<float>(point.x / available) : 0.0f);
            // Later changes are measured from here: the movement that began the pan is already in the
            // position taken under the finger.
            recognizer.setTranslation({0, 0}, this);
            sendActionsForControlEvents(platform::ControlEventTouchDown);
            setNeedsLayout();
            break;
        }
        case State::Changed: {
            const platform::Point translation = recognizer.translationInView(this);
            VXLOG(0x200000, "[handleLeftPan]  translation:{%g, %g}\n", translation.x, translation.y);
            if (available > 0) _value += static_cast<float>(translation.x / available);
            _value = clampUnit(_value);
            setNeedsLayout();
            _downloadPorgressView->updateWithSliderValue(_value);
            sendActionsForControlEvents(platform::ControlEventValueChanged);
            recognizer.setTranslation({0, 0}, this);
            break;
        }
        case State::Ended:
            _bIngnoreValueChangeWhenPanGesture = false;
            VXLOG(0x200000, "[handleLeftPan]  UIGestureRecognizerStateEnded\n");
            sendActionsForControlEvents(platform::ControlEventTouchUpInside);
            _thumb->setImage(VXImage::sliderBall());
            setNeedsLayout();
            break;
        default:
            _bIngnoreValueChangeWhenPanGesture = false;
            _thumb->setImage(VXImage::sliderBall());
            setNeedsLayout();
            break;
    }
    VXLOG(0x200000, "state:%d\n", static_cast<int>(recognizer.state()));
}

void VXPlayerSlider::layoutSubviews() {
    Control::layoutSubviews();
    const double width = bounds().width(), height = bounds().height();
    auto track = VXImage::playSliderMaxTrack();
    const double t = track ? track->size().height : 0;
    const platform::Rect trackFrame{0, (height - t) / 2, width, t};
    _slider->setFrame(trackFrame);
    _downloadPorgressView->setFrame(trackFrame.insetBy(2, 1));
    const double x = static_cast<double>(_value) * availableWidth();
    if (std::isnan(x)) return;
    const double quarterThumb = thumbSize().width / 4;
    _progressImage->setFrame({0, (height - t) / 2, x + quarterThumb, t});
    const platform::Size thumb = _thumb->image() ? _thumb->image()->size() : thumbSize();
    _thumb->setFrame(
        {x + quarterThumb - thumb.width / 2, height / 2 - thumb.height / 2, thumb.width, thumb.height});
}

}  // namespace vexo

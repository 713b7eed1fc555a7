/*
 * Lays out two time labels with a seek slider between them and converts between slider position
 * and seconds. The total time is the scale for both directions: setElapsedTime divides by it to
 * place the slider, and currentElapsedTime multiplies by it to read the slider back. Slider events
 * arrive through the three targets added in initWithFrame, move the label and slider first, and
 * then go to the weakly held delegate. While the view is locked, a slider event changes nothing
 * here and only reports controlLocked.
 */
#include "vexo/player/common/VXPlayProgressView.h"

#include <cmath>

#include "platform/ui/Label.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/common/VXPlayerSlider.h"
#include "vexo/uikit/AbstractLayoutView.h"

namespace vexo {

void VXPlayProgressView::setLabelAttribuation(platform::Label& label) {
    label.setBackgroundColor(platform::Color::clearColor());
    label.setTextColor(platform::Color::whiteColor());
    label.setFont(platform::Font::boldSystemFontOfSize(12));
    label.setTextAlignment(platform::TextAlignment::Center);
    label.setText("00:00:00");
}

int VXPlayProgressView::spacing() { return VXIsPad() ? 8 : 3; }

void VXPlayProgressView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _labelElapsed = platform::Label::create();
    setLabelAttribuation(*_labelElapsed);
    // The label is measured with the placeholder text set just before. The time setters do not
    // measure again, so layoutSubviews works with this width.
    _labelElapsed->sizeToFit();
    _labelRemaining = platform::Label::create();
    setLabelAttribuation(*_labelRemaining);
    _labelRemaining->sizeToFit();
    _slider = VXPlayerSlider::create();
    _slider->addTarget(
        this,
        [this](platform::Control& c, platform::Event*) { sliderTouchDown(static_cast<VXPlayerSlider&>(c)); },
        platform::ControlEventTouchDown);
    _slider->addTarget(
        this,
        [this](platform::Control& c, platform::Event*) {
            sliderValueDidChange(static_cast<VXPlayerSlider&>(c));
        },
        platform::ControlEventValueChanged);
    _slider->addTarget(
        this,
        [this](platform::Control& c, platform::Event*) {
            sliderTouchUpInside(static_cast<VXPlayerSlider&>(c));
        },
        platform::ControlEventTouchUpInside);
    const platform::Rect b = bounds();
    VXLOG(0x200000, "frame:{{%g, %g}, {%g, %g}}\n", b.origin.x, b.origin.y, b.size.width, b.size.height);
    _layoutView = AbstractLayoutView::create<HLayoutView>(b, spacing());
    _layoutView->addSubview(_labelElapsed);
    _layoutView->addSubview(_slider);
    _layoutView->addSubview(_labelRemaining);
    addSubview(_layoutView);
}

void VXPlayProgressView::layoutSubviews() {
    const int gap = spacing();
    const platform::Rect b = bounds();
    _layoutView->setFrame(b);
    // The slider gets what the labels and the two gaps between three views leave over. With a
    // width of 320, a gap of 3 and labels 50 wide, that is 320 - 6 - 100 = 214.
    _slider->setFrame(
        {0, 0, b.width() - 2 * gap - _labelElapsed->frame().width() - _labelRemaining->frame().width(),
         b.height()});
    _layoutView->layoutSubviews();
}

void VXPlayProgressView::setTotalTime(double seconds) {
    // A refused value leaves the previous total and its label in place.
    if (seconds > kMaximumTime || seconds < 0) return;
    _totalTime = seconds;
    _labelRemaining->setText(StringTime::stringPlayTimeWidthTime(seconds));
}

void VXPlayProgressView::setElapsedTime(double seconds) {
    if (seconds > kMaximumTime) return;
    // With no total there is no scale, so this branch shows zero and avoids dividing by zero
    // below.
    if (_totalTime == 0) {
        _slider->setValue(0);
        _labelElapsed->setText(StringTime::stringPlayTimeWidthTime(0));
        return;
    }
    _labelElapsed->setText(StringTime::stringPlayTimeWidthTime(seconds));
    // The slider holds a fraction of the total: 30 seconds of 120 gives 0.25.
    _slider->setValue(static_cast<float>(seconds / _totalTime));
}

double VXPlayProgressView::currentElapsedTime() const {
    VXLOG(0x200000, "_totalTime:%lf, _slider.value:%lf\n", _totalTime, static_cast<double>(_slider->value()));
    return _totalTime * _slider->value();
}

void VXPlayProgressView::setDownloadRecordHash(std::optional<std::string> hash) {
    _slider->setHash(std::move(hash));
}
void VXPlayProgressView::updateDownloadBlock() { _slider->updateDownloadBlock(); }
void VXPlayProgressView::enableSliderControl(bool enabled) { _slider->setEnabled(enabled); }

void VXPlayProgressView::followSlider(VXPlayerSlider& slider) {
    // For a total of 100 and a slider at 0.256, elapsed is 25.6, trunc makes it 25, and
    // setElapsedTime moves the slider back to 0.25.
    const float elapsed = static_cast<float>(_totalTime) * slider.value();
    setElapsedTime(std::trunc(elapsed));
}

void VXPlayProgressView::sliderTouchDown(VXPlayerSlider& slider) {
    auto d = delegate();
    VXLOG(0x200000, "delegate:%p \n", static_cast<const void*>(d.get()));
    // A touch alone moves neither label nor slider, so without a delegate there is nothing to do.
    if (!d) return;
    if (_bLocked)
        d->controlLocked();
    else
        d->playerProgressViewTouchDown(slider);
}

void VXPlayProgressView::sliderValueDidChange(VXPlayerSlider& slider) {
    VXLOG(0x200000, "[sliderValueDidChange] \n");
    auto d = delegate();
    if (_bLocked) {
        if (d) d->controlLocked();
        return;
    }
    // Runs before the delegate call, so a delegate that asks for currentElapsedTime gets the
    // snapped position.
    followSlider(slider);
    if (d) d->playerProgressViewValueDidChange(slider);
}

void VXPlayProgressView::sliderTouchUpInside(VXPlayerSlider& slider) {
    auto d = delegate();
    VXLOG(0x200000, "delegate:%p \n", static_cast<const void*>(d.get()));
    if (_bLocked) {
        if (d) d->controlLocked();
        return;
    }
    followSlider(slider);
    if (d) d->playerProgressViewTouchUpInside(slider);
}

}  // namespace vexo

/*
 * Wraps a slider and passes its value changes on to a weakly held delegate. The slider is built in
 * initWithFrame, which has to run before layout or any volume call, since these use it unchecked.
 */
#include "vexo/player/common/VXMPVolumeView.h"

#include "vexo/foundation/VXLog.h"
#include "vexo/player/common/VXSlider.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

void VXMPVolumeView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _volumeSlider = VXSlider::create(frame);
    _volumeSlider->setAutoresizingMask(platform::FlexibleWidth);
    _volumeSlider->setBackgroundColor(platform::Color::clearColor());
    _volumeSlider->setThumbImage(VXImage::namedImage("playerVolumeSliderThumb"),
                                 platform::ControlStateNormal);
    _volumeSlider->addTarget(
        this, [this](platform::Control&, platform::Event*) { valueDidChanged(); },
        platform::ControlEventValueChanged);
    addSubview(_volumeSlider);
}

// The slider was created with this view's frame, which is in the superview's coordinates; bounds
// bring it to this view's own, so an origin of (20, 100) is not applied twice.
void VXMPVolumeView::layoutSubviews() { _volumeSlider->setFrame(bounds()); }

void VXMPVolumeView::setCurrentVolume(float volume) {
    _volumeSlider->setValue(volume);
    VXLOG(0x200000, "volume:%f\n", volume);
}

float VXMPVolumeView::currentVolume() const { return static_cast<float>(_volumeSlider->value()); }

void VXMPVolumeView::valueDidChanged() {
    const float value = currentVolume();
    VXLOG(0x200000, "_volumeSlider.value:%f\n", value);
    // The locked pointer keeps the delegate alive during the call; once it is gone, the change is
    // only logged.
    if (auto d = delegate()) d->volumeViewVolumeDidChanged(*this, value);
}

}  // namespace vexo

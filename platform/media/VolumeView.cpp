/*
 * Ties a slider to the system volume in both directions: dragging sets the volume, and a volume
 * notification sets the slider. Views enter a shared list when initialised and leave it when
 * destroyed. The overlay's code asks that list whether a volume view is in a window.
 */
#include "platform/media/VolumeView.h"

#include <algorithm>
#include <vector>

#include "platform/media/AudioSession.h"
#include "platform/ui/Slider.h"

namespace platform {

namespace {

// The volume views alive, on the main thread.
std::vector<const VolumeView*>& liveViews() {
    static std::vector<const VolumeView*> views;
    return views;
}

}  // namespace

VolumeView::~VolumeView() {
    NotificationCenter::defaultCenter()->removeObserver(_volumeToken);
    // The list holds bare pointers, so a view left in it would dangle in isAnyInWindow().
    std::erase(liveViews(), this);
}

void VolumeView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::clearColor());
    liveViews().push_back(this);
    _slider = Slider::create(bounds());
    _slider->setMinimumValue(0);
    _slider->setMaximumValue(1);
    _slider->setValue(SystemVolume::volume());
    // A bare pointer: a shared one captured in the slider's own action would keep the slider alive
    // for good.
    Slider* slider = _slider.get();
    _slider->addTarget(
        this, [slider](Control&, Event*) { SystemVolume::setVolume(static_cast<float>(slider->value())); },
        ControlEventValueChanged);
    addSubview(_slider);
    // The slider follows changes made elsewhere (the volume buttons, other controls).
    std::weak_ptr<Slider> weak = _slider;
    _volumeToken = NotificationCenter::defaultCenter()->addObserver(
        SystemVolumeDidChangeNotification, nullptr, [weak](const Notification&) {
            if (auto s = weak.lock()) s->setValue(SystemVolume::volume());
        });
}

void VolumeView::layoutSubviews() {
    View::layoutSubviews();
    _slider->setFrame(bounds());
}

bool VolumeView::isAnyInWindow() {
    // Being alive is not enough: a view outside a window does not count.
    return std::any_of(liveViews().begin(), liveViews().end(), [](const VolumeView* v) { return v->window() != nullptr; });
}

}  // namespace platform

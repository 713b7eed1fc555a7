#pragma once
// The system's volume view: a slider bound to the output volume. While one is in a window, the volume
// buttons change the volume without the system's volume overlay (SystemVolumeOverlay).
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace platform {

class Slider;

class VolumeView : public View {
public:
    static std::shared_ptr<VolumeView> create(const Rect& frame = {}) { return make<VolumeView>(frame); }
    ~VolumeView() override;
    void initWithFrame(const Rect& frame) override;
    void layoutSubviews() override;

    const std::shared_ptr<Slider>& volumeSlider() const { return _slider; }
    // Whether any volume view is in a window now.
    static bool isAnyInWindow();

private:
    std::shared_ptr<Slider> _slider;
    NotificationCenter::Token _volumeToken = 0;
};

}  // namespace platform

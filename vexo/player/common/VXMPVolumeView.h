#pragma once
// The player's horizontal volume slider: a VXSlider as large as this view that reports each value change
// to its delegate. Setting the volume from outside moves the slider without reporting.
#include <memory>

#include "platform/ui/View.h"

namespace vexo {

class VXMPVolumeView;
class VXSlider;

class VXMPVolumeViewDelegate {
public:
    virtual ~VXMPVolumeViewDelegate() = default;
    virtual void volumeViewVolumeDidChanged(VXMPVolumeView& /*view*/, float /*volume*/) {}
};

class VXMPVolumeView : public platform::View {
public:
    static std::shared_ptr<VXMPVolumeView> create(const platform::Rect& frame = {}) {
        return make<VXMPVolumeView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void setCurrentVolume(float volume);
    float currentVolume() const;
    std::shared_ptr<VXMPVolumeViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXMPVolumeViewDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<VXSlider>& volumeSlider() const { return _volumeSlider; }

private:
    void valueDidChanged();

    std::shared_ptr<VXSlider> _volumeSlider;
    std::weak_ptr<VXMPVolumeViewDelegate> _delegate;
};

}  // namespace vexo

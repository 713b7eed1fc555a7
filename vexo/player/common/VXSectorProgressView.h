#pragma once
// The quarter-ring slider of the one-hand control: a value 0…1 shown by revealing the track image up to
// the value's angle and by a thumb on the ring at that angle. While the touch flag is set every value
// change (also a refused one) sends the value-changed event, so programmatic updates behave like drags
// until an owner clears the flag.
#include <memory>

#include "vexo/player/common/VXArcControl.h"

namespace platform {
class ImageView;
class Touch;
}  // namespace platform

namespace vexo {

class VXSectorProgressView : public VXArcControl {
public:
    static std::shared_ptr<VXSectorProgressView> create(const platform::Rect& frame = {}) {
        return make<VXSectorProgressView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<platform::ImageView>& thumbImageView() const { return _thumbImageView; }
    void setThumbImageView(std::shared_ptr<platform::ImageView> v) { _thumbImageView = std::move(v); }
    // Holds the track image and the rectangle it is drawn in; never a subview.
    const std::shared_ptr<platform::ImageView>& progressImageView() const { return _progressImageView; }
    void setProgressImageView(std::shared_ptr<platform::ImageView> v) { _progressImageView = std::move(v); }
    float progress() const { return _progress; }
    // Values outside 0…1 and NaN are refused; the event goes out regardless while the flag is set.
    void setProgress(float p);
    void setProgressWithTouch(platform::Touch& touch);
    bool btouchVolumeView() const { return _btouchVolumeView; }
    void setBtouchVolumeView(bool touched) { _btouchVolumeView = touched; }

    bool beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    bool continueTrackingWithTouch(platform::Touch& touch, platform::Event* event) override;
    void endTrackingWithTouch(platform::Touch* touch, platform::Event* event) override;
    void cancelTrackingWithEvent(platform::Event* event) override;
    // The control itself inside the band 370 < d < 440 points from the arc's centre, else nothing.
    std::shared_ptr<platform::View> hitTest(platform::Point p, platform::Event* event) override;
    void drawRect(const platform::Rect& rect) override;

protected:
    // The volume ring places its thumb with other insets and turns it by π at 0.
    virtual bool isVolumeRing() const { return false; }
    void setThumbHighlighted(bool highlighted);
    // Draws the track image and erases the wedge beyond the value.
    void drawTrack(platform::GraphicsContext& c, bool roundCap);

    std::shared_ptr<platform::ImageView> _thumbImageView;
    std::shared_ptr<platform::ImageView> _progressImageView;
    float _progress = 0;
    bool _btouchVolumeView = false;
};

}  // namespace vexo

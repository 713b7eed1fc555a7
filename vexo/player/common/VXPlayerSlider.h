#pragma once
// The player's seek control: track, download map, played part and thumb, moved by a drag anywhere on it
// or set by a tap. It reports touch down, value changed and touch up inside as control events; while a
// drag is under way it refuses positions set from outside.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace platform {
class GestureRecognizer;
class ImageView;
class PanGestureRecognizer;
class TapGestureRecognizer;
}  // namespace platform

namespace vexo {

class VXPlayerDownloadMapView;

class VXPlayerSlider : public platform::Control {
public:
    static std::shared_ptr<VXPlayerSlider> create(const platform::Rect& frame = {}) {
        return make<VXPlayerSlider>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setup();

    float value() const { return _value; }
    // Clamped to 0…1 (a value that is not a number is kept); refused during a drag.
    void setValue(float value);
    // The thumb image's size (zero without the image).
    platform::Size thumbSize() const;
    // The width minus half the thumb's width.
    double availableWidth() const;
    bool isDragging() const { return _bIngnoreValueChangeWhenPanGesture; }

    // The download record being played; the map is redrawn.
    void setHash(std::optional<std::string> hash);
    void updateDownloadBlock();
    void setEnabled(bool enabled) override;
    void layoutSubviews() override;

    // Touches are the recognizers' alone: the control's own tracking would add touch-down and touch-up
    // events of its own, and passing them on would reach the screen behind.
    void touchesBegan(const platform::TouchSet&, platform::Event*) override {}
    void touchesMoved(const platform::TouchSet&, platform::Event*) override {}
    void touchesEnded(const platform::TouchSet&, platform::Event*) override {}
    void touchesCancelled(const platform::TouchSet&, platform::Event*) override {}

    void handleLeftTap(platform::TapGestureRecognizer& recognizer);
    void handleLeftPan(platform::PanGestureRecognizer& recognizer);

    const std::shared_ptr<platform::ImageView>& trackView() const { return _slider; }
    const std::shared_ptr<platform::ImageView>& progressImage() const { return _progressImage; }
    const std::shared_ptr<platform::ImageView>& thumb() const { return _thumb; }
    const std::shared_ptr<VXPlayerDownloadMapView>& downloadMapView() const { return _downloadPorgressView; }

private:
    std::shared_ptr<platform::ImageView> _slider, _progressImage, _thumb;
    std::shared_ptr<VXPlayerDownloadMapView> _downloadPorgressView;
    float _value = 0;
    bool _bIngnoreValueChangeWhenPanGesture = false;
};

}  // namespace vexo

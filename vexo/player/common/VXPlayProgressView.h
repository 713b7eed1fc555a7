#pragma once
// The time progress of the player's top bar: elapsed time, seek slider and total time in one row. It
// turns slider positions into play times and back; while the user seeks it shows the time under the
// finger, and on release snaps the slider to the whole second it reports.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "vexo/player/common/VXControlLockedDelegate.h"

namespace platform {
class Label;
}

namespace vexo {

class HLayoutView;
class VXPlayerSlider;

class VXPlayProgressViewDelegate : public virtual VXControlLockedDelegate {
public:
    virtual void playerProgressViewTouchDown(VXPlayerSlider& /*slider*/) {}
    virtual void playerProgressViewValueDidChange(VXPlayerSlider& /*slider*/) {}
    virtual void playerProgressViewTouchUpInside(VXPlayerSlider& /*slider*/) {}
};

class VXPlayProgressView : public platform::View {
public:
    // Play times above this many seconds are refused.
    static constexpr double kMaximumTime = 1000000;
    static std::shared_ptr<VXPlayProgressView> create(const platform::Rect& frame = {}) {
        return make<VXPlayProgressView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // White bold 12-point centred text on clear, "00:00:00".
    static void setLabelAttribuation(platform::Label& label);
    // Spacing of the row: 8 on a tablet, 3 on a phone.
    static int spacing();

    void setTotalTime(double seconds);
    double totalTime() const { return _totalTime; }
    void setElapsedTime(double seconds);
    double currentElapsedTime() const;
    void setControlLocked(bool locked) { _bLocked = locked; }
    void setDownloadRecordHash(std::optional<std::string> hash);
    void updateDownloadBlock();
    void enableSliderControl(bool enabled);

    std::shared_ptr<VXPlayProgressViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXPlayProgressViewDelegate> delegate) { _delegate = std::move(delegate); }

    const std::shared_ptr<platform::Label>& elapsedLabel() const { return _labelElapsed; }
    const std::shared_ptr<platform::Label>& totalLabel() const { return _labelRemaining; }
    const std::shared_ptr<VXPlayerSlider>& slider() const { return _slider; }

private:
    void sliderTouchDown(VXPlayerSlider& slider);
    void sliderValueDidChange(VXPlayerSlider& slider);
    void sliderTouchUpInside(VXPlayerSlider& slider);
    // The slider's position as the whole second shown.
    void followSlider(VXPlayerSlider& slider);

    std::shared_ptr<HLayoutView> _layoutView;
    std::shared_ptr<platform::Label> _labelElapsed, _labelRemaining;
    std::shared_ptr<VXPlayerSlider> _slider;
    double _totalTime = 0;
    std::weak_ptr<VXPlayProgressViewDelegate> _delegate;
    bool _bLocked = false;
};

}  // namespace vexo

#pragma once
// The stripes behind the address field's text while a page loads: an inner view, 49 points wider than the
// background, draws "SSAddressBg.png" as a pattern and slides 1 point right every 0.08 s, jumping back 49
// points after reaching the start, so the pattern seems to flow. The step timer lives as long as the view
// and is paused (its next firing in the far future) while nothing loads.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Timer;
}

namespace vexo {

class SSAddressTextFieldBackgroundViewInnerView : public platform::View {
public:
    static std::shared_ptr<SSAddressTextFieldBackgroundViewInnerView> create(
        const platform::Rect& frame = {}) {
        return make<SSAddressTextFieldBackgroundViewInnerView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;
};

class SSAddressTextFieldBackgroundView : public platform::View {
public:
    static constexpr double kStepInterval = 0.08;
    static constexpr double kPatternWidth = 49;

    static std::shared_ptr<SSAddressTextFieldBackgroundView> create(const platform::Rect& frame = {}) {
        return make<SSAddressTextFieldBackgroundView>(frame);
    }
    ~SSAddressTextFieldBackgroundView() override;
    void initWithFrame(const platform::Rect& frame) override;

    bool isLoading() const { return _loading; }
    void setLoading(bool loading);
    // One tick of the stripes.
    void _moveStep();

    const std::shared_ptr<SSAddressTextFieldBackgroundViewInnerView>& innerView() const { return _innerView; }
    const std::shared_ptr<platform::Timer>& stepTimer() const { return _timer; }

private:
    bool _loading = false;
    std::shared_ptr<platform::Timer> _timer;
    std::shared_ptr<SSAddressTextFieldBackgroundViewInnerView> _innerView;
};

}  // namespace vexo

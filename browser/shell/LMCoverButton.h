#pragma once
// A transparent button laid over the main view, with holes through which touches reach the views below.
// The holes are rectangles in the textual form "{{x, y}, {w, h}}".
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"

namespace browser {

class LMCoverButton : public platform::Button {
public:
    static std::shared_ptr<LMCoverButton> create(const platform::Rect& frame = {}) { return make<LMCoverButton>(frame); }
    const std::vector<std::string>& holeRects() const { return _holeRects; }
    // Texts that are not rectangles make no hole.
    void setHoleRects(const std::vector<std::string>& holeRects);
    bool pointInside(platform::Point p, platform::Event* event) const override;

private:
    std::vector<std::string> _holeRects;
    std::vector<platform::Rect> _holes;
};

// A control showing one image per state; states at or past the number of images are ignored.
class LMMultiStateButton : public platform::Control {
public:
    static std::shared_ptr<LMMultiStateButton> initWithStateImages(std::vector<std::shared_ptr<platform::Image>> images);
    void initWithFrame(const platform::Rect& frame) override;
    int buttonState() const { return _buttonState; }
    void setButtonState(int state);
    const std::shared_ptr<platform::ImageView>& backgroundView() const { return _background; }
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<platform::Image>> _images;
    std::shared_ptr<platform::ImageView> _background;
    int _buttonState = 0;
};

}  // namespace browser

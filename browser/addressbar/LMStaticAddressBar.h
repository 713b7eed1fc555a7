#pragma once
// The address display shown while the address bar is not edited: one URL label filling its bounds.
#include <memory>

#include "browser/addressbar/LMURLLabel.h"
#include "platform/ui/View.h"

namespace browser {

class LMStaticAddressBar : public platform::View {
public:
    static std::shared_ptr<LMStaticAddressBar> create(const platform::Rect& frame = {}) {
        return make<LMStaticAddressBar>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override {
        platform::View::initWithFrame(frame);
        setBackgroundColor(platform::Color::clearColor());
        setClipsToBounds(true);
        _urlLabel = LMURLLabel::create(bounds());
        _urlLabel->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        addSubview(_urlLabel);
    }
    const std::shared_ptr<LMURLLabel>& urlLabel() const { return _urlLabel; }

private:
    std::shared_ptr<LMURLLabel> _urlLabel;
};

}  // namespace browser

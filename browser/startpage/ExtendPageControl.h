#pragma once
// A numbered page control with optional indicator buttons at both ends that step to the previous or next
// item, wrapping around.
#include <memory>

#include "browser/startpage/SVExtendSegControl.h"

namespace browser {

class ExtendPageControl : public SVExtendSegControl {
public:
    static std::shared_ptr<ExtendPageControl> initWithTitleArray(const platform::Value& titles);

    void setLeftIndicatorImage(std::shared_ptr<platform::Image> image,
                               std::shared_ptr<platform::Image> pressed);
    void setRightIndicatorImage(std::shared_ptr<platform::Image> image,
                                std::shared_ptr<platform::Image> pressed);
    void onLeftIndicatorClick();
    void onRightIndicatorClick();
    bool isShowLeftIndicator() const;
    bool isShowRightIndicator() const;
    // The size for items `itemSize.width` wide, with the indicators that show.
    platform::Size preferSize(platform::Size itemSize) const;

    void layoutCustomViews() override;

    const std::shared_ptr<platform::Button>& leftIndicator() const { return _leftIndicator; }
    const std::shared_ptr<platform::Button>& rightIndicator() const { return _rightIndicator; }

private:
    void setIndicatorImage(platform::Button& indicator, std::shared_ptr<platform::Image> image,
                           std::shared_ptr<platform::Image> pressed);
    bool isShowIndicator(const platform::Button& indicator) const;

    std::shared_ptr<platform::Button> _leftIndicator;
    std::shared_ptr<platform::Button> _rightIndicator;
};

}  // namespace browser

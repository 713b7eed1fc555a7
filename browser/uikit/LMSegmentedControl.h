#pragma once
// A segmented control over a background picture: equal segments side by side, the selected one on its
// own picture with a darker title and an arrow under it; a click selects and reports the index.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace browser {

// One segment.
class LMSegmentedItem : public platform::Button {};

class LMSegmentedControlDelegate {
public:
    virtual ~LMSegmentedControlDelegate() = default;
    virtual void onSegmentItemClickAtIndex(int index) = 0;
};

class LMSegmentedControl : public platform::ImageView {
public:
    static std::shared_ptr<LMSegmentedControl> create(const platform::Rect& frame = {}) {
        return make<LMSegmentedControl>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // The index of the new segment.
    unsigned addSegmentWithTitle(const std::string& title);
    void removeSegmentAtIndex(unsigned index);
    // State 0: the control's background; 1: the selected segment's background. Another state is a caller
    // error (ignored in a release build).
    void setSegmentImage(std::shared_ptr<platform::Image> image, unsigned state);
    void setSelectedSegmentIndex(unsigned index);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }

    std::shared_ptr<LMSegmentedControlDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LMSegmentedControlDelegate> d) { delegate_ = std::move(d); }

    const std::vector<std::shared_ptr<LMSegmentedItem>>& segments() const { return _segments; }
    const std::shared_ptr<platform::ImageView>& arrowImageView() const { return _arrowsDownImageView; }

    void layoutSubviews() override;

private:
    void updateUI();
    void adjustArrowFrame();
    void onSegmentClick(platform::Control& sender);

    std::vector<std::shared_ptr<LMSegmentedItem>> _segments;
    std::shared_ptr<platform::Image> _selectedImage;
    std::shared_ptr<platform::Image> _backgroundImage;
    int selectedIndex_ = 0;
    std::weak_ptr<LMSegmentedControlDelegate> delegate_;
    std::shared_ptr<platform::ImageView> _arrowsDownImageView;
};

}  // namespace browser

#pragma once
// The start page's tab bar: a row of equal-width text segments with a thin coloured bar that slides to the
// selected one. Subclasses replace the layout and the selection animation.
#include <memory>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/Control.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

struct SegmentItem {
    std::shared_ptr<platform::ImageView> bgView;
    std::shared_ptr<platform::Button> button;
    static std::shared_ptr<SegmentItem> create();
};

class SVSegmentControl : public platform::Control {
public:
    static constexpr double kAnimationSeconds = 0.3;

    // One segment per string of the array, in order; other entries are skipped.
    static std::shared_ptr<SVSegmentControl> initWithTitleArray(const platform::Value& titles);
    template <class T>
    static std::shared_ptr<T> makeWithTitleArray(const platform::Value& titles) {
        auto control = platform::View::make<T>();
        control->buildSegments(titles);
        return control;
    }

    void layoutSubviews() override;

    int selectedIndex() const { return _selectedIndex; }
    // Selects without telling the targets; an index not below the number of segments is ignored.
    void setSelectedIndex(int index, bool animated);
    // Selects with animation, then sends the value-changed event (also for an ignored index).
    void setSelectedIndex(int index);
    int numberOfItems() const { return static_cast<int>(_contolView.size()); }
    void setNumberOfItems(int n) { _numberOfItems = n; }

    virtual void updateSelectedItem();
    virtual void layoutCustomViews();
    virtual void indexChangedAnimation(int previousIndex, bool animated);
    void segmentControlValueChanged(platform::Button& button);

    const std::vector<std::shared_ptr<SegmentItem>>& contolView() const { return _contolView; }
    const std::shared_ptr<platform::ImageView>& selectedIndexView() const { return _selectedIndexView; }

protected:
    void buildSegments(const platform::Value& titles);

    int _selectedIndex = 0;
    int _numberOfItems = 0;
    std::shared_ptr<platform::ImageView> _selectedIndexView;
    std::vector<std::shared_ptr<SegmentItem>> _contolView;
};

}  // namespace browser

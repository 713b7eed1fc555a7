#pragma once
// A segmented tab control: equally wide text segments over a background view, with a highlight view that
// slides (0.5 s) under the selected segment. Setting titles, colours, background or highlight view runs
// the control's reaction (labels rebuilt, views installed with tags 33 and 55, layout asked for); a touch
// that ends on the control selects the segment under it and sends value-changed every time.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

namespace platform {
class Label;
}

namespace vexo {

class VXTabButton : public platform::Control {
public:
    static constexpr long kBackgroundViewTag = 33;
    static constexpr long kHighlightViewTag = 55;

    // A zero frame, clear background, the titles, and the reaction run once for every property.
    static std::shared_ptr<VXTabButton> create(const std::vector<std::string>& titles);

    const std::vector<std::string>& titles() const { return _titles; }
    void setTitles(std::vector<std::string> titles);
    const std::vector<std::shared_ptr<platform::Label>>& labels() const { return _labels; }
    const std::shared_ptr<platform::View>& backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<platform::View> view);
    const std::shared_ptr<platform::View>& highlightedItemBackgroundView() const { return _highlightView; }
    void setHighlightedItemBackgroundView(std::shared_ptr<platform::View> view);
    const platform::Color& textColor() const { return _textColor; }
    void setTextColor(platform::Color color);
    const platform::Color& highlightedTextColor() const { return _highlightedTextColor; }
    void setHighlightedTextColor(platform::Color color);

    int selectedIndex() const { return _selectedIndex; }
    // Stores the index and asks for layout; sends no event.
    void setSelectedIndex(int index);
    // The title at the index when it is below the count (a negative index is not), else the last title.
    std::optional<std::string> selectedTitle() const;
    // Builds the labels again from the titles.
    void createSubviews();

    void layoutSubviews() override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

private:
    void propertyChanged(const char* keyPath);
    void removeSubviewWithTag(long tag);

    std::vector<std::string> _titles;
    std::vector<std::shared_ptr<platform::Label>> _labels;
    std::shared_ptr<platform::View> _backgroundView;
    std::shared_ptr<platform::View> _highlightView;
    platform::Color _textColor = platform::Color::blackColor();
    platform::Color _highlightedTextColor = platform::Color::blackColor();
    int _selectedIndex = 0;
};

}  // namespace vexo

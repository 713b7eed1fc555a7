#pragma once
// A segment control with background images, title colours and a gap between items: the category bar of
// the ranked lists and the base of the carousel's page control. Widths are recomputed from the room left,
// so the cut fractions go to the later items and the last one ends at the edge.
#include <memory>
#include <optional>

#include "browser/startpage/SVSegmentControl.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace platform {
class Image;
}

namespace browser {

class SVExtendSegControl : public SVSegmentControl {
public:
    static constexpr double kMoveSeconds = 0.2;

    static std::shared_ptr<SVExtendSegControl> initWithTitleArray(const platform::Value& titles) {
        return makeWithTitleArray<SVExtendSegControl>(titles);
    }

    void setSelectedImage(std::shared_ptr<platform::Image> image);
    void setNormalImage(std::shared_ptr<platform::Image> image);
    void setNormalcolor(const platform::Color& color);
    void setSelectedColor(const platform::Color& color) { _selectedColor = color; }
    void setHighlightColor(const platform::Color& color);
    void setFont(const platform::Font& font);
    void setSegSpace(double space) { _segSpace = space; }
    // Replaces the items with the strings of the array (a missing or empty array keeps them); item 0 is
    // then selected with the value-changed event in every case.
    void setItemArray(const platform::Value& titles);

    const platform::Color& normalcolor() const { return _normalcolor; }
    const platform::Color& selectedColor() const { return _selectedColor; }
    double segSpace() const { return _segSpace; }

    void layoutCustomViews() override;
    void indexChangedAnimation(int previousIndex, bool animated) override;
    void updateSelectedItem() override {}

private:
    std::shared_ptr<platform::Image> _selectedImage;
    std::shared_ptr<platform::Image> _normalImage;
    platform::Color _normalcolor = platform::Color::blackColor();
    platform::Color _selectedColor = platform::Color::blackColor();
    platform::Color _highlightColor = platform::Color::blackColor();
    platform::Font _font = platform::Font::systemFontOfSize(16);
    double _segSpace = 0;
};

}  // namespace browser

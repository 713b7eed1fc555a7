/*
 * Builds a segmented control from a list of titles, with a background view and a button for each
 * segment and one indicator view that slides to the selected segment. setItemArray replaces the
 * segments, layoutCustomViews gives them their frames, and indexChangedAnimation moves the
 * indicator and recolours the titles. Images, colours and fonts are remembered by their setters,
 * so they can be set before or after the titles.
 */
#include "browser/startpage/SVExtendSegControl.h"

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

void SVExtendSegControl::setSelectedImage(std::shared_ptr<platform::Image> image) {
    _selectedImage = std::move(image);
    if (_selectedIndexView) _selectedIndexView->setImage(_selectedImage);
}

void SVExtendSegControl::setNormalImage(std::shared_ptr<platform::Image> image) {
    _normalImage = std::move(image);
    for (auto& item : _contolView) item->bgView->setImage(_normalImage);
}

void SVExtendSegControl::setNormalcolor(const platform::Color& color) {
    _normalcolor = color;
    for (auto& item : _contolView) item->button->setTitleColor(color, platform::ControlStateNormal);
}

void SVExtendSegControl::setHighlightColor(const platform::Color& color) {
    _highlightColor = color;
    for (auto& item : _contolView) item->button->setTitleColor(color, platform::ControlStateHighlighted);
}

void SVExtendSegControl::setFont(const platform::Font& font) {
    _font = font;
    for (auto& item : _contolView) item->button->titleLabel()->setFont(font);
    setNeedsLayout();
}

void SVExtendSegControl::setItemArray(const platform::Value& titles) {
    // An empty or non-array value keeps the present segments; the calls at the end still select
    // the first one and lay out again.
    if (titles.isArray() && titles.size() > 0) {
        for (auto& item : _contolView) {
            item->button->removeFromSuperview();
            item->bgView->removeFromSuperview();
        }
        _contolView.clear();
        _selectedIndex = 0;
        std::vector<std::string> strings;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const std::string* title = titles.at(i).string();
            // Entries that are not strings are skipped in both lists, so strings[i] below still
            // belongs to segment i.
            if (!title) continue;
            strings.push_back(*title);
            auto item = SegmentItem::create();
            item->bgView->setImage(_normalImage);
            addSubview(item->bgView);
            _contolView.push_back(item);
        }
        // The indicator is made anew after the backgrounds and before the buttons. This order of
        // adding puts it over the backgrounds but under the titles.
        if (_selectedIndexView) _selectedIndexView->removeFromSuperview();
        _selectedIndexView = platform::ImageView::create();
        _selectedIndexView->setImage(_selectedImage);
        addSubview(_selectedIndexView);
        for (std::size_t i = 0; i < _contolView.size(); ++i) {
            const auto& button = _contolView[i]->button;
            button->titleLabel()->setFont(_font);
            button->setTitleColor(_normalcolor, platform::ControlStateNormal);
            button->setTitleColor(_highlightColor, platform::ControlStateHighlighted);
            // The action is kept by the button itself, so capturing the shared pointer would make
            // the button keep itself alive.
            platform::Button* raw = button.get();
            button->addTarget(
                this, [this, raw](platform::Control&, platform::Event*) { segmentControlValueChanged(*raw); },
                platform::ControlEventTouchUpInside);
            button->setTitle(strings[i], platform::ControlStateNormal);
            addSubview(button);
        }
    }
    setSelectedIndex(0);
    setNeedsLayout();
    layoutIfNeeded();
}

void SVExtendSegControl::layoutCustomViews() {
    int n = numberOfItems();
    // Besides avoiding a division by zero, this covers the time before setItemArray, when there is
    // no indicator view yet.
    if (n == 0) return;
    double W = bounds().width(), H = bounds().height(), s = _segSpace;
    double width = std::floor((W - s * (n - 1)) / n);
    double x = 0;
    for (int i = 0; i < n; ++i) {
        platform::Rect frame(x, 0, width, H);
        _contolView[i]->button->setFrame(frame);
        _contolView[i]->bgView->setFrame(frame);
        x += width + s;
        int remaining = n - i - 1;
        // The width is worked out again from the space left, so rounding down leaves no gap at the
        // right edge. With W = 100, no spacing and three segments, the widths are 33, 33 and 34.
        if (remaining > 0) width = std::floor((W - x - s * (remaining - 1)) / remaining);
    }
    if (_selectedIndex >= 0 && _selectedIndex < n)
        _selectedIndexView->setFrame(_contolView[_selectedIndex]->button->frame());
}

void SVExtendSegControl::indexChangedAnimation(int previousIndex, bool) {
    int n = numberOfItems();
    // The previous index may come from an earlier, longer set of segments, so both indexes are
    // checked before use.
    if (previousIndex < 0 || previousIndex >= n || _selectedIndex < 0 || _selectedIndex >= n) return;
    _contolView[previousIndex]->button->setTitleColor(_normalcolor, platform::ControlStateNormal);
    // The animation blocks hold the indicator and button themselves, so both stay alive even if
    // setItemArray replaces them during the move. The selected colour is applied once the
    // indicator has arrived.
    auto indicator = _selectedIndexView;
    auto button = _contolView[_selectedIndex]->button;
    platform::Rect target = button->frame();
    platform::Color selected = _selectedColor;
    platform::ViewAnimation::animateWithDuration(
        kMoveSeconds, [indicator, target] { indicator->setFrame(target); },
        [button, selected](bool) { button->setTitleColor(selected, platform::ControlStateNormal); });
}

}  // namespace browser

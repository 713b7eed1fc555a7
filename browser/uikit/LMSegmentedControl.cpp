/*
 * Lays equal segments side by side over a background picture and moves an arrow to the selected
 * one. A click reaches onSegmentClick(), which finds the index by the sender's address, restyles
 * the row through setSelectedSegmentIndex() and then tells the delegate. The arrow's place depends
 * on the selected segment's frame, so adjustArrowFrame() runs after a selection and again after
 * each layout.
 */
#include "browser/uikit/LMSegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "browser/shell/categories/ColorHex.h"
#include "browser/uikit/LMUIKIT.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {

using namespace platform;

namespace {
Color hex(const char* text) { return ColorHex::colorForHex(text).value_or(Color::blackColor()); }
}  // namespace

void LMSegmentedControl::initWithFrame(const Rect& frame) {
    ImageView::initWithFrame(frame);
    _segments.reserve(4);
    setUserInteractionEnabled(true);
    _arrowsDownImageView =
        ImageView::withImage(Image::imageNamed("LeftPanelResources.bundle/Images/arrows_down.png"));
    addSubview(_arrowsDownImageView);
}

unsigned LMSegmentedControl::addSegmentWithTitle(const std::string& title) {
    auto item = make<LMSegmentedItem>();
    item->titleLabel()->setFont(Font::boldSystemFontOfSize(14));
    item->setTitle(title, ControlStateNormal);
    item->setTitleColor(hex("A5AAB3"), ControlStateNormal);
    // Weak, because the control owns the segment and the segment keeps this handler: a strong
    // pointer would be a cycle that keeps the control alive.
    std::weak_ptr<LMSegmentedControl> weak = std::static_pointer_cast<LMSegmentedControl>(shared_from_this());
    item->addTarget(
        this,
        [weak](Control& sender, Event*) {
            if (auto self = weak.lock()) self->onSegmentClick(sender);
        },
        ControlEventTouchUpInside);
    _segments.push_back(item);
    addSubview(item);
    // The new segment went in on top, so the arrow is raised again or the segment would cover it.
    bringSubviewToFront(_arrowsDownImageView.get());
    setNeedsLayout();
    return static_cast<unsigned>(_segments.size() - 1);
}

void LMSegmentedControl::removeSegmentAtIndex(unsigned index) {
    if (index >= _segments.size()) return;
    _segments[index]->removeFromSuperview();
    _segments.erase(_segments.begin() + index);
    setNeedsLayout();
}

void LMSegmentedControl::setSegmentImage(std::shared_ptr<Image> image, unsigned state) {
    LMUIKIT_CHECK(state == 0 || state == 1);
    if (state == 0)
        _backgroundImage = std::move(image);
    else if (state == 1)
        _selectedImage = std::move(image);
    else
        return;
    updateUI();
}

void LMSegmentedControl::updateUI() {
    setImage(_backgroundImage);
    for (auto& segment : _segments)
        segment->setBackgroundImage(segment->isSelected() ? _selectedImage : nullptr, ControlStateNormal);
}

// An index past the last segment matches none: the segments all get the plain look and the arrow
// stays where it was.
void LMSegmentedControl::setSelectedSegmentIndex(unsigned index) {
    selectedIndex_ = static_cast<int>(index);
    for (size_t i = 0; i < _segments.size(); ++i) {
        bool selected = i == index;
        _segments[i]->setBackgroundImage(selected ? _selectedImage : nullptr, ControlStateNormal);
        _segments[i]->setTitleColor(hex(selected ? "7C8B9D" : "A5AAB3"), ControlStateNormal);
    }
    adjustArrowFrame();
}

// Centres the arrow on the selected segment, its top 4 points above the segment's bottom edge: a
// segment at 33, 34 wide, with an arrow 9 wide gives x = 33 + ceil(12.5) = 46.
void LMSegmentedControl::adjustArrowFrame() {
    if (selectedIndex_ < 0 || static_cast<size_t>(selectedIndex_) >= _segments.size()) return;
    Rect s = _segments[selectedIndex_]->frame();
    auto image = _arrowsDownImageView->image();
    Size a = image ? image->size() : Size{};
    _arrowsDownImageView->setFrame(
        Rect(s.x() + std::ceil((s.width() - a.width) / 2), s.height() - 4, a.width, a.height));
}

void LMSegmentedControl::layoutSubviews() {
    ImageView::layoutSubviews();
    if (!_segments.empty()) {
        Rect b = bounds();
        double width = b.width() / static_cast<double>(_segments.size());
        double x = 0;
        for (auto& segment : _segments) {
            segment->setFrame(Rect(x, 0, width, b.height()));
            // The start is cut to a whole point while the width keeps its fraction: 100 points for
            // three segments give starts at 0, 33 and 66, each 33.33 wide.
            x = std::trunc(x + width);
        }
    }
    adjustArrowFrame();
}

void LMSegmentedControl::onSegmentClick(Control& sender) {
    auto it = std::find_if(_segments.begin(), _segments.end(), [&](auto& s) { return s.get() == &sender; });
    LMUIKIT_CHECK(it != _segments.end());
    if (it == _segments.end()) return;
    // Selected before the delegate hears of it, so selectedIndex() already gives the new index in
    // the callback.
    setSelectedSegmentIndex(static_cast<unsigned>(it - _segments.begin()));
    if (auto d = delegate()) d->onSegmentItemClickAtIndex(static_cast<int>(it - _segments.begin()));
}

}  // namespace browser

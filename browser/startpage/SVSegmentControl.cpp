/*
 * Builds a row of text segments and moves a thin bar to the selected one. Building creates the
 * views, layout sizes them, and a tap finds its segment by button address and goes through
 * setSelectedIndex(), which stores the index, calls the overridable animation step and then sends
 * the event. The animation derives its target from the bar's current width, so layout must have
 * run before a selection can place the bar properly.
 */
#include "browser/startpage/SVSegmentControl.h"

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

void styleSegment(const SegmentItem& item, bool selected) {
    item.button->titleLabel()->setFont(platform::Font::systemFontOfSize(selected ? 18 : 16));
    item.button->setTitleColor(platform::Color::colorWithWhite(selected ? 30 / 255.0 : 150 / 255.0),
                               platform::ControlStateNormal);
}

}  // namespace

std::shared_ptr<SegmentItem> SegmentItem::create() {
    auto item = std::make_shared<SegmentItem>();
    item->bgView = platform::ImageView::create();
    item->button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    return item;
}

std::shared_ptr<SVSegmentControl> SVSegmentControl::initWithTitleArray(const platform::Value& titles) {
    return makeWithTitleArray<SVSegmentControl>(titles);
}

void SVSegmentControl::buildSegments(const platform::Value& titles) {
    setBackgroundColor(platform::Color::clearColor());
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (const std::string* title = titles.at(i).string()) strings.push_back(*title);
    // Subviews are drawn in the order they are added: all backgrounds first, then the bar, then
    // the buttons, so titles lie on top and receive the touches.
    for (std::size_t i = 0; i < strings.size(); ++i) {
        auto item = SegmentItem::create();
        _contolView.push_back(item);
        addSubview(item->bgView);
    }
    _selectedIndexView = platform::ImageView::create();
    _selectedIndexView->setBackgroundColor(platform::Color::rgba(0, 170 / 255.0, 1));
    addSubview(_selectedIndexView);
    _selectedIndex = 0;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const auto& button = _contolView[i]->button;
        styleSegment(*_contolView[i], i == 0);
        platform::Button* raw = button.get();
        button->addTarget(
            this, [this, raw](platform::Control&, platform::Event*) { segmentControlValueChanged(*raw); },
            platform::ControlEventTouchUpInside);
        button->setTitle(strings[i], platform::ControlStateNormal);
        addSubview(button);
    }
}

void SVSegmentControl::layoutSubviews() {
    platform::Control::layoutSubviews();
    // The bar doesn't exist until buildSegments() has run, so an earlier layout pass does nothing
    // more.
    if (_selectedIndexView) layoutCustomViews();
}

void SVSegmentControl::layoutCustomViews() {
    int n = numberOfItems();
    if (n == 0) return;
    double w = bounds().width(), h = bounds().height();
    platform::Font font = platform::Font::systemFontOfSize(16);
    double segmentHeight = std::ceil(font.xHeight() + font.capHeight()) + 10;
    double y = std::ceil((h - segmentHeight) * 0.5);
    // The points that don't divide evenly are split between the two sides. At width 320 with three
    // segments the remainder is 2, each segment is 106 wide and the first starts at 1.
    long rem = static_cast<long>(w) % n;
    double sw = (w - rem) / n;
    for (int i = 0; i < n; ++i) {
        platform::Rect frame(rem / 2 + i * sw, y, sw, segmentHeight);
        _contolView[i]->bgView->setFrame(frame);
        _contolView[i]->button->setFrame(frame);
    }
    // The bar is inset 14 points on both sides of its segment: 78 wide in a segment of 106.
    // indexChangedAnimation() relies on this 28.
    _selectedIndexView->setFrame(platform::Rect(sw * _selectedIndex + rem / 2 + 14, 0, sw - 28, 3));
}

void SVSegmentControl::setSelectedIndex(int index, bool animated) {
    if (index < 0 || index >= numberOfItems()) return;
    int previous = _selectedIndex;
    // Stored before the call, because the animation step reads the new index from the field.
    _selectedIndex = index;
    indexChangedAnimation(previous, animated);
}

void SVSegmentControl::indexChangedAnimation(int, bool animated) {
    int n = numberOfItems();
    platform::Rect frame = _selectedIndexView->frame();
    // Gets the segment width back by adding the inset to the bar's width. With the bar 78 wide at
    // width 320, index 2 gives 1 + 106 * 2 + 14 = 227, the same place layout would choose.
    // setSelectedIndex() rejects every index when there are no segments, so it never brings a zero
    // divisor here.
    frame.origin.x =
        (static_cast<long>(bounds().width()) % n) / 2 + (frame.width() + 28) * _selectedIndex + 14;
    if (!animated) {
        _selectedIndexView->setFrame(frame);
        updateSelectedItem();
        return;
    }
    auto indicator = _selectedIndexView;
    // The completion holds the control weakly, so a running animation doesn't keep it alive;
    // titles are restyled only after the bar has arrived.
    std::weak_ptr<platform::View> weak = sharedView();
    platform::ViewAnimation::animateWithDuration(
        kAnimationSeconds, [indicator, frame] { indicator->setFrame(frame); },
        [weak](bool) {
            if (auto self = std::static_pointer_cast<SVSegmentControl>(weak.lock()))
                self->updateSelectedItem();
        });
}

void SVSegmentControl::setSelectedIndex(int index) {
    setSelectedIndex(index, true);
    sendActionsForControlEvents(platform::ControlEventValueChanged);
}

void SVSegmentControl::updateSelectedItem() {
    for (int i = 0; i < numberOfItems(); ++i) styleSegment(*_contolView[i], i == _selectedIndex);
}

void SVSegmentControl::segmentControlValueChanged(platform::Button& button) {
    for (int i = 0; i < numberOfItems(); ++i) {
        if (_contolView[i]->button.get() != &button) continue;
        // Tapping the selected segment again neither animates nor sends the event.
        if (i != _selectedIndex) setSelectedIndex(i);
        return;
    }
}

}  // namespace browser

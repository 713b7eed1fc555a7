/*
 * Draws a row of text segments and tracks which one is selected. Property setters store their
 * value and pass a key to propertyChanged, which swaps a tagged subview or rebuilds the labels and
 * then asks for layout. Positions, text colours and the slide of the highlight are settled in
 * layoutSubviews, so a new index needs nothing but a layout request. A finished touch is turned
 * into an index from its x position, stored, and then announced to the control's targets.
 */
#include "vexo/uikit/VXTabButton.h"

#include <cmath>
#include <cstddef>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/uikit/UIViewAdditions.h"

namespace vexo {

using namespace UIViewAdditions;

std::shared_ptr<VXTabButton> VXTabButton::create(const std::vector<std::string>& titles) {
    auto control = make<VXTabButton>(platform::Rect());
    control->setBackgroundColor(platform::Color::clearColor());
    control->_titles = titles;
    // The titles must be stored before this loop, because the "titles" key builds the labels from
    // them.
    for (const char* keyPath :
         {"titles", "highlightedTextColor", "textColor", "backgroundView", "highlightedItemBackgroundView"})
        control->propertyChanged(keyPath);
    return control;
}

void VXTabButton::setTitles(std::vector<std::string> titles) {
    _titles = std::move(titles);
    propertyChanged("titles");
}

void VXTabButton::setBackgroundView(std::shared_ptr<platform::View> view) {
    _backgroundView = std::move(view);
    propertyChanged("backgroundView");
}

void VXTabButton::setHighlightedItemBackgroundView(std::shared_ptr<platform::View> view) {
    _highlightView = std::move(view);
    propertyChanged("highlightedItemBackgroundView");
}

void VXTabButton::setTextColor(platform::Color color) {
    _textColor = color;
    propertyChanged("textColor");
}

void VXTabButton::setHighlightedTextColor(platform::Color color) {
    _highlightedTextColor = color;
    propertyChanged("highlightedTextColor");
}

void VXTabButton::setSelectedIndex(int index) {
    _selectedIndex = index;
    setNeedsLayout();
}

std::optional<std::string> VXTabButton::selectedTitle() const {
    if (_titles.empty()) return std::nullopt;
    // The cast turns a negative index into a very large number, so with three titles both -1 and 7
    // fall through to the last title, while 1 gives the second.
    if (static_cast<unsigned>(_selectedIndex) < _titles.size())
        return _titles[static_cast<std::size_t>(_selectedIndex)];
    return _titles.back();
}

void VXTabButton::removeSubviewWithTag(long tag) {
    for (const auto& subview : subviews()) {
        if (subview->tag() == tag) {
            subview->removeFromSuperview();
            // Stops at the first match, so the walk does not go on after a subview has been taken
            // out.
            return;
        }
    }
}

void VXTabButton::propertyChanged(const char* keyPath) {
    VXLOG(0x01, "path:%@, object:%@, change:%@", keyPath,
          platform::stringWithFormat("<VXTabButton %p>", this), "");
    const std::string path = keyPath;
    if (path == "backgroundView") {
        // The old view is found by its tag because the member already holds the new one.
        removeSubviewWithTag(kBackgroundViewTag);
        const platform::Rect bounds = _backgroundView ? _backgroundView->bounds() : platform::Rect();
        // The control takes the background's size and moves to its parent's origin, so an owner
        // has to position it after setting the background. A null view leaves a zero frame.
        setFrame({0, 0, bounds.width(), bounds.height()});
        if (_backgroundView) {
            addSubview(_backgroundView);
            _backgroundView->setTag(kBackgroundViewTag);
        }
    } else if (path == "titles") {
        createSubviews();
    } else if (path == "highlightedItemBackgroundView") {
        removeSubviewWithTag(kHighlightViewTag);
        if (_highlightView) {
            addSubview(_highlightView);
            _highlightView->setTag(kHighlightViewTag);
        }
    }
    // Reached for every key. The two colour keys have no branch above, since layoutSubviews
    // applies the colours.
    setNeedsLayout();
}

// New labels get no frame or text colour here; the next layout supplies both, so a direct call
// needs a layout request to go with it.
void VXTabButton::createSubviews() {
    for (const auto& label : _labels) label->removeFromSuperview();
    std::vector<std::shared_ptr<platform::Label>> labels;
    for (const std::string& title : _titles) {
        auto label = platform::Label::create();
        label->setBackgroundColor(platform::Color::clearColor());
        label->setText(title);
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(platform::Font::systemFontOfSize(18));
        labels.push_back(label);
        addSubview(label);
    }
    _labels = std::move(labels);
}

void VXTabButton::layoutSubviews() {
    const double w = width(*this), h = height(*this);
    if (_highlightView) {
        setTop(*_highlightView, (h - height(*_highlightView)) / 2);
        // Raised before the labels, which are raised one by one below, so the text ends up above
        // the highlight and both above the background, whatever order they were added in.
        bringSubviewToFront(_highlightView.get());
        VXLOG(0x01, "%s :%@\n", "self.highlightedItemBackgroundView",
              platform::stringWithFormat("<view %p>", static_cast<const void*>(_highlightView.get())));
    }
    const std::size_t count = _labels.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& label = _labels[i];
        // With a width of 300 and three labels each segment is 100, and label 1 starts at 100.
        // Labels are squares centred vertically: at a height of 40 their top is -30, which keeps
        // the text on the middle line. Without labels the loop body, and so the division, is not
        // reached.
        const double segment = w / static_cast<double>(count);
        setSize(*label, {segment, segment});
        setLeft(*label, segment * static_cast<double>(i));
        setTop(*label, (h - height(*label)) / 2);
        label->setTextColor(_textColor);
        bringSubviewToFront(label.get());
    }
    const bool selectedIsLabel = _selectedIndex >= 0 && static_cast<std::size_t>(_selectedIndex) < count;
    // Has to follow the loop, which has just given each label the normal colour.
    if (selectedIsLabel)
        _labels[static_cast<std::size_t>(_selectedIndex)]->setTextColor(_highlightedTextColor);
    if (!_highlightView) return;
    // The block captures locals by reference, so it has to run before this method returns.
    platform::ViewAnimation::animateWithDuration(0.5, [&] {
        // The outer segments keep a 2-point gap to the edge and the inner ones align with their
        // label. For a width of 300, three labels and a highlight 96 wide, the left edge is 2, 100
        // or 202. This test comes first, so a single label counts as the last one and is aligned
        // right.
        if (static_cast<std::size_t>(_selectedIndex + 1) == count) {
            setRight(*_highlightView, w - 2);
        } else if (_selectedIndex != 0) {
            // An index outside the labels leaves the highlight where it is.
            if (selectedIsLabel)
                setLeft(*_highlightView, left(*_labels[static_cast<std::size_t>(_selectedIndex)]));
        } else {
            setLeft(*_highlightView, 2);
        }
    });
}

void VXTabButton::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    Control::touchesEnded(touches, event);
    if (touches.empty()) return;
    const double x = touches.front()->locationInView(this).x;
    const double segment = width(*this) / static_cast<double>(_labels.size());
    // A touch left of the control selects the first segment.
    const double position = x / segment;
    int index = 0;
    // With three titles over a width of 300, x 250 gives 2.5 and index 2, while x 310 gives 3.1
    // and index 3, one past the end.
    if (position >= static_cast<double>(_titles.size())) {
        index = static_cast<int>(_titles.size());
    } else if (position > 0) {
        index = static_cast<int>(std::trunc(position));
    }
    setSelectedIndex(index);
    // Brings the one-past-the-end index back to the last title, 3 to 2 in that example. With no
    // titles it ends at -1, which matches no label.
    if (_selectedIndex >= static_cast<int>(_titles.size()))
        setSelectedIndex(static_cast<int>(_titles.size()) - 1);
    // Sent once the index is final, so a target that reads the selection gets the new one.
    sendActionsForControlEvents(platform::ControlEventValueChanged, event);
    setNeedsLayout();
}

}  // namespace vexo

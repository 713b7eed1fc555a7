/*
 * Lays out a spinner and a label as one centred pair. Setters pass their values to the two child
 * views, and a change of text or font asks for a new layout because the text's measured size
 * drives both frames. layoutSubviews works out the spinner's side first, then the label's frame,
 * and last places the spinner relative to the label.
 */
#include "vexo/uikit/VXActivityLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace vexo {

// The children are made here, not in a constructor, and the other methods use them without a null
// check, so instances must come from create.
std::shared_ptr<VXActivityLabel> VXActivityLabel::create(const platform::Rect& frame,
                                                         const std::string& text) {
    auto view = make<VXActivityLabel>(frame);
    view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view->_label = platform::Label::create();
    view->_label->setText(text);
    view->_label->setBackgroundColor(platform::Color::clearColor());
    view->_label->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    view->_label->setShadowColor(platform::Color(0, 0, 0, 0.3));
    view->_label->setShadowOffset({1, 1});
    view->_activityIndicator =
        platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
    view->_activityIndicator->setFrame(platform::Rect(0, 0, 24, 24));
    view->addSubview(view->_label);
    view->addSubview(view->_activityIndicator);
    view->_activityIndicator->startAnimating();
    return view;
}

void VXActivityLabel::startAnimating() {
    // The closure gets its own shared pointer, so it depends on the spinner alone and not on this
    // view.
    auto indicator = _activityIndicator;
    platform::performOnMainThread([indicator] { indicator->startAnimating(); }, true);
}

void VXActivityLabel::stopAnimating() { _activityIndicator->stopAnimating(); }

bool VXActivityLabel::isAnimating() const { return _activityIndicator->isAnimating(); }

void VXActivityLabel::setIsAnimating(bool animating) {
    if (animating)
        _activityIndicator->startAnimating();
    else
        _activityIndicator->stopAnimating();
}

const std::string& VXActivityLabel::text() const { return _label->text(); }

void VXActivityLabel::setText(const std::string& text) {
    _label->setText(text);
    setNeedsLayout();
}

const platform::Font& VXActivityLabel::font() const { return _label->font(); }

void VXActivityLabel::setFont(const platform::Font& font) {
    _label->setFont(font);
    setNeedsLayout();
}

platform::Size VXActivityLabel::sizeThatFits(platform::Size size) const {
    return {size.width, _label->font().xHeight() + 2 * kVerticalMargin};
}

void VXActivityLabel::layoutSubviews() {
    const platform::Size t = platform::sizeWithFont(_label->text(), _label->font());
    double s = 0;
    // The last layout may have shrunk the spinner's frame, down to 0 × 0 when it was stopped.
    // Restoring its natural size first keeps the min below from working on that old value.
    _activityIndicator->sizeToFit();
    if (_activityIndicator->isAnimating()) s = std::min(_activityIndicator->frame().height(), t.height);
    double contentWidth = s + kSpacing + t.width;
    const double contentHeight = std::max(t.height, s);
    double w = bounds().width();
    const double h = bounds().height();
    const double screenWidth = platform::Screen::mainScreen()->bounds().width() - 2 * kHorizontalInset;
    // A view wider than the screen is laid out as if it had the screen's width. On a 320-point
    // screen with s = 18, contentWidth becomes 296 and the label starts at 160 - 148 + 24 = 36.
    if (w > screenWidth) {
        w = screenWidth;
        contentWidth = w - (kSpacing + s);
    }
    const double labelWidth = std::min(t.width, w - (s + kSpacing) - 2 * kVerticalMargin);
    // Example: a 200 × 44 view, text 60 × 18 and a spinner 20 high give s = 18 and contentWidth =
    // 84. Then y = 8 + floor(14 - 9) = 13, the label starts at 100 - 42 + 24 = 82 and the spinner
    // at 82 - 24 = 58, so the pair spans 58 to 142 around the centre at 100.
    const double y = kVerticalMargin + std::floor((h - 2 * kVerticalMargin) / 2 - contentHeight / 2);
    _label->setFrame(
        platform::Rect(std::floor(w / 2 - contentWidth / 2 + s + kSpacing), y, labelWidth, t.height));
    _activityIndicator->setFrame(platform::Rect(_label->frame().x() - (s + kSpacing), y, s, s));
}

}  // namespace vexo

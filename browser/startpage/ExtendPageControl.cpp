#include "browser/startpage/ExtendPageControl.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

std::shared_ptr<ExtendPageControl> ExtendPageControl::initWithTitleArray(const platform::Value& titles) {
    auto control = makeWithTitleArray<ExtendPageControl>(titles);
    control->_leftIndicator = platform::Button::buttonWithType(platform::ButtonType::Custom);
    control->_rightIndicator = platform::Button::buttonWithType(platform::ButtonType::Custom);
    ExtendPageControl* raw = control.get();
    control->_leftIndicator->setHidden(true);
    control->_leftIndicator->addTarget(
        raw, [raw](platform::Control&, platform::Event*) { raw->onLeftIndicatorClick(); },
        platform::ControlEventTouchUpInside);
    control->_rightIndicator->setHidden(true);
    control->_rightIndicator->addTarget(
        raw, [raw](platform::Control&, platform::Event*) { raw->onRightIndicatorClick(); },
        platform::ControlEventTouchUpInside);
    control->addSubview(control->_leftIndicator);
    control->addSubview(control->_rightIndicator);
    return control;
}

void ExtendPageControl::setIndicatorImage(platform::Button& indicator, std::shared_ptr<platform::Image> image,
                                          std::shared_ptr<platform::Image> pressed) {
    indicator.setHidden(!image);
    platform::Size size = image ? image->size() : platform::Size{};
    indicator.setImage(image, platform::ControlStateNormal);
    if (pressed) indicator.setImage(pressed, platform::ControlStateHighlighted);
    indicator.setFrame(platform::Rect(0, 0, size.width, size.height));
    setNeedsLayout();
}

void ExtendPageControl::setLeftIndicatorImage(std::shared_ptr<platform::Image> image,
                                              std::shared_ptr<platform::Image> pressed) {
    setIndicatorImage(*_leftIndicator, std::move(image), std::move(pressed));
}

void ExtendPageControl::setRightIndicatorImage(std::shared_ptr<platform::Image> image,
                                               std::shared_ptr<platform::Image> pressed) {
    setIndicatorImage(*_rightIndicator, std::move(image), std::move(pressed));
}

void ExtendPageControl::onLeftIndicatorClick() {
    int n = numberOfItems();
    if (n == 0) return;
    setSelectedIndex(_selectedIndex > 0 ? _selectedIndex - 1 : n - 1);
}

void ExtendPageControl::onRightIndicatorClick() {
    int n = numberOfItems();
    if (n == 0) return;
    setSelectedIndex(_selectedIndex < n - 1 ? _selectedIndex + 1 : 0);
}

bool ExtendPageControl::isShowIndicator(const platform::Button& indicator) const {
    if (numberOfItems() < 2) return false;
    return !indicator.isHidden() || indicator.imageForState(platform::ControlStateNormal) != nullptr;
}

bool ExtendPageControl::isShowLeftIndicator() const {
    return _leftIndicator && isShowIndicator(*_leftIndicator);
}

bool ExtendPageControl::isShowRightIndicator() const {
    return _rightIndicator && isShowIndicator(*_rightIndicator);
}

platform::Size ExtendPageControl::preferSize(platform::Size itemSize) const {
    int n = numberOfItems();
    if (n < 2) return itemSize;
    double s = segSpace();
    double width = itemSize.width * n + s * (n - 1);
    if (isShowLeftIndicator()) width += _leftIndicator->frame().width() + s;
    if (isShowRightIndicator()) width += _rightIndicator->frame().width() + s;
    return platform::Size{width, itemSize.height};
}

void ExtendPageControl::layoutCustomViews() {
    int n = numberOfItems();
    double W = bounds().width(), H = bounds().height(), s = segSpace();
    double rest = W;
    double x = 0;
    bool left = isShowLeftIndicator(), right = isShowRightIndicator();
    if (_leftIndicator) {
        _leftIndicator->setHidden(!left);
        if (left) {
            _leftIndicator->setFrame(platform::Rect(platform::Point{0, 0}, _leftIndicator->frame().size));
            rest -= _leftIndicator->frame().width() + s;
            x = _leftIndicator->frame().width() + s;
        }
    }
    if (_rightIndicator) {
        _rightIndicator->setHidden(!right);
        if (right) {
            double w = _rightIndicator->frame().width();
            _rightIndicator->setFrame(platform::Rect(W - w, 0, w, _rightIndicator->frame().height()));
            rest -= w + s;
        }
    }
    if (n == 0) return;
    double itemWidth = (rest - s * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        platform::Rect frame(x, 0, itemWidth, H);
        _contolView[i]->button->setFrame(frame);
        _contolView[i]->bgView->setFrame(frame);
        x += itemWidth + s;
    }
    if (_selectedIndex >= 0 && _selectedIndex < n && _selectedIndexView)
        _selectedIndexView->setFrame(_contolView[_selectedIndex]->button->frame());
}

}  // namespace browser

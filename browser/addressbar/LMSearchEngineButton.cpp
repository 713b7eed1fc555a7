#include "browser/addressbar/LMSearchEngineButton.h"

#include <cmath>

#include "platform/base/AsciiText.h"
#include "platform/ui/Image.h"

namespace browser {

void LMSearchEngineButton::initWithFrame(const platform::Rect& frame) {
    platform::Button::initWithFrame(frame);
    _engineIcon = platform::ImageView::create();
    _downArrow = platform::ImageView::create();
    _downArrow->setImage(platform::Image::imageNamed("searchEngineButtonDownArrow.png"));
    addSubview(_engineIcon);
    addSubview(_downArrow);
}

void LMSearchEngineButton::setEngine(const std::string& name) {
    _engineIcon->setImage(platform::Image::imageNamed("icon_search_" + platform::asciiLower(name) + ".png"));
}

void LMSearchEngineButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    if (!_engineIcon || !_downArrow) return;
    double h = bounds().height();
    _engineIcon->setFrame(platform::Rect(10, std::floor((h - 16) / 2), 16, 16));
    _downArrow->setFrame(platform::Rect(_engineIcon->frame().maxX() + 5, std::floor((h - 5) / 2), 7, 5));
}

}  // namespace browser

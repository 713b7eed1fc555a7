#include "browser/startpage/GlossyIcon.h"

#include <cmath>

#include "browser/shell/categories/ViewExtended.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

namespace {
const std::string kImages = "StartViewResources.bundle/Images/";
}

void GlossyIcon::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _glossMaskImage = platform::Image::imageNamed(kImages + "index_icon_highlight.png");
    _selectedGlossMaskImage = platform::Image::imageNamed(kImages + "index_icon_pressed.png");
    _shadowMask =
        platform::ImageView::withImage(platform::Image::imageNamed(kImages + "index_icon_shadow.png"));
    _icon = platform::ImageView::create();
    _glossMask = platform::ImageView::create();
    addSubview(_shadowMask);
    addSubview(_icon);
    addSubview(_glossMask);
    setBackgroundColor(platform::Color::clearColor());
}

void GlossyIcon::layoutSubviews() {
    platform::View::layoutSubviews();
    if (!_glossMask) return;  // still being built
    double w = bounds().width();
    _icon->setFrame(platform::Rect(0, 0, w, w));
    _glossMask->setFrame(platform::Rect(0, 0, w, w));
    _glossMask->setImage(_selected ? _selectedGlossMaskImage : _glossMaskImage);
    _shadowMask->setFrame(platform::Rect(std::trunc((w - 70) / 2), w - 12, 70, 15));
}

void GlossyIcon::setIconImage(std::shared_ptr<platform::Image> image) {
    _icon->setImage(std::move(image));
    setNeedsLayout();
}

void GlossyIcon::setSelected(bool selected) {
    _selected = selected;
    setNeedsLayout();
}

std::shared_ptr<platform::Image> GlossyIcon::getRenderImage() {
    const auto& gloss = _selected ? _selectedGlossMaskImage : _glossMaskImage;
    _glossMask->setImage(gloss);
    bool doubled = (gloss && gloss->scale() == 2) || (_icon->image() && _icon->image()->scale() == 2);
    return doubled ? ViewExtended::imageByRenderingViewWithScale(*this, 2)
                   : ViewExtended::imageByRenderingView(*this);
}

}  // namespace browser

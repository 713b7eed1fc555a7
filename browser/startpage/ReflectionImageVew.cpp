/*
 * Shows an image and its fading reflection as two sublayers. setImage builds or removes the pair,
 * and placeLayers positions them, both after a rebuild and on each layout pass. The layers exist
 * exactly while an image is set, which is what layoutSubviews checks before placing them.
 */
#include "browser/startpage/ReflectionImageVew.h"

#include <numbers>

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

namespace browser {

void ReflectionImageVew::setImage(std::shared_ptr<platform::Image> image) {
    if (image == _image && image) return;
    _image = std::move(image);
    if (!_image) {
        if (_imageLayer) _imageLayer->removeFromSuperlayer();
        if (_reflectionLayer) _reflectionLayer->removeFromSuperlayer();
        _imageLayer.reset();
        _reflectionLayer.reset();
        return;
    }
    setupReflection();
}

void ReflectionImageVew::setupReflection() {
    platform::Size size = _image->size();
    auto imageLayer = platform::Layer::create();
    imageLayer->setContents(_image);
    imageLayer->setBounds(platform::Rect(0, 0, size.width, size.height));
    if (_imageLayer) _imageLayer->removeFromSuperlayer();
    _imageLayer = imageLayer;
    layer().addSublayer(_imageLayer);

    auto reflection = platform::Layer::create();
    reflection->setContents(_image);
    reflection->setBounds(_imageLayer->bounds());
    reflection->setOpacity(0.5);
    // Turned by pi about the x axis: the image mirrored top to bottom.
    reflection->setTransform(platform::Transform3D::rotation(std::numbers::pi, 1, 0, 0));
    // The mask is turned over with its layer, so its opaque lower end shows at the top of the
    // reflection, next to the image, and the fade runs downwards.
    auto mask = platform::GradientLayer::create();
    mask->setBounds(reflection->bounds());
    mask->colors = {platform::Color::clearColor(), platform::Color::colorWithWhite(1)};
    mask->startPoint = platform::Point{0.5, 0.5};
    mask->endPoint = platform::Point{0.5, 1.0};
    reflection->setMask(mask);
    if (_reflectionLayer) _reflectionLayer->removeFromSuperlayer();
    _reflectionLayer = reflection;
    layer().addSublayer(_reflectionLayer);
    placeLayers();
}

void ReflectionImageVew::placeLayers() {
    double w = frame().width(), h = frame().height(), ih = _image->size().height;
    // Both layers have the same height, so centres ih + 20 apart leave a gap of 20. With h = 300
    // and ih = 120 the centres are at 60 and 200.
    _imageLayer->setPosition(platform::Point{w / 2, (h - 20 - ih / 3 - ih) / 2});
    _reflectionLayer->setPosition(platform::Point{w / 2, _imageLayer->position().y + ih + 20});
    platform::Rect bounds = _reflectionLayer->bounds();
    // At 0.65 instead of 0.5 the mask sits lower by 0.15 of the height. For a height of 100 the
    // gradient runs from 65 to 115, so only the strip from 65 to 100 is visible, about the third
    // that the image's position allows for.
    _reflectionLayer->mask()->setPosition(platform::Point{bounds.width() / 2, bounds.height() * 0.65});
}

void ReflectionImageVew::layoutSubviews() {
    platform::View::layoutSubviews();
    if (_image) placeLayers();
}

}  // namespace browser

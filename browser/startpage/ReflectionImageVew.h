#pragma once
// An image with a faded mirror image 20 points below it.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Image;
class Layer;
}  // namespace platform

namespace browser {

class ReflectionImageVew : public platform::View {
public:
    static std::shared_ptr<ReflectionImageVew> create(const platform::Rect& frame = {}) {
        return make<ReflectionImageVew>(frame);
    }
    // A new image rebuilds both layers; the same one does nothing; none removes them.
    void setImage(std::shared_ptr<platform::Image> image);
    void layoutSubviews() override;

    const std::shared_ptr<platform::Image>& image() const { return _image; }
    const std::shared_ptr<platform::Layer>& imageLayer() const { return _imageLayer; }
    const std::shared_ptr<platform::Layer>& reflectionLayer() const { return _reflectionLayer; }

private:
    void setupReflection();
    void placeLayers();

    std::shared_ptr<platform::Image> _image;
    std::shared_ptr<platform::Layer> _imageLayer;
    std::shared_ptr<platform::Layer> _reflectionLayer;
};

}  // namespace browser

#pragma once
// An icon with a gloss over it (normal or pressed) and a drop shadow under it; renders into one image.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class GlossyIcon : public platform::View {
public:
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void setIconImage(std::shared_ptr<platform::Image> image);
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    // The whole composition, at scale 2 when the gloss or the icon image has scale 2.
    std::shared_ptr<platform::Image> getRenderImage();

    const std::shared_ptr<platform::ImageView>& iconView() const { return _icon; }
    const std::shared_ptr<platform::ImageView>& glossView() const { return _glossMask; }
    const std::shared_ptr<platform::ImageView>& shadowView() const { return _shadowMask; }

private:
    std::shared_ptr<platform::ImageView> _icon, _glossMask, _shadowMask;
    std::shared_ptr<platform::Image> _glossMaskImage, _selectedGlossMaskImage;
    bool _selected = false;
};

}  // namespace browser

#pragma once
// One most-visited tile: a rounded snapshot with the site's icon in its corner over a stretched frame, and
// a dark overlay while pressed.
#include <memory>

#include "platform/ui/Button.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class MostVisitItemButton : public platform::Button {
public:
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    static std::shared_ptr<platform::Image> defaultMainImage();
    const std::shared_ptr<platform::ImageView>& mainImageView() const { return _mainImageView; }
    const std::shared_ptr<platform::ImageView>& logoView() const { return _logoView; }
    const std::shared_ptr<platform::View>& pressOverlay() const { return _mengban; }
    // Toggles the press overlay.
    void willBeHighlighted();
    void didBeNormal();

private:
    std::shared_ptr<platform::View> _bgView;
    std::shared_ptr<platform::ImageView> _mainImageView, _logoView;
    std::shared_ptr<platform::View> _mengban;
};

}  // namespace browser

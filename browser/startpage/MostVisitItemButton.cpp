/*
 * Builds a tile from a stretched frame image, a content view holding snapshot and icon, and a dark
 * overlay above both. The subviews are made once in initWithFrame, and layoutSubviews derives
 * their frames from the tile's bounds. The press methods only change whether the overlay is
 * hidden.
 */
#include "browser/startpage/MostVisitItemButton.h"

#include <algorithm>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

namespace browser {

namespace {
const std::string kImages = "StartViewResources.bundle/Images/MostVisit_related/";
}

std::shared_ptr<platform::Image> MostVisitItemButton::defaultMainImage() {
    return platform::Image::imageNamed(kImages + "mv_channel_default.png");
}

void MostVisitItemButton::initWithFrame(const platform::Rect& frame) {
    platform::Button::initWithFrame(frame);
    // The caps of 19 keep the image's edges unstretched when it grows to the tile's size.
    if (auto bg = platform::Image::imageNamed(kImages + "mv_channel_bg.png"))
        setBackgroundImage(bg->stretchableImage(19, 19), platform::ControlStateNormal);
    setClipsToBounds(true);

    _bgView = platform::View::create();
    // Touches must pass through to the button itself, so the content view and the overlay both
    // refuse them.
    _bgView->setUserInteractionEnabled(false);
    // Clipping is what cuts the snapshot to the rounded corners.
    _bgView->setClipsToBounds(true);
    _bgView->setBackgroundColor(platform::Color::clearColor());
    _bgView->layerPointer()->setCornerRadius(5);
    _mainImageView = platform::ImageView::create();
    _mainImageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    _mainImageView->setClipsToBounds(true);
    _bgView->addSubview(_mainImageView);
    _logoView = platform::ImageView::create();
    _bgView->addSubview(_logoView);
    addSubview(_bgView);

    _mengban = platform::View::create();
    _mengban->setBackgroundColor(platform::Color::blackColor());
    _mengban->setAlpha(0.1);
    _mengban->layerPointer()->setCornerRadius(5);
    _mengban->setUserInteractionEnabled(false);
    _mengban->setHidden(true);
    addSubview(_mengban);
}

void MostVisitItemButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    // The overlay is created last, so once it exists the other subviews exist too.
    if (!_mengban) return;  // still being built
    platform::Rect b = bounds();
    // A tile of 215 by 138 gives a content view of 209 by 132; the icon then sits at 188, 111 and
    // leaves 5 free to the right and below.
    _bgView->setFrame(platform::Rect(3, 2, b.width() - 6, b.height() - 6));
    double w = _bgView->bounds().width(), h = _bgView->bounds().height();
    // The snapshot fills the content view; aspect fill keeps its proportions and crops what overflows.
    _mainImageView->setFrame(platform::Rect(0, 0, w, h));
    _logoView->setFrame(platform::Rect(w - 21, h - 21, 16, 16));
    _mengban->setFrame(_bgView->frame());
    // The order matters: the overlay is raised last and so ends up above the content.
    bringSubviewToFront(_bgView.get());
    bringSubviewToFront(_mengban.get());
}

void MostVisitItemButton::willBeHighlighted() { _mengban->setHidden(!_mengban->isHidden()); }

// Hides rather than toggles, so it can be called repeatedly or without a press before it.
void MostVisitItemButton::didBeNormal() { _mengban->setHidden(true); }

}  // namespace browser

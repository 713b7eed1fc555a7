/*
 * Builds two captioned progress bars over a background image and later re-lays them when a phone
 * turns. growViewlayout picks one set of widths for tablet, landscape or portrait and hands it to
 * build, which creates the views and tags them. growViewlayoutSubViews then finds those same views
 * by tag and changes just their frames, so the values and captions set meanwhile survive a turn.
 * The two read the orientation in opposite senses: the first as the one to lay out for, the second
 * as the one being left.
 */
#include "vexo/member/VXIPUserGrowingView.h"

#include "platform/ui/ImageView.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/member/VXCustomProgressView.h"
#include "vexo/member/VXIPImage.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPUICommon.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

void VXIPUserGrowingView::growViewlayout() {
    if (VXIsPad()) {
        addSubviewsOnIPad();
        return;
    }
    const int orientation = VXLayout::interfaceOrientation();
    if (orientation == 3 || orientation == 4)
        addSubviewsInLandscape();
    else
        addSubviewsInPortrait();
}

void VXIPUserGrowingView::addSubviewsInPortrait() { build({0, 0, 320, 480}, 210, 310); }
void VXIPUserGrowingView::addSubviewsInLandscape() { build({0, 0, 480, 320}, 370, 470); }
void VXIPUserGrowingView::addSubviewsOnIPad() { build({0, 0, 450, 320}, 340, 440); }

// This only adds views and clears nothing, so a second call would leave two sets sharing the same
// tags.
void VXIPUserGrowingView::build(const platform::Rect& view, double barWidth, double backgroundWidth) {
    setFrame(view);
    const auto grey = platform::Color::darkGrayColor();
    const auto font = platform::Font::systemFontOfSize(17);
    const auto right = platform::TextAlignment::Right;
    const auto barBackground = platform::Color::colorWithWhite(0.8, 1);
    addSubview(VXIPUICommon::newLabelWithFrame({10, 25, 68, 21}, VXIPText::cloudStorage(), right, grey, font,
                                               false, kCloudCaption));
    addSubview(VXCustomProgressView::create({90, 28, barWidth, 16}, 0, "0.00G/0G",
                                            platform::Color::rgb255(141, 221, 64), barBackground, kCloudBar));
    addSubview(VXIPUICommon::newLabelWithFrame({10, 55, 68, 21}, VXIPText::growUp(), right, grey, font, false,
                                               kGrowCaption));
    addSubview(VXCustomProgressView::create({90, 58, barWidth, 16}, 0, "",
                                            platform::Color::rgb255(250, 177, 49), barBackground, kGrowBar));
    auto background = platform::ImageView::create({5, 10, backgroundWidth, 80});
    background->setImage(VXIPImage::background_02());
    background->setTag(kBackground);
    // Index 0 puts the background beneath the captions and bars, although it is created after
    // them.
    insertSubview(background, 0);
}

void VXIPUserGrowingView::growViewlayoutSubViews() {
    const int leaving = VXLayout::interfaceOrientation();
    const bool toPortrait = leaving == 3 || leaving == 4;
    // Leaving 3 gives 210 and 310, the widths of addSubviewsInPortrait; leaving 1 gives 370 and
    // 470, those of addSubviewsInLandscape. A width changed there must change here too.
    const double bar = toPortrait ? 210 : 370;
    const double background = toPortrait ? 310 : 470;
    for (const auto& view : subviews()) {
        switch (view->tag()) {
            case kCloudCaption:
                view->setFrame({10, 25, 68, 21});
                break;
            case kCloudBar:
                view->setFrame({90, 28, bar, 16});
                break;
            case kGrowCaption:
                view->setFrame({10, 55, 68, 21});
                break;
            case kGrowBar:
                view->setFrame({90, 58, bar, 16});
                break;
            case kBackground:
                view->setFrame({5, 10, background, 80});
                break;
            default:
                break;
        }
    }
}

}  // namespace vexo

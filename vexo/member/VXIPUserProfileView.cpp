/*
 * Builds the member's profile row from the public values, which the host must set before a layout.
 * layoutSubviews clears the row, picks one table of frames by device and orientation and passes it
 * to build, which creates the picture and the text lines. A value changed later shows after the
 * next layout pass.
 */
#include "vexo/member/VXIPUserProfileView.h"

#include "platform/base/Format.h"
#include "platform/ui/ImageView.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/member/VXIPImage.h"
#include "vexo/member/VXIPUICommon.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXScrollLabel.h"

namespace vexo {

// The name abc at level 3 gives "abc(3级)". The name is passed as an argument and not as part of
// the format, so a percent sign in it is not read as a directive.
std::string VXIPUserProfileView::nameLine(const std::string& name, std::uint32_t level) {
    return platform::stringWithFormat("%@(%d级)", name, static_cast<std::int32_t>(level));
}

std::string VXIPUserProfileView::emailLine(const std::string& email, bool checked) {
    return platform::stringWithFormat("%@(%@)", email, std::string(checked ? "已验证" : "未验证"));
}

void VXIPUserProfileView::layoutSubviews() {
    // build only adds views, so without this each layout pass would stack another set on top of
    // the last.
    UIViewAdditions::removeAllSubviews(*this);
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

// The frames are matched to Column by position: view, background, picture, name, email, nick. The
// text must stay inside the background: here the e-mail line ends at 110 + 190 = 300 and the
// background at 5 + 305 = 310.
void VXIPUserProfileView::addSubviewsInPortrait() {
    build({{0, 0, 320, 480},
           {5, 10, 305, 105},
           {10, 20, 85, 85},
           {110, 20, 145, 24},
           {110, 50, 190, 21},
           {110, 80, 190, 21}});
}

void VXIPUserProfileView::addSubviewsInLandscape() {
    build({{0, 0, 480, 320},
           {10, 10, 460, 100},
           {20, 20, 85, 85},
           {120, 20, 300, 24},
           {120, 50, 335, 21},
           {120, 80, 335, 21}});
}

// The tablet uses one set for both orientations. Its lines end at 120 + 305 = 425, inside the
// background's 10 + 430 = 440.
void VXIPUserProfileView::addSubviewsOnIPad() {
    build({{0, 0, 450, 320},
           {10, 10, 430, 100},
           {20, 20, 85, 85},
           {120, 20, 260, 24},
           {120, 50, 305, 21},
           {120, 80, 305, 21}});
}

void VXIPUserProfileView::build(const Column& column) {
    setFrame(column.view);
    auto background = platform::ImageView::create(column.background);
    background->setImage(VXIPImage::background_01());
    background->setTag(kBackground);
    // Added first so that the picture and the labels lie over it.
    addSubview(background);
    auto picture = platform::ImageView::create(column.picture);
    picture->setImage(VXIPImage::userPicture());
    picture->setTag(kPicture);
    addSubview(picture);
    const auto left = platform::TextAlignment::Left;
    const auto grey = platform::Color::darkGrayColor();
    addSubview(VXIPUICommon::newScrollLabelWithFrame(column.name, nameLine(userName, vexoLevel), left,
                                                     platform::Color::blueColor(),
                                                     platform::Font::systemFontOfSize(20), kNameLine));
    addSubview(VXIPUICommon::newScrollLabelWithFrame(column.email, emailLine(userEmail, isEmailChecked), left,
                                                     grey, platform::Font::systemFontOfSize(17), kEmailLine));
    addSubview(VXIPUICommon::newScrollLabelWithFrame(column.nick, userPetName, left, grey,
                                                     platform::Font::systemFontOfSize(17), kNickNameLine));
}

}  // namespace vexo

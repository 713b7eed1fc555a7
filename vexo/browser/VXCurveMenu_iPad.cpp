/*
 * Builds the curved menu with its three items and then sets where the fan starts and how wide it
 * opens.
 */
#include "vexo/browser/VXCurveMenu_iPad.h"

#include <cmath>

#include "vexo/uikit/VXImage.h"

namespace vexo {

std::shared_ptr<VXCurveMenu_iPad> VXCurveMenu_iPad::create(const platform::Rect& frame) {
    auto background = VXImage::webButtonCurveMenuItemBg();
    auto item = [&background](std::shared_ptr<platform::Image> content) {
        return kit::ArcFanMenuItem::create(background, background, std::move(content), nullptr);
    };
    auto menu = make<VXCurveMenu_iPad>(frame);
    menu->setUp({item(VXImage::webButtonRefreshBig()), item(VXImage::browserDownloadButtonImage()),
                 item(VXImage::browserSetupImage())},
                0, true);
    // Angles are in radians: a start of minus a quarter turn, then 3 * 180 / 4 = 135 degrees for
    // the whole fan.
    menu->setRotateAngle(-M_PI / 2);
    menu->setMenuWholeAngle(3 * M_PI / 4);
    return menu;
}

}  // namespace vexo

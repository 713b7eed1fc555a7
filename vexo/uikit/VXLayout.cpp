/*
 * Works out screen and bar sizes from the main screen, the status bar and the interface
 * orientation, and picks fixed metrics by device idiom. No result is stored, so a caller that
 * keeps one has to ask again after a rotation. Functions with an orientation parameter answer for
 * that value, while the others ask for the current one. Bars are 44 points high on tablets in
 * either direction; on phones they get lower outside portrait.
 */
#include "vexo/uikit/VXLayout.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "vexo/foundation/VXDevice.h"

namespace vexo {
namespace {

using platform::Rect;
using platform::Size;

// Upside down counts as portrait; 0 (unknown) does not, so it takes the landscape branch wherever
// this test decides.
bool isPortraitValue(int orientation) { return orientation == 1 || orientation == 2; }

// Both arguments must have the same type, because T is deduced from each: byIdiom(4.0, 2) would
// not compile.
template <class T>
T byIdiom(T pad, T phone) {
    return VXIsPad() ? pad : phone;
}

Rect applicationFrame() { return platform::Screen::mainScreen()->applicationFrame(); }

}  // namespace

int VXLayout::interfaceOrientation() { return VXCurrentInterfaceOrientation(); }

bool VXLayout::interfaceOrientationIsPortrait() { return isPortraitValue(interfaceOrientation()); }

// Swaps the sides for 3 and 4 only: bounds of 768 x 1024 become 1024 x 768, while 0 leaves them as
// they are. The origin is not changed.
Rect VXLayout::screenBoundsWithOrientation(int orientation) {
    Rect bounds = screenBounds();
    if (orientation == 3 || orientation == 4) std::swap(bounds.size.width, bounds.size.height);
    return bounds;
}

Rect VXLayout::screenBounds() { return platform::Screen::mainScreen()->bounds(); }
double VXLayout::screenWidth() { return screenBounds().width(); }
double VXLayout::screenHeight() { return screenBounds().height(); }

// Any value but 1 and 2 swaps the sides, so for 0 a 320 x 480 screen gives 480 x 320, unlike
// screenBoundsWithOrientation.
Size VXLayout::screenSizeWithOrientation(int orientation) {
    const Size size = screenBounds().size;
    return isPortraitValue(orientation) ? size : Size{size.height, size.width};
}

double VXLayout::naviBarHeightWithOrientation(int orientation) {
    if (VXIsPad()) return 44;
    return isPortraitValue(orientation) ? 44 : 32;
}

Size VXLayout::naviBarSizeWithOrientation(int orientation) {
    return {screenSizeWithOrientation(orientation).width, naviBarHeightWithOrientation(orientation)};
}

// On a phone outside portrait the toolbar is 33 high, one point more than the navigation bar's 32.
Size VXLayout::toolbarSizeForOrientation(int orientation) {
    const double height = VXIsPad() || isPortraitValue(orientation) ? 44 : 33;
    return {screenSizeWithOrientation(orientation).width, height};
}

// Same rule as toolbarSizeForOrientation, applied to the current orientation; keep the two in
// step.
double VXLayout::toolbarHeight() { return interfaceOrientationIsPortrait() || VXIsPad() ? 44 : 33; }

double VXLayout::barsHeight() {
    const Rect statusBar = platform::Application::sharedApplication()->statusBarFrame();
    if (interfaceOrientation() == 0) return statusBar.width() + 33;
    return statusBar.height() + 44;
}

// The origin is zero, not that of the application frame, so the result suits a view placed inside
// that area. A 320 x 460 frame on a portrait phone gives 320 x 416.
Rect VXLayout::appFrame() {
    const Rect frame = applicationFrame();
    return {0, 0, frame.width(), frame.height() - toolbarHeight()};
}

// Takes off two bars of toolbar height, one for the navigation bar: 460 - 2 * 44 = 372 on a
// portrait phone. In phone landscape both count as 33.
Rect VXLayout::toolbarNavigationFrame() {
    const Rect frame = applicationFrame();
    return {0, 0, frame.width(), frame.height() - 2 * toolbarHeight()};
}

// Fixed heights, not measured from a keyboard on screen. Landscape makes it taller on tablets (352
// against 264) but lower on phones (160 against 216).
double VXLayout::keyboardHeight() {
    const bool portrait = interfaceOrientationIsPortrait();
    if (VXIsPad()) return portrait ? 264 : 352;
    return portrait ? 216 : 160;
}

double VXLayout::tableCellHeightForRow() { return byIdiom(80.0, 50.0); }
double VXLayout::fileListTableCellFileAttrFontSize() { return byIdiom(14.0, 9.0); }
double VXLayout::fileListTableCellFileNameFontSize() { return byIdiom(16.0, 12.0); }
double VXLayout::fileListGridCellFileAttrFontSize() { return byIdiom(16.0, 10.0); }
double VXLayout::fileDownloadPercentFontSize() { return byIdiom(18.0, 12.0); }
// The margin is larger on phones: a 320 wide screen leaves 240, a 768 wide one 720.
double VXLayout::textFieldWidthInNavibar() { return screenWidth() - byIdiom(48.0, 80.0); }

Size VXLayout::webViewAddressTextFieldSize(int orientation) {
    if (isPortraitValue(orientation)) return byIdiom(Size{301, 32}, Size{136, 32});
    return byIdiom(Size{557, 32}, Size{304, 32});
}

double VXLayout::webViewSearchBarWidth() { return byIdiom(151.0, 75.0); }
// In landscape the portrait value plus 250.
double VXLayout::downloadManagerProgressViewLeft() { return VXIsPortrait() ? 520 : 520 + 250; }
Size VXLayout::sizeOfProgressViewInNavBar() { return VXIsPortrait() ? Size{558, 40} : Size{820, 40}; }
// The four label rects from here on form one row and share a top, 40 on tablets and 27 on phones.
// Each left edge follows from the label before it: on phones 75 + 85 = 160 starts the time label,
// on tablets 112 + 120 plus a gap of 10 gives 242. Widening one label means moving those to its
// right.
Rect VXLayout::fileListFileSizeLabelRect() { return byIdiom(Rect(112, 40, 120, 20), Rect(75, 27, 85, 10)); }
Rect VXLayout::fileListTimeLengthLabelRect() {
    return byIdiom(Rect(242, 40, 120, 20), Rect(160, 27, 85, 10));
}
Rect VXLayout::fileListBitRateLabelRect() { return byIdiom(Rect(372, 40, 120, 20), Rect(245, 27, 80, 10)); }
Rect VXLayout::fileListResolutionLabelRect() {
    return byIdiom(Rect(492, 40, 160, 20), Rect(320, 27, 80, 10));
}
Size VXLayout::fileNavBarBtnSize() { return byIdiom(Size{38, 38}, Size{32, 32}); }
double VXLayout::fileGridViewImageWidth() { return byIdiom(200.0, 120.0); }
double VXLayout::fileGridViewImageHeight() { return byIdiom(200.0, 120.0); }
// The cell is larger than the image by 50 on tablets and 30 on phones, which holds the two label
// heights below: 20 + 20 and 10 + 10.
Size VXLayout::fileGridViewCellSize() { return byIdiom(Size{250, 250}, Size{150, 150}); }
double VXLayout::fileGridViewCellLabelHeight() { return byIdiom(20.0, 10.0); }
double VXLayout::fileGridViewCellFontLabelHeight() { return byIdiom(20.0, 10.0); }
Size VXLayout::fileRightBarButtonImageSize() { return byIdiom(Size{70, 38}, Size{60, 30}); }
Size VXLayout::fileLeftBarButtonDeleteImageSize() { return byIdiom(Size{81, 38}, Size{70, 30}); }
Rect VXLayout::fileDownloadSpeedLabelRect() { return byIdiom(Rect(240, 41, 140, 20), Rect(75, 37, 100, 10)); }
Size VXLayout::fileDownloadStateImageSize() { return byIdiom(Size{131, 53}, Size{100, 40}); }
// Equal to the state image's size on tablets; on phones it is narrower and taller than that image
// (80 x 53 against 100 x 40).
Rect VXLayout::fileDownloadAccessViewRect() { return byIdiom(Rect(0, 0, 131, 53), Rect(0, 0, 80, 53)); }
double VXLayout::fileDownloadProgressWidth() { return byIdiom(157.0, 70.0); }
double VXLayout::fileDownloadProgressHeight() { return byIdiom(4.0, 2.5); }
Rect VXLayout::volumeViewRect() { return byIdiom(Rect(10, 70, 400, 30), Rect(10, 70, 30, 10)); }
Size VXLayout::playerControlBackgroundImageSize() { return byIdiom(Size{573, 182}, Size{300, 110}); }
Size VXLayout::playerControlBtnSize() { return byIdiom(Size{121, 114}, Size{55, 50}); }
double VXLayout::playerLeftViewSpace() { return byIdiom(12.0, 6.0); }
Size VXLayout::playerLeftViewBtnSize() { return byIdiom(Size{87, 84}, Size{60, 56}); }

}  // namespace vexo

/*
 * Gathers layout numbers as static functions without any data, so no instance is needed and there
 * is nothing to set up or invalidate. Values written inline here are the same on every device and
 * in every orientation; those defined in the source file depend on the idiom, the orientation or
 * the screen.
 */
#pragma once
// The component's sizes: screen and bar geometry for the current orientation, read afresh on every call,
// and the fixed metrics of its screens with one value for tablets and one for phones. A module may derive
// from it and add metrics of its own.
#include "platform/ui/Geometry.h"

namespace vexo {

// The functions are static, not virtual: one of the same name in a derived class hides this one
// for callers of that class, but calls made inside VXLayout still reach the version here.
class VXLayout {
public:
    // Interface orientations: 0 unknown, 1 portrait, 2 upside down, 3 and 4 landscape.
    static int interfaceOrientation();
    // True for 1 and 2; an unknown orientation gives false.
    static bool interfaceOrientationIsPortrait();
    static platform::Rect screenBoundsWithOrientation(int orientation);
    // The main screen's bounds as the platform reports them, with no swap of sides; screenWidth
    // and screenHeight are read from the same rect.
    static platform::Rect screenBounds();
    static double screenWidth();
    static double screenHeight();
    static platform::Size screenSizeWithOrientation(int orientation);
    static double naviBarHeightWithOrientation(int orientation);
    static platform::Size naviBarSizeWithOrientation(int orientation);
    static platform::Size toolbarSizeForOrientation(int orientation);
    static double toolbarHeight();
    // A constant, whereas barsHeight measures the status bar's real frame, so the two can differ
    // when that bar changes size.
    static double statusHeight() { return 20; }
    static double barsHeight();
    static platform::Rect appFrame();
    static platform::Rect toolbarNavigationFrame();
    static double keyboardHeight();

    static double defaultCellHeight() { return 44; }
    static double spaceBetweenControl() { return 5; }
    static double barButtonItemWidth() { return 48; }
    static double playerTimeLabelWidth() { return 120; }
    // A view of sizeOfProgressViewInNavBar placed at this offset ends at 125 + 558 = 683 in
    // portrait and 125 + 820 = 945 in landscape.
    static double offsetXOfProgressViewInNavBar() { return 125; }
    static platform::Size setupPopViewSize() { return {320, 320}; }
    static double tableCellHeightForRow();
    static double fileListTableCellFileAttrFontSize();
    static double fileListTableCellFileNameFontSize();
    static double fileListGridCellFileAttrFontSize();
    static double fileDownloadPercentFontSize();
    static double textFieldWidthInNavibar();
    // The orientation comes from the caller, so the size for a coming rotation can be asked for in
    // advance.
    static platform::Size webViewAddressTextFieldSize(int orientation);
    static double webViewSearchBarWidth();
    static double downloadManagerProgressViewLeft();
    static platform::Size sizeOfProgressViewInNavBar();
    static platform::Rect fileListFileSizeLabelRect();
    static platform::Rect fileListTimeLengthLabelRect();
    static platform::Rect fileListBitRateLabelRect();
    static platform::Rect fileListResolutionLabelRect();
    static platform::Size fileNavBarBtnSize();
    static double fileGridViewImageWidth();
    static double fileGridViewImageHeight();
    static platform::Size fileGridViewCellSize();
    static double fileGridViewCellLabelHeight();
    static double fileGridViewCellFontLabelHeight();
    static platform::Size fileRightBarButtonImageSize();
    static platform::Size fileLeftBarButtonDeleteImageSize();
    static platform::Rect fileDownloadSpeedLabelRect();
    static platform::Size fileDownloadStateImageSize();
    static platform::Rect fileDownloadAccessViewRect();
    static double fileDownloadProgressWidth();
    static double fileDownloadProgressHeight();
    static platform::Rect volumeViewRect();
    static platform::Size playerControlBackgroundImageSize();
    static platform::Size playerControlBtnSize();
    static double playerLeftViewSpace();
    static platform::Size playerLeftViewBtnSize();
};

}  // namespace vexo

/*
 * Answers where each part of the remote goes, from fixed frames chosen by device kind and
 * orientation. The methods hand their numbers to one of three helpers, depending on whether the
 * frame is the same in all orientations, differs between portrait and landscape, or differs in
 * each of the four. Some take the orientation from the caller and others read the status bar's.
 * The device kind is asked for anew at each call, and an unknown one gives a default-made frame.
 */
#include "vexo/multiscreen/VXNScreenLayout.h"

#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

using platform::Rect;
using Kind = VXResouce::DeviceKind;

bool valid(int o) { return o >= 1 && o <= 4; }
// Anything but 1 and 2 counts as landscape to its callers, so they test valid first.
bool portrait(int o) { return o == 1 || o == 2; }

// The same frame for orientations 1 to 4 on each kind.
Rect any(int o, const Rect& pad, const Rect& phone) {
    const auto kind = VXResouce::deviceKind();
    if (!kind || !valid(o)) return {};
    return *kind == Kind::Pad ? pad : phone;
}

// A frame for portrait and one for landscape on each kind.
Rect byShape(int o, const Rect& padPortrait, const Rect& padLandscape, const Rect& phonePortrait,
             const Rect& phoneLandscape) {
    const auto kind = VXResouce::deviceKind();
    if (!kind || !valid(o)) return {};
    if (*kind == Kind::Pad) return portrait(o) ? padPortrait : padLandscape;
    return portrait(o) ? phonePortrait : phoneLandscape;
}

// One frame per orientation on each kind.
Rect perOrientation(int o, const Rect (&pad)[4], const Rect (&phone)[4]) {
    const auto kind = VXResouce::deviceKind();
    if (!kind || !valid(o)) return {};
    // The range test above also guards the arrays: orientations 1 to 4 become indexes 0 to 3, and
    // 0 would read before the start.
    return *kind == Kind::Pad ? pad[o - 1] : phone[o - 1];
}

}  // namespace

Rect VXNScreenLayout::guide_image_rect() {
    const auto kind = deviceKind();
    if (!kind) return {};
    // A phone is answered before the orientation is read, so it gets this frame for any value.
    if (*kind == Kind::Phone) return Rect(0, 0, 320, 480);
    const int o = statusBarOrientation();
    if (!valid(o)) return {};
    VXLOG(0x1, "%s", portrait(o) ? "竖屏" : "横屏");
    // The portrait frame is centred in height on a screen of 1024: (1024 - 576) / 2 = 224.
    return portrait(o) ? Rect(0, 224, 768, 576) : Rect(0, 0, 768, 1024);
}

Rect VXNScreenLayout::nav_base_view_rect() {
    // A phone has no frame of its own here and gets an empty one in both shapes.
    return byShape(statusBarOrientation(), Rect(134, 233, 466, 525), Rect(262, 105, 466, 525), Rect(),
                   Rect());
}

Rect VXNScreenLayout::base_view_rectWithOrientation(int o) {
    return byShape(o, Rect(150, 250, 466, 525), Rect(284, 122, 466, 525), Rect(0, 0, 320, 480),
                   Rect(0, 0, 480, 320));
}

Rect VXNScreenLayout::view_controlView_RectWithOrientation(int o) {
    // The landscape frames swap width and height, 553 by 466 against 466 by 553.
    static const Rect pad[4] = {Rect(150, 236, 466, 553), Rect(150, 236, 466, 553), Rect(105, 280, 553, 466),
                                Rect(105, 280, 553, 466)};
    static const Rect phone[4] = {Rect(-5, 100, 320, 329), Rect(5, 60, 320, 329), Rect(10, 80, 283, 329),
                                  Rect(30, 80, 283, 329)};
    return perOrientation(o, pad, phone);
}

Rect VXNScreenLayout::view_controlView_HidenRectWithOrientation(int o) {
    // The small view sits at another edge for each orientation, in coordinates that stay those of
    // the portrait screen. On a phone, orientation 2 ends at 270 + 50 = 320, the right edge, and
    // orientation 4 at 430 + 50 = 480, the bottom.
    static const Rect pad[4] = {Rect(0, 800, 65, 65), Rect(703, 160, 65, 65), Rect(160, 0, 65, 65),
                                Rect(540, 960, 65, 65)};
    static const Rect phone[4] = {Rect(0, 366, 50, 50), Rect(270, 54, 50, 50), Rect(54, 0, 50, 50),
                                  Rect(206, 430, 50, 50)};
    return perOrientation(o, pad, phone);
}

Rect VXNScreenLayout::slider_progressSlider_RectWithOrientation(int o) {
    // The slider lies between the two time labels: on a pad they span 15 to 75 and 390 to 450, and
    // the slider 80 to 386.
    return any(o, Rect(80, 100, 306, 10), Rect(70, 65, 190, 20));
}
Rect VXNScreenLayout::btn_stop_rectWithOrientation(int o) {
    return any(o, Rect(32, 203, 105, 105), Rect(35, 100, 69, 69));
}
Rect VXNScreenLayout::btn_pause_rectWithOrientation(int o) {
    // The pause button is larger than its neighbours, so it starts higher to share their middle
    // line: on a pad 189 + 66 = 255 against 203 + 52.5 = 255.5.
    return any(o, Rect(171, 189, 132, 132), Rect(122, 90, 86, 85));
}
Rect VXNScreenLayout::btn_quit_rectWithOrientation(int o) {
    return any(o, Rect(329, 203, 105, 105), Rect(225, 100, 69, 69));
}
Rect VXNScreenLayout::btn_volumeUp_RectWithOrientation(int o) {
    // This half follows the volume-down half on its right: on a phone that one ends at 11 + 155 =
    // 166, where this begins, and on a pad they overlap by one unit.
    return any(o, Rect(233, 409, 233, 115), Rect(166, 188, 152, 70));
}
Rect VXNScreenLayout::btn_volumeDown_RectWithOrientation(int o) {
    return any(o, Rect(1, 409, 233, 115), Rect(11, 188, 155, 70));
}
Rect VXNScreenLayout::btn_volumeMute_RectWithOrientation(int o) {
    // The button lies across the seam of the two volume halves, so it overlaps both; on a phone it
    // spans 116 to 214 around the seam at 166.
    return any(o, Rect(157, 434, 151, 67), Rect(116, 203, 98, 44));
}
Rect VXNScreenLayout::btn_hide_RectWithOrientation(int o) {
    const auto kind = deviceKind();
    // Comparing an empty optional with a kind gives false, so an unknown device goes on to any and
    // gets an empty frame.
    if (kind == Kind::Pad) return Rect(415, 17, 35, 35);  // every value, no orientation test
    return any(o, Rect(), Rect(285, 12, 25, 25));
}
Rect VXNScreenLayout::btn_show_rectWithOrientation(int o) {
    // The size equals that of the hidden control view's frame, so the button fills it from its
    // corner.
    return any(o, Rect(0, 0, 65, 65), Rect(0, 0, 50, 50));
}
Rect VXNScreenLayout::bgimg_ctrltop_rectWithOrientation(int o) {
    return any(o, Rect(-1, -1, 468, 75), Rect(8, 0, 313, 52));
}
Rect VXNScreenLayout::bgimg_ctrlMiddle_rectWithOrientation(int o) {
    return any(o, Rect(-16, 71, 501, 338), Rect(0, 48, 329, 140));
}
Rect VXNScreenLayout::bgimg_ctrlbuttom_rectWithOrientation(int o) {
    // The bottom picture starts where the middle one ends: 71 + 338 = 409 on a pad and 48 + 140 =
    // 188 on a phone.
    return any(o, Rect(-16, 409, 501, 140), Rect(0, 188, 329, 85));
}
Rect VXNScreenLayout::video_name_label_rectWithOrientation(int o) {
    return any(o, Rect(18, 0, 380, 71), Rect(15, 0, 260, 49));
}
Rect VXNScreenLayout::progress_label_rectWithOrientation(int o) {
    return any(o, Rect(15, 98, 60, 14), Rect(15, 70, 50, 14));
}
Rect VXNScreenLayout::video_time_label_rectWithOrientation(int o) {
    return any(o, Rect(390, 98, 60, 14), Rect(260, 70, 50, 14));
}
Rect VXNScreenLayout::lose_connect_alert() {
    const Rect pad(110, 420, 250, 70);
    // The pad frame is the same in both shapes, but byShape still gives an empty frame for an
    // orientation outside 1 to 4.
    return byShape(statusBarOrientation(), pad, pad, Rect(40, 300, 240, 50), Rect(100, 200, 280, 50));
}
Rect VXNScreenLayout::connect_fail_alert() {
    const Rect pad(125, 370, 250, 70);
    return byShape(statusBarOrientation(), pad, pad, Rect(40, 350, 240, 50), Rect(100, 200, 280, 50));
}
Rect VXNScreenLayout::quit_alert_rect() {
    const Rect pad(0, 0, 250, 70);
    return byShape(statusBarOrientation(), pad, pad, Rect(0, 0, 240, 50), Rect(0, 0, 280, 50));
}

platform::Size VXNScreenLayout::frameSizeWithOrientation(int o) {
    // The frames serve only to carry a size through byShape; the origin is dropped.
    const Rect r =
        byShape(o, Rect(0, 0, 768, 1024), Rect(0, 0, 1024, 768), Rect(0, 0, 320, 480), Rect(0, 0, 480, 320));
    return r.size;
}

}  // namespace vexo

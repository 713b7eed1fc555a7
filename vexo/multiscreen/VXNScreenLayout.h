#pragma once
// The television remote's frames in points, by device kind and interface orientation (1 portrait, 2 upside
// down, 3 and 4 landscape). Cases the tables leave open, other orientations and unserved device kinds give
// the zero rectangle. Methods without an orientation read the status bar's.
#include "platform/ui/Geometry.h"
#include "vexo/multiscreen/VXResouce.h"

namespace vexo {

class VXNScreenLayout : public VXResouce {
public:
    using Rect = platform::Rect;

    static Rect guide_image_rect();
    static Rect nav_base_view_rect();
    static Rect base_view_rectWithOrientation(int o);
    static Rect view_controlView_RectWithOrientation(int o);
    static Rect view_controlView_HidenRectWithOrientation(int o);
    static Rect slider_progressSlider_RectWithOrientation(int o);
    static Rect btn_stop_rectWithOrientation(int o);
    static Rect btn_pause_rectWithOrientation(int o);
    static Rect btn_quit_rectWithOrientation(int o);
    static Rect btn_volumeUp_RectWithOrientation(int o);
    static Rect btn_volumeDown_RectWithOrientation(int o);
    static Rect btn_volumeMute_RectWithOrientation(int o);
    static Rect btn_hide_RectWithOrientation(int o);
    static Rect btn_show_rectWithOrientation(int o);
    static Rect bgimg_ctrltop_rectWithOrientation(int o);
    static Rect bgimg_ctrlMiddle_rectWithOrientation(int o);
    static Rect bgimg_ctrlbuttom_rectWithOrientation(int o);
    static Rect video_name_label_rectWithOrientation(int o);
    static Rect progress_label_rectWithOrientation(int o);
    static Rect video_time_label_rectWithOrientation(int o);
    static Rect lose_connect_alert();
    static Rect connect_fail_alert();
    static Rect quit_alert_rect();
    static platform::Size frameSizeWithOrientation(int o);
};

}  // namespace vexo

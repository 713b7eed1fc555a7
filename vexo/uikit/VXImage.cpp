/*
 * Turns a short picture name into a loaded image by way of one constant table, kNamedImages, whose
 * rows give each name a selection rule, candidate files and stretch caps. The many small accessors
 * pass their own name and flags to namedImage, which finds the row, has fileForNamedImage pick one
 * file from the arguments, the device type or the orientation, and then loads it in the way the
 * rule asks for. Thumbnails are scaled once and kept in a mutex-guarded singleton; other images
 * are requested again on each call. A second route, the member functions built on imagePath, loads
 * files from a module's own bundle and is also used for the button rows that take a module.
 */
#include "vexo/uikit/VXImage.h"

#include <map>
#include <mutex>

#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Image.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/uikit/UIImageAdditions.h"

namespace vexo {
namespace {

using ImagePtr = VXImage::ImagePtr;

// Puts exactly one slash between the parts when the folder lacks one. "a" and "b" give "a/b", "a/"
// and "b" also give "a/b", and an empty folder gives just "b", so an empty folder never turns a
// relative name into an absolute path.
std::string join(const std::string& folder, const std::string& name) {
    // The empty test has to come first, because calling back() on an empty string is undefined
    // behaviour.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Everything that is not an iPad uses the iPhone folder. The two strings are directory names
// inside a module's bundle, so changing them means renaming those directories too.
std::string idiomFolder() { return VXIsPad() ? "iPad" : "iPhone"; }

// One row per named method: its name, selection rule, files and stretch caps.
// clang-format off
const std::vector<VXImage::NamedImage> kNamedImages = {
    {"sliderBall", VXImage::Rule::One, {"slider_ball.png"}, 0, 0},
    {"playerSliderBall", VXImage::Rule::One, {"player_slider_ball.png"}, 0, 0},
    {"sliderBallDisabled", VXImage::Rule::One, {"slider_ball_disabled"}, 0, 0},
    {"sliderBallHighlighted", VXImage::Rule::One, {"slider_ball_highlighted.png"}, 0, 0},
    {"sliderMinTrack", VXImage::Rule::One, {"slider_min_track.png"}, 0, 0},
    {"sliderMaxTrack", VXImage::Rule::One, {"slider_max_track.png"}, 0, 0},
    {"playSliderMinTrack", VXImage::Rule::Stretchable, {"PlayerSliderMinTrack.png"}, 5, 0},
    {"playSliderMaxTrack", VXImage::Rule::Stretchable, {"PlayerSliderMaxTrack.png"}, 5, 0},
    {"buttonClearText", VXImage::Rule::One, {"button_clear_text.png"}, 0, 0},
    {"tabbarHistory", VXImage::Rule::One, {"tabbar_history.png"}, 0, 0},
    {"buttonPlay", VXImage::Rule::One, {"button_play.png"}, 0, 0},
    {"webButtonShowMore", VXImage::Rule::One, {"pop-down.png"}, 0, 0},
    {"webButtonRefresh", VXImage::Rule::One, {"web_refresh.png"}, 0, 0},
    {"webButtonRefreshBig", VXImage::Rule::One, {"btnRefreshBig.png"}, 0, 0},
    {"webButtonCurveMenuItemBg", VXImage::Rule::One, {"CurveMenuItemBg.png"}, 0, 0},
    {"webButtonCurveMenuMore", VXImage::Rule::One, {"curve_menu_more.png"}, 0, 0},
    {"webButtonTextFieldRefresh", VXImage::Rule::One, {"webRefreshTabletBig.png"}, 0, 0},
    {"webButtonTextFieldStop", VXImage::Rule::One, {"webStopTabletBig.png"}, 0, 0},
    {"webButtonStop", VXImage::Rule::One, {"web_stop.png"}, 0, 0},
    {"webButtonReload", VXImage::Rule::One, {"web_reload.png"}, 0, 0},
    {"webButtonOut", VXImage::Rule::One, {"web_button_out.png"}, 0, 0},
    {"webButtonIn", VXImage::Rule::One, {"web_button_in.png"}, 0, 0},
    {"webInternetIsUnavailable", VXImage::Rule::One, {"internet_unavailable.png"}, 0, 0},
    {"backgroundAddresTextField", VXImage::Rule::One, {"address_textfield_bg.png"}, 0, 0},
    {"fileManagerDelete", VXImage::Rule::One, {"filemanager_delete.png"}, 0, 0},
    {"fileManagerMove", VXImage::Rule::One, {"filemanager_move.png"}, 0, 0},
    {"showTypeLeft", VXImage::Rule::One, {"left.png"}, 0, 0},
    {"showTypeRight", VXImage::Rule::One, {"right.png"}, 0, 0},
    {"showTypeCurrent", VXImage::Rule::One, {"current.png"}, 0, 0},
    {"HD", VXImage::Rule::One, {"hd.png"}, 0, 0},
    {"buttonListDownloadFast", VXImage::Rule::One, {"speed_fast_list.png"}, 0, 0},
    {"buttonListProgressFast", VXImage::Rule::One, {"speed_fast_progress_list.png"}, 0, 0},
    {"buttonListDownloadSlow", VXImage::Rule::One, {"speed_slow_list.png"}, 0, 0},
    {"buttonListProgressSlow", VXImage::Rule::One, {"speed_slow_progress_list.png"}, 0, 0},
    {"buttonListDownloadPause", VXImage::Rule::One, {"speed_pause_list.png"}, 0, 0},
    {"navigationBarBackground2", VXImage::Rule::One, {"bottom_bar_item_background.png"}, 0, 0},
    {"navigationBarBackgroundBlack", VXImage::Rule::One, {"navigationbar_background_black.png"}, 0, 0},
    {"navigationBarBackground", VXImage::Rule::One, {"NaviBar_Background.png"}, 0, 0},
    {"vipSelectCloudstorage", VXImage::Rule::One, {"vip_select_cloudstorage.png"}, 0, 0},
    {"vipSelectMemberinfo", VXImage::Rule::One, {"vip_select_memberinfo.png"}, 0, 0},
    {"vipSelectLogout", VXImage::Rule::One, {"vip_select_logout.png"}, 0, 0},
    {"buttonListDownloadStop", VXImage::Rule::One, {"speed_stop_list.png"}, 0, 0},
    {"buttonListPorgressStop", VXImage::Rule::One, {"speed_stop_progress_list.png"}, 0, 0},
    {"snapProgressOut", VXImage::Rule::One, {"snap_progress_out.png"}, 0, 0},
    {"snapProgressStopOut", VXImage::Rule::One, {"snap_progress_stop_out.png"}, 0, 0},
    {"buttonSnapDownloadFast", VXImage::Rule::One, {"speed_fast_snap.png"}, 0, 0},
    {"buttonSnapProgressFast", VXImage::Rule::One, {"speed_fast_progress_snap.png"}, 0, 0},
    {"buttonSnapDownloadSlow", VXImage::Rule::One, {"speed_slow_snap.png"}, 0, 0},
    {"buttonSnapProgressSlow", VXImage::Rule::One, {"speed_slow_progress_snap.png"}, 0, 0},
    {"buttonSnapDownloadPause", VXImage::Rule::One, {"speed_pause_snap.png"}, 0, 0},
    {"buttonListPorgressPause", VXImage::Rule::One, {"speed_pause_progress_snap.png"}, 0, 0},
    {"buttonSnapDownloadStop", VXImage::Rule::One, {"speed_stop_snap.png"}, 0, 0},
    {"buttonSnapProgressStop", VXImage::Rule::One, {"speed_stop_progress_snap.png"}, 0, 0},
    {"buttonClear", VXImage::Rule::One, {"button_clear.png"}, 0, 0},
    {"alertviewButtonNormalIamge", VXImage::Rule::One, {"3g_button_normal.png"}, 0, 0},
    {"alertviewButtonHighlightImage", VXImage::Rule::One, {"3g_button_down.png"}, 0, 0},
    {"alertviewComma", VXImage::Rule::One, {"3Gnet_alertview_warning.png"}, 0, 0},
    {"alertviewBg", VXImage::Rule::One, {"3Gnet_alertview_bg.png"}, 0, 0},
    {"alertviewCheckboxNormal", VXImage::Rule::One, {"checkbox_down.png"}, 0, 0},
    {"alertviewUncheck", VXImage::Rule::One, {"checkbox_normal.png"}, 0, 0},
    {"alertviewCheckboxHighlightImage", VXImage::Rule::One, {"checkbox_down.png"}, 0, 0},
    {"alertviewTopBg", VXImage::Rule::One, {"top_bg.png"}, 0, 0},
    {"internetUnAvailableImage", VXImage::Rule::One, {"InternetIsUnavailable.png"}, 0, 0},
    {"openURLImage", VXImage::Rule::One, {"open_url.png"}, 0, 0},
    {"browserDownloadButtonImage", VXImage::Rule::One, {"browserDownloadButton.png"}, 0, 0},
    {"browserQuitImage", VXImage::Rule::One, {"browser_quit.png"}, 0, 0},
    {"browserSetupImage", VXImage::Rule::One, {"browserSetup.png"}, 0, 0},
    {"browserSetBgImage", VXImage::Rule::One, {"browserSetBg.png"}, 0, 0},
    {"browserBottomShowButtonImage", VXImage::Rule::One, {"browserBottomShowButton.png"}, 0, 0},
    {"iphoneWebStarImage", VXImage::Rule::One, {"webStar.png"}, 0, 0},
    {"iphoneBookmarkImage", VXImage::Rule::One, {"more_bookmark.png"}, 0, 0},
    {"iphoneAddBookmarkImage", VXImage::Rule::One, {"more_action.png"}, 0, 0},
    {"iphoneRefresh", VXImage::Rule::One, {"more_refresh.png"}, 0, 0},
    {"iphoneDownloadImage", VXImage::Rule::One, {"more_downloadmanager.png"}, 0, 0},
    {"iphoneLockPortrait", VXImage::Rule::One, {"iphone_lock_portrait.png"}, 0, 0},
    {"iphoneSetupImage", VXImage::Rule::One, {"more_setup.png"}, 0, 0},
    {"iphonePortraitBg", VXImage::Rule::One, {"iphone_portrait_bg.png"}, 0, 0},
    {"iphoneNotPortraitBg", VXImage::Rule::One, {"iphone_not_portrait_bg.png"}, 0, 0},
    {"iphoneLoginImage", VXImage::Rule::One, {"iphone_login.png"}, 0, 0},
    {"cloudDiskFull", VXImage::Rule::One, {"cloud-diskfull.png"}, 0, 0},
    {"cloudSpaceNotEnough", VXImage::Rule::One, {"cloud-spacenotenough.png"}, 0, 0},
    {"cloudStoreButton", VXImage::Rule::One, {"cloud-storebutton.png"}, 0, 0},
    {"cloudStoreButtonClick", VXImage::Rule::One, {"cloud-storebutton-click.png"}, 0, 0},
    {"cloudStoreFalse", VXImage::Rule::One, {"cloud-storefalse.png"}, 0, 0},
    {"cloudStoreOk", VXImage::Rule::One, {"cloud-storeok.png"}, 0, 0},
    {"cloudTypeFile", VXImage::Rule::One, {"cloud_type_file.png"}, 0, 0},
    {"cloudTypeImage", VXImage::Rule::One, {"cloud_type_image.png"}, 0, 0},
    {"cloudTypeMusic", VXImage::Rule::One, {"cloud_type_music.png"}, 0, 0},
    {"cloudTypeUnknown", VXImage::Rule::One, {"cloud_type_unknown.png"}, 0, 0},
    {"cloudTypeVideo", VXImage::Rule::One, {"cloud-typevideo.png"}, 0, 0},
    {"cloudAlterBackground", VXImage::Rule::One, {"cloud-alterbackground.png"}, 0, 0},
    {"cloudWarnBackground", VXImage::Rule::One, {"cloud-spacenotenough-background.png"}, 0, 0},
    {"cloudProgressBackgroundLeft", VXImage::Rule::One, {"cloud_progress_bg_left.png"}, 0, 0},
    {"cloudProgressBackgroundMiddle", VXImage::Rule::One, {"cloud_progress_bg_middle.png"}, 0, 0},
    {"cloudProgressBackgroundRight", VXImage::Rule::One, {"cloud_progress_bg_right.png"}, 0, 0},
    {"cloudProgressLeft", VXImage::Rule::One, {"cloud_progress_left.png"}, 0, 0},
    {"cloudProgressMiddle", VXImage::Rule::One, {"cloud_progress_middle.png"}, 0, 0},
    {"cloudProgressRight", VXImage::Rule::One, {"cloud_progress_right.png"}, 0, 0},
    {"buttonSingleOperationPlay", VXImage::Rule::One, {"btn_single_forward.png"}, 0, 0},
    {"buttonSingleOperationPause", VXImage::Rule::One, {"btn_single_pause.png"}, 0, 0},
    {"buttonSingleOperationForward", VXImage::Rule::One, {"btn_single_play.png"}, 0, 0},
    {"buttonSingleOperationBackward", VXImage::Rule::One, {"btn_single_backward.png"}, 0, 0},
    {"buttonSingleOperationVolumeArrow", VXImage::Rule::One, {"btn_volume_arrow.png"}, 0, 0},
    {"singleOperationVolumeSliderBackground", VXImage::Rule::One, {"single_volume_slider_bg.png"}, 0, 0},
    {"singleOperationVolumeSliderMax", VXImage::Rule::One, {"volume_slider_max.png"}, 0, 0},
    {"singleOperationPlayProgressTrack", VXImage::Rule::One, {"play_progress_track"}, 0, 0},
    {"buttonBackground", VXImage::Rule::ModuleButtonFlag, {"done_h.png", "done.png"}, 0, 0},
    {"buttonBackBackground", VXImage::Rule::ModuleButtonFlag, {"back_h.png", "back.png"}, 0, 0},
    {"tabbarFileManager", VXImage::Rule::Flag, {"tabbar_files_highlight.png", "tabbar_files.png"}, 0, 0},
    {"tabbarDownload", VXImage::Rule::Flag, {"tabbar_net_mission_highlight.png", "tabbar_net_mission.png"}, 0, 0},
    {"tabbarSetup", VXImage::Rule::Flag, {"tabbar_setup_highlight.png", "tabbar_setup.png"}, 0, 0},
    {"tabbarInternetExploxer", VXImage::Rule::Flag, {"tabbar_browser_highlight.png", "tabbar_browser.png"}, 0, 0},
    {"webButtonFold", VXImage::Rule::Flag, {"btnFold.png", "btnUnfold.png"}, 0, 0},
    {"webButtonBackgroundImage", VXImage::Rule::Flag, {"webButtonBackgroundHighloghted.png", "webButtonBackground.png"}, 0, 0},
    {"webBookmarkDefaultIcon", VXImage::Rule::Flag, {"webBookmark_highlighted.png", "webBookmark.png"}, 0, 0},
    {"playControlCloudAcceleration", VXImage::Rule::Flag, {"play_cloud_acceleration_highlighted.png", "play_cloud_acceleration.png"}, 0, 0},
    {"playControlBackforward", VXImage::Rule::Flag, {"btn_backforward_h.png", "btn_backforward.png"}, 0, 0},
    {"playControlForward", VXImage::Rule::Flag, {"btn_forward_h.png", "btn_forward.png"}, 0, 0},
    {"playControlPlay", VXImage::Rule::Flag, {"btn_play_h.png", "btn_play.png"}, 0, 0},
    {"playControlPause", VXImage::Rule::Flag, {"btn_pause_h.png", "btn_pause.png"}, 0, 0},
    {"playControlNext", VXImage::Rule::Flag, {"btn_play_next_h.png", "btn_play_next.png"}, 0, 0},
    {"playControlPrevious", VXImage::Rule::Flag, {"btn_play_previous_h.png", "btn_play_previous.png"}, 0, 0},
    {"playControlSmartPlayer", VXImage::Rule::Flag, {"buttom_N+_press.png", "buttom_N+_normal.png"}, 0, 0},
    {"fileManagerList", VXImage::Rule::Flag, {"btn_list_highlighted.png", "btn_list.png"}, 0, 0},
    {"fileManagerSnapshot", VXImage::Rule::Flag, {"btn_snapshot_highlighted.png", "btn_snapshot.png"}, 0, 0},
    {"barButtonSelectAll", VXImage::Rule::Flag, {"select_all_selected.png", "select_all.png"}, 0, 0},
    {"barButtonDelete", VXImage::Rule::Flag, {"delete_selected.png", "delete.png"}, 0, 0},
    {"barButtonFinish", VXImage::Rule::Flag, {"button_finish_highlighted.png", "button_finish_0.png"}, 0, 0},
    {"barButtonFullScreen", VXImage::Rule::Flag, {"bar_fullscreen_highlighted.png", "bar_fullscreen.png"}, 0, 0},
    {"barButtonNormalScreen", VXImage::Rule::Flag, {"bar_normalscreen_highlighted.png", "bar_normalscreen.png"}, 0, 0},
    {"buttonOpenURL", VXImage::Rule::Flag, {"open_url_highlighted.png", "open_url_button.png"}, 0, 0},
    {"buttonBg", VXImage::Rule::Flag, {"button_finish_highlighted.png", "button_finish_0.png"}, 0, 0},
    {"buttonSingleOperationVolume", VXImage::Rule::Flag, {"btn_single_volume_mute.png", "btn_single_volume.png"}, 0, 0},
    {"singleOperationVolumeArrow", VXImage::Rule::Flag, {"btn_volume_arrow_h.png", "btn_volume_arrow.png"}, 0, 0},
    {"singleOperationPlayProgressThumb", VXImage::Rule::Flag, {"play_progress_thumb_h.png", "play_progress_thumb.png"}, 0, 0},
    {"buttonSingleOperationCloud", VXImage::Rule::Flag, {"btn_single_cloud_highlighted.png", "btn_single_cloud.png"}, 0, 0},
    {"singleHandPlayBackButton", VXImage::Rule::Flag, {"singlehand_back_highlighted.png", "singlehand_back.png"}, 0, 0},
    {"singleHandPlayModeButton", VXImage::Rule::Flag, {"singlehand_mode_highlighted.png", "singlehand_mode.png"}, 0, 0},
    {"singleHandButtonBackGroundImage", VXImage::Rule::Flag, {"singlehand_button_bg_highlighted.png", "singlehand_button_bg.png"}, 0, 0},
    {"singleHandPlayNPlusButton", VXImage::Rule::Flag, {"singlehand_nplus_highlighted.png", "singlehand_nplus.png"}, 0, 0},
    {"webButtonBookmark", VXImage::Rule::Idiom, {"webBookmark.png", "web_bookmarks_ip.png"}, 0, 0},
    {"webButtonAddBookmark", VXImage::Rule::IdiomFlag, {"webAddBookmark_highlighted.png", "webAddBookmark.png", "webAddBookmark_ip.png"}, 0, 0},
    {"webButtonAction", VXImage::Rule::Idiom, {"webActionTablet.png", "more_actioniPhone.png"}, 0, 0},
    {"webButtonLogin", VXImage::Rule::IdiomLogin, {"member_ipad_vip_login.png", "member_ipad_login.png", "member_ipad_unlogin.png", "member_iphone_vip_login.png", "member_iphone_login.png", "member_iphone_unlogin.png"}, 0, 0},
    {"webButtonForward", VXImage::Rule::Idiom, {"webForwardTablet.png", "web_button_forward_iphone.png"}, 0, 0},
    {"webButtonBack", VXImage::Rule::Idiom, {"webBackTablet.png", "web_button_back_iphone.png"}, 0, 0},
    {"webButtonHome", VXImage::Rule::Idiom, {"webHomeTablet.png", "webHomeiphone.png"}, 0, 0},
    {"aboutLogo", VXImage::Rule::Idiom, {"aboutLogo_iPad.png", "aboutLogo_iPhone.png"}, 0, 0},
    {"iphoneMoreImage", VXImage::Rule::Idiom, {"browserBottomShowButton.png", "iphoneMore.png"}, 0, 0},
    {"fileManagerSort", VXImage::Rule::TwoFlags, {"btn_sort_ascend_highlighted.png", "btn_sort_ascend.png", "btn_sort_descend_highlighted.png", "btn_sort_descend.png"}, 0, 0},
    {"fileManagerSortWithTime", VXImage::Rule::TwoFlags, {"sort_time_asc_pressed.png", "sort_time_asc_normal.png", "sort_time_desc_pressed.png", "sort_time_desc_normal.png"}, 0, 0},
    {"screenLock", VXImage::Rule::TwoFlags, {"play_Lock_highlighted.png", "play_Lock.png", "play_Unlock_highlighted.png", "play_Unlock.png"}, 0, 0},
    {"soundMute", VXImage::Rule::TwoFlags, {"mute_highlighted.png", "mute.png", "nonemute_highlighted.png", "nonemute.png"}, 0, 0},
    {"playControlScaleMode", VXImage::Rule::ScaleMode, {"VXCM_Normal.png", "VXCM_FullScreen.png", "VXCM_Origin.png", "VXCM_Fill.png", "VXCM_Normal_h.png", "VXCM_FullScreen_h.png", "VXCM_Origin_h.png", "VXCM_Fill_h.png"}, 0, 0},
    {"singhandplayControlScaleMode", VXImage::Rule::ScaleMode, {"singlehand_btn_nornal.png", "singlehand_btn_fullscreen.png", "singlehand_btn_origin.png", "singlehand_btn_fill.png", "singlehand_btn_nornal_h.png", "singlehand_btn_fullscreen_h.png", "singlehand_btn_origin_h.png", "singlehand_btn_fill_h.png"}, 0, 0},
    {"iphoneMoreBackgroundWithOrientation", VXImage::Rule::InterfaceOrientation, {"more_background_p.png", "more_background_l.png"}, 0, 0},
    {"browserMoreViewBackground", VXImage::Rule::Portrait, {"iphonePortrait.png", "iphoneNotPortrait.png"}, 0, 0},
    {"cloudUploading", VXImage::Rule::Numbered, {"cloud-uploading-ipad(%d).png"}, 0, 0},
    {"cloudUploadingList", VXImage::Rule::NumberedList, {"cloud-uploading-ipad(%d).png"}, 0, 0},
    {"playControlBackground", VXImage::Rule::Stretchable, {"playControlBackground.png"}, 5, 0},
    {"playerVolumeSliderMinTrack", VXImage::Rule::Stretchable, {"SliderMinTrack.png"}, 4, 0},
    {"playerVolumeSliderMaxTrack", VXImage::Rule::Stretchable, {"SliderMaxTrack.png"}, 4, 0},
    {"playerVolumeSliderThumb", VXImage::Rule::One, {"slider_Volume_Thumbnail.png"}, 0, 0},
    {"playerLogo", VXImage::Rule::One, {"player_logo.png"}, 0, 0},
    {"rightBarButtonNormalState", VXImage::Rule::Stretchable, {"topmenu_background.png"}, 3, 3},
    {"rightBarButtonHighLightState", VXImage::Rule::Stretchable, {"topmenu_background_highlighted.png"}, 3, 3},
    {"commonFile", VXImage::Rule::Thumbnail, {"file_common.png"}, 0, 0},
    {"music", VXImage::Rule::Thumbnail, {"music.png"}, 0, 0},
    {"movie", VXImage::Rule::Thumbnail, {"film.png"}, 0, 0},
    {"seed", VXImage::Rule::Thumbnail, {"file_seed.png"}, 0, 0},
    {"gridMusic", VXImage::Rule::Thumbnail, {"gridMusic.png"}, 0, 0},
    {"gridMovie", VXImage::Rule::Thumbnail, {"gridFilm.png"}, 0, 0},
    {"gridSeed", VXImage::Rule::Thumbnail, {"gridfile_seed.png"}, 0, 0},};
// clang-format on

const VXImage::NamedImage* findRow(const std::string& method) {
    // Built once, on the first call, and C++ makes that initialization thread-safe, so later
    // lookups need no lock. The table must already be constructed at that point, since the index
    // is never rebuilt.
    static const std::map<std::string, const VXImage::NamedImage*> index = [] {
        std::map<std::string, const VXImage::NamedImage*> rows;
        // The map stores pointers into kNamedImages, which stay valid because the vector is const
        // and never reallocates. If two rows shared a method name, emplace would keep the earlier
        // one and ignore the later.
        for (const VXImage::NamedImage& row : kNamedImages) rows.emplace(row.method, &row);
        return rows;
    }();
    auto it = index.find(method);
    // Null tells the caller that the name has no row. fileForNamedImage turns that into an empty
    // string and namedImage into a null image.
    return it == index.end() ? nullptr : it->second;
}

// The seven thumbnail slots, filled on first use (emptied only by a singleton reset in tests).
struct ThumbnailSlots {
    // Guards the images map, including the load and scaling that fill a slot, so two threads
    // asking for the same thumbnail do the work once.
    std::mutex mutex;
    // Keyed by the row's method name, not by its file name. An entry may hold null, which
    // namedImage treats as not filled yet.
    std::map<std::string, ImagePtr> images;
};

// Loads from the one shared folder for table images. Neither the module name nor the iPad or
// iPhone folder plays a part here; rows that differ by device do so through their file names.
ImagePtr packagedImage(const std::string& file) {
    return platform::Image::imageNamed(join(VXImage::kNamedImageFolder, file));
}

}  // namespace

// Supplies the default object for button rows when namedImage is given no module. Being a
// function-local static, it is created on first use and the returned reference stays good for the
// rest of the run.
const VXImage& VXImage::classObject() {
    static const VXImage object;
    return object;
}

// Builds the root folder for the bundle loaders below: with a resource path of "/App" and a module
// name of "M" the result is "/App/M.bundle/Images". It has no trailing slash, so callers add their
// part through join. The path is worked out afresh on each call.
std::string VXImage::imagePath() const {
    return join(platform::Bundle::mainBundle()->resourcePath(),
                platform::stringWithFormat("%@.bundle/Images", moduleName()));
}

// For pictures that are the same on both device types: the path goes through "Common" and skips
// idiomFolder.
ImagePtr VXImage::commonImageWithName(const std::string& name) const {
    return platform::Image::imageWithContentsOfFile(join(imagePath(), "Common/" + name));
}

// Picks the device's own folder, so the same name must exist under both "iPad" and "iPhone" if
// both devices are to show it. For "x.png" on an iPad the path ends in "Images/iPad/x.png". There
// is no fallback to the other folder or to "Common".
ImagePtr VXImage::imageWithName(const std::string& name) const {
    return platform::Image::imageWithContentsOfFile(
        join(imagePath(), platform::stringWithFormat("%@/%@", idiomFolder(), name)));
}

// Same scheme as imageWithName with an extra "Button" level. namedImage relies on it for
// ModuleButtonFlag rows, so the files named in those rows belong in this folder of the module's
// bundle and not in the shared folder that packagedImage reads.
ImagePtr VXImage::imageButtonWithName(const std::string& name) const {
    return platform::Image::imageWithContentsOfFile(
        join(imagePath(), platform::stringWithFormat("%@/Button/%@", idiomFolder(), name)));
}

// Hands out the table itself by reference, not a copy, in the order in which the rows are written.
const std::vector<VXImage::NamedImage>& VXImage::namedImages() { return kNamedImages; }

// Chooses a file name without loading anything or checking that the file exists. What first and
// second mean depends on the row's rule; rules that don't need them ignore them. An empty result
// means an unknown method or a scale mode out of range.
std::string VXImage::fileForNamedImage(const std::string& method, long first, long second) {
    const NamedImage* row = findRow(method);
    if (!row) return {};
    // The position of a file in this list carries its meaning, and the indexes below are not
    // checked against its size. A row must therefore hold as many files as its rule can reach: two
    // for Flag, three for IdiomFlag, four for TwoFlags, six for IdiomLogin and eight for
    // ScaleMode.
    const std::vector<std::string>& files = row->files;
    const bool pad = VXIsPad();
    switch (row->rule) {
        case Rule::One:
        case Rule::Stretchable:
        case Rule::Thumbnail:
            // These three rules share a single file and differ only in what namedImage does with
            // it after loading: nothing more, adding stretch caps, or scaling and keeping it.
            return files[0];
        case Rule::Flag:
        case Rule::ModuleButtonFlag:
            // The file for a set flag comes first in the row and the one for a clear flag second.
            // tabbarSetup with 1 gives "tabbar_setup_highlight.png" and with 0 gives
            // "tabbar_setup.png". Swapping the two names in a row inverts the picture.
            return first ? files[0] : files[1];
        case Rule::Idiom:
            // iPad file first, iPhone file second. The arguments are not looked at.
            return pad ? files[0] : files[1];
        case Rule::IdiomFlag:
            // Only the iPad has two states here. On an iPhone the third file is used whatever the
            // flag says.
            return pad ? (first ? files[0] : files[1]) : files[2];
        case Rule::IdiomLogin: {
            // The six files form two groups of three, iPad at 0 to 2 and iPhone at 3 to 5. Within
            // a group the order is VIP login, plain login, not logged in.
            const std::size_t base = pad ? 0 : 3;
            // When first is zero, second no longer matters, so (0, 1) and (0, 0) both give the
            // "unlogin" file.
            if (!first) return files[base + 2];
            // On an iPhone with first 1 and second 0, the index is 3 + 1 = 4,
            // "member_iphone_login.png"; with second 1 it is 3, "member_iphone_vip_login.png".
            return files[base + (second ? 0 : 1)];
        }
        case Rule::TwoFlags:
            // First selects the pair and second the file inside it, with the highlighted or
            // pressed file leading each pair. For fileManagerSort, (0, 1) gives 2 + 0 = 2,
            // "btn_sort_descend_highlighted.png", and (1, 0) gives 0 + 1 = 1,
            // "btn_sort_ascend.png".
            return files[(first ? 0 : 2) + (second ? 0 : 1)];
        case Rule::ScaleMode:
            // Four modes, 0 to 3, are known. This check must stay ahead of the index below: a
            // negative mode would become a huge size_t after the cast, and mode 4 would land among
            // the highlighted files.
            if (first < 0 || first > 3) return {};
            // Normal files fill places 0 to 3 and highlighted ones 4 to 7, in the same mode order.
            // Mode 2 with second set gives 2 + 4 = 6, "VXCM_Origin_h.png" for
            // playControlScaleMode.
            return files[static_cast<std::size_t>(first) + (second ? 4 : 0)];
        case Rule::InterfaceOrientation:
            // Values 1 and 2 take the "_p" file. Every other value, 0 and negatives included,
            // takes the "_l" file, so no orientation is rejected.
            return first == 1 || first == 2 ? files[0] : files[1];
        case Rule::Portrait:
            // Uses the orientation at the moment of the call instead of an argument, so the same
            // call can give another file after a rotation.
            return VXIsPortrait() ? files[0] : files[1];
        case Rule::Numbered:
        case Rule::NumberedList:
            // The row's file name serves as the format string and must hold exactly one %d; any
            // other percent sign added to it would be read as formatting. With first equal to 3
            // the result is "cloud-uploading-ipad(3).png".
            return platform::stringWithFormat(files[0].c_str(),
                                              static_cast<int>(static_cast<unsigned>(first)));
    }
    // Each case above returns, so control gets here only for a rule without a case. The empty
    // string then makes namedImage return null. A newly added rule needs a case in this switch
    // before its rows can yield an image.
    return {};
}

// The single entry point behind the accessors, usable with any method name in the table. It
// returns null for an unknown name or when no file could be chosen. The module pointer matters
// only to ModuleButtonFlag rows and is not kept after the call.
ImagePtr VXImage::namedImage(const std::string& method, long first, long second, const VXImage* module) {
    // The row is looked up here as well as in fileForNamedImage, because this function needs its
    // rule, caps and method name and the other returns only a file name.
    const NamedImage* row = findRow(method);
    if (!row) return nullptr;
    const std::string file = fileForNamedImage(method, first, second);
    // Catches a scale mode outside 0 to 3. Without this stop, the empty name would be joined to
    // the folder and the loader would be asked for the folder itself.
    if (file.empty()) return nullptr;
    switch (row->rule) {
        case Rule::ModuleButtonFlag:
            // These files live in a module's bundle, unlike those of the other rules. On an iPad,
            // "done_h.png" resolves to "iPad/Button/done_h.png" below that module's imagePath.
            // Both sides of the choice are references, so no VXImage is copied.
            return (module ? *module : classObject()).imageButtonWithName(file);
        case Rule::Stretchable: {
            ImagePtr image = packagedImage(file);
            // The caps come from the row: 5 and 0 for the player slider tracks, 3 and 3 for the
            // right bar button backgrounds. A failed load has to be caught first, since there
            // would be no image to call stretchableImage on.
            return image ? image->stretchableImage(row->leftCapWidth, row->topCapHeight) : nullptr;
        }
        case Rule::Thumbnail: {
            // Holding this shared pointer keeps the mutex alive until the function ends, even if
            // the singleton is reset meanwhile. It is declared before the lock so that it is
            // destroyed after it; reversing the two lines could unlock a mutex that is already
            // gone.
            std::shared_ptr<ThumbnailSlots> slots = platform::Singletons::get<ThumbnailSlots>();
            std::lock_guard<std::mutex> lock(slots->mutex);
            // The subscript adds a null entry the first time a name is seen. The reference stays
            // valid while it is filled, because std::map does not move its elements.
            ImagePtr& slot = slots->images[row->method];
            // Testing the pointer rather than the presence of the key means that a thumbnail that
            // came out null is tried again on the next call instead of being remembered as a
            // failure.
            if (!slot) {
                ImagePtr image = packagedImage(file);
                // Only the scaled result, made for a size of 160 by 120, is stored. The full-size
                // image is held just by the local pointer, which goes at the end of this block.
                slot = UIImageAdditions::scaleWithSize(image.get(), {160, 120}, true);
            }
            // The returned pointer is copied before the lock is released, so no other thread can
            // be changing the slot while it is read.
            return slot;
        }
        default:
            // Rules without a special way of loading end here, numbered files and scale modes
            // included, since fileForNamedImage has already settled which file to use.
            return packagedImage(file);
    }
}

// From here on, each accessor hands over its own name as a string, which must match the first
// column of a table row letter for letter. A mismatch still compiles and shows up only as a null
// image at run time, so rename the accessor's string and the row together.
ImagePtr VXImage::sliderBall() { return namedImage("sliderBall"); }
ImagePtr VXImage::playerSliderBall() { return namedImage("playerSliderBall"); }
// The row names this file without an extension and nothing in this code adds one; the name goes to
// imageNamed as written.
ImagePtr VXImage::sliderBallDisabled() { return namedImage("sliderBallDisabled"); }
ImagePtr VXImage::sliderBallHighlighted() { return namedImage("sliderBallHighlighted"); }
ImagePtr VXImage::sliderMinTrack() { return namedImage("sliderMinTrack"); }
ImagePtr VXImage::sliderMaxTrack() { return namedImage("sliderMaxTrack"); }
// The two player slider tracks use Rule::Stretchable, so they come back with a left cap of 5
// applied, whereas sliderMinTrack and sliderMaxTrack return their files as loaded.
ImagePtr VXImage::playSliderMinTrack() { return namedImage("playSliderMinTrack"); }
ImagePtr VXImage::playSliderMaxTrack() { return namedImage("playSliderMaxTrack"); }
ImagePtr VXImage::buttonClearText() { return namedImage("buttonClearText"); }
ImagePtr VXImage::tabbarHistory() { return namedImage("tabbarHistory"); }
ImagePtr VXImage::buttonPlay() { return namedImage("buttonPlay"); }
// The row uses Rule::One, so both values of the flag load "pop-down.png".
ImagePtr VXImage::webButtonShowMore(bool flag) { return namedImage("webButtonShowMore", flag); }
ImagePtr VXImage::webButtonRefresh() { return namedImage("webButtonRefresh"); }
ImagePtr VXImage::webButtonRefreshBig() { return namedImage("webButtonRefreshBig"); }
ImagePtr VXImage::webButtonCurveMenuItemBg() { return namedImage("webButtonCurveMenuItemBg"); }
ImagePtr VXImage::webButtonCurveMenuMore() { return namedImage("webButtonCurveMenuMore"); }
ImagePtr VXImage::webButtonTextFieldRefresh() { return namedImage("webButtonTextFieldRefresh"); }
ImagePtr VXImage::webButtonTextFieldStop() { return namedImage("webButtonTextFieldStop"); }
ImagePtr VXImage::webButtonStop() { return namedImage("webButtonStop"); }
ImagePtr VXImage::webButtonReload() { return namedImage("webButtonReload"); }
ImagePtr VXImage::webButtonOut() { return namedImage("webButtonOut"); }
ImagePtr VXImage::webButtonIn() { return namedImage("webButtonIn"); }
ImagePtr VXImage::webInternetIsUnavailable() { return namedImage("webInternetIsUnavailable"); }
// The spelling of the string is the lookup key and has to stay the same as in the table, however
// odd it looks. The same goes for "buttonListPorgressStop" and "alertviewButtonNormalIamge" below.
ImagePtr VXImage::backgroundAddresTextField() { return namedImage("backgroundAddresTextField"); }
ImagePtr VXImage::fileManagerDelete() { return namedImage("fileManagerDelete"); }
ImagePtr VXImage::fileManagerMove() { return namedImage("fileManagerMove"); }
ImagePtr VXImage::showTypeLeft() { return namedImage("showTypeLeft"); }
ImagePtr VXImage::showTypeRight() { return namedImage("showTypeRight"); }
ImagePtr VXImage::showTypeCurrent() { return namedImage("showTypeCurrent"); }
ImagePtr VXImage::HD() { return namedImage("HD"); }
ImagePtr VXImage::buttonListDownloadFast() { return namedImage("buttonListDownloadFast"); }
ImagePtr VXImage::buttonListProgressFast() { return namedImage("buttonListProgressFast"); }
ImagePtr VXImage::buttonListDownloadSlow() { return namedImage("buttonListDownloadSlow"); }
ImagePtr VXImage::buttonListProgressSlow() { return namedImage("buttonListProgressSlow"); }
ImagePtr VXImage::buttonListDownloadPause() { return namedImage("buttonListDownloadPause"); }
ImagePtr VXImage::navigationBarBackground2() { return namedImage("navigationBarBackground2"); }
ImagePtr VXImage::navigationBarBackgroundBlack() { return namedImage("navigationBarBackgroundBlack"); }
ImagePtr VXImage::navigationBarBackground() { return namedImage("navigationBarBackground"); }
ImagePtr VXImage::vipSelectCloudstorage() { return namedImage("vipSelectCloudstorage"); }
ImagePtr VXImage::vipSelectMemberinfo() { return namedImage("vipSelectMemberinfo"); }
ImagePtr VXImage::vipSelectLogout() { return namedImage("vipSelectLogout"); }
ImagePtr VXImage::buttonListDownloadStop() { return namedImage("buttonListDownloadStop"); }
ImagePtr VXImage::buttonListPorgressStop() { return namedImage("buttonListPorgressStop"); }
ImagePtr VXImage::snapProgressOut() { return namedImage("snapProgressOut"); }
ImagePtr VXImage::snapProgressStopOut() { return namedImage("snapProgressStopOut"); }
ImagePtr VXImage::buttonSnapDownloadFast() { return namedImage("buttonSnapDownloadFast"); }
ImagePtr VXImage::buttonSnapProgressFast() { return namedImage("buttonSnapProgressFast"); }
ImagePtr VXImage::buttonSnapDownloadSlow() { return namedImage("buttonSnapDownloadSlow"); }
ImagePtr VXImage::buttonSnapProgressSlow() { return namedImage("buttonSnapProgressSlow"); }
ImagePtr VXImage::buttonSnapDownloadPause() { return namedImage("buttonSnapDownloadPause"); }
ImagePtr VXImage::buttonListPorgressPause() { return namedImage("buttonListPorgressPause"); }
ImagePtr VXImage::buttonSnapDownloadStop() { return namedImage("buttonSnapDownloadStop"); }
ImagePtr VXImage::buttonSnapProgressStop() { return namedImage("buttonSnapProgressStop"); }
ImagePtr VXImage::buttonClear() { return namedImage("buttonClear"); }
ImagePtr VXImage::alertviewButtonNormalIamge() { return namedImage("alertviewButtonNormalIamge"); }
ImagePtr VXImage::alertviewButtonHighlightImage() { return namedImage("alertviewButtonHighlightImage"); }
ImagePtr VXImage::alertviewComma() { return namedImage("alertviewComma"); }
ImagePtr VXImage::alertviewBg() { return namedImage("alertviewBg"); }
ImagePtr VXImage::alertviewCheckboxNormal() { return namedImage("alertviewCheckboxNormal"); }
ImagePtr VXImage::alertviewUncheck() { return namedImage("alertviewUncheck"); }
ImagePtr VXImage::alertviewCheckboxHighlightImage() { return namedImage("alertviewCheckboxHighlightImage"); }
ImagePtr VXImage::alertviewTopBg() { return namedImage("alertviewTopBg"); }
ImagePtr VXImage::internetUnAvailableImage() { return namedImage("internetUnAvailableImage"); }
ImagePtr VXImage::openURLImage() { return namedImage("openURLImage"); }
ImagePtr VXImage::browserDownloadButtonImage() { return namedImage("browserDownloadButtonImage"); }
ImagePtr VXImage::browserQuitImage() { return namedImage("browserQuitImage"); }
ImagePtr VXImage::browserSetupImage() { return namedImage("browserSetupImage"); }
ImagePtr VXImage::browserSetBgImage() { return namedImage("browserSetBgImage"); }
// Loads the same file that iphoneMoreImage uses on an iPad, so replacing that picture changes
// both.
ImagePtr VXImage::browserBottomShowButtonImage() { return namedImage("browserBottomShowButtonImage"); }
ImagePtr VXImage::iphoneWebStarImage() { return namedImage("iphoneWebStarImage"); }
ImagePtr VXImage::iphoneBookmarkImage() { return namedImage("iphoneBookmarkImage"); }
ImagePtr VXImage::iphoneAddBookmarkImage() { return namedImage("iphoneAddBookmarkImage"); }
ImagePtr VXImage::iphoneRefresh() { return namedImage("iphoneRefresh"); }
ImagePtr VXImage::iphoneDownloadImage() { return namedImage("iphoneDownloadImage"); }
ImagePtr VXImage::iphoneLockPortrait() { return namedImage("iphoneLockPortrait"); }
ImagePtr VXImage::iphoneSetupImage() { return namedImage("iphoneSetupImage"); }
ImagePtr VXImage::iphonePortraitBg() { return namedImage("iphonePortraitBg"); }
ImagePtr VXImage::iphoneNotPortraitBg() { return namedImage("iphoneNotPortraitBg"); }
ImagePtr VXImage::iphoneLoginImage() { return namedImage("iphoneLoginImage"); }
// The cloud pictures from here to cloudProgressRight are single files with no device or state
// variants. Their file names mix hyphens and underscores, so take them from the table and don't
// derive them from the method name.
ImagePtr VXImage::cloudDiskFull() { return namedImage("cloudDiskFull"); }
ImagePtr VXImage::cloudSpaceNotEnough() { return namedImage("cloudSpaceNotEnough"); }
ImagePtr VXImage::cloudStoreButton() { return namedImage("cloudStoreButton"); }
ImagePtr VXImage::cloudStoreButtonClick() { return namedImage("cloudStoreButtonClick"); }
ImagePtr VXImage::cloudStoreFalse() { return namedImage("cloudStoreFalse"); }
ImagePtr VXImage::cloudStoreOk() { return namedImage("cloudStoreOk"); }
ImagePtr VXImage::cloudTypeFile() { return namedImage("cloudTypeFile"); }
ImagePtr VXImage::cloudTypeImage() { return namedImage("cloudTypeImage"); }
ImagePtr VXImage::cloudTypeMusic() { return namedImage("cloudTypeMusic"); }
ImagePtr VXImage::cloudTypeUnknown() { return namedImage("cloudTypeUnknown"); }
ImagePtr VXImage::cloudTypeVideo() { return namedImage("cloudTypeVideo"); }
ImagePtr VXImage::cloudAlterBackground() { return namedImage("cloudAlterBackground"); }
ImagePtr VXImage::cloudWarnBackground() { return namedImage("cloudWarnBackground"); }
ImagePtr VXImage::cloudProgressBackgroundLeft() { return namedImage("cloudProgressBackgroundLeft"); }
ImagePtr VXImage::cloudProgressBackgroundMiddle() { return namedImage("cloudProgressBackgroundMiddle"); }
ImagePtr VXImage::cloudProgressBackgroundRight() { return namedImage("cloudProgressBackgroundRight"); }
ImagePtr VXImage::cloudProgressLeft() { return namedImage("cloudProgressLeft"); }
ImagePtr VXImage::cloudProgressMiddle() { return namedImage("cloudProgressMiddle"); }
ImagePtr VXImage::cloudProgressRight() { return namedImage("cloudProgressRight"); }
ImagePtr VXImage::buttonSingleOperationPlay() { return namedImage("buttonSingleOperationPlay"); }
ImagePtr VXImage::buttonSingleOperationPause() { return namedImage("buttonSingleOperationPause"); }
ImagePtr VXImage::buttonSingleOperationForward() { return namedImage("buttonSingleOperationForward"); }
ImagePtr VXImage::buttonSingleOperationBackward() { return namedImage("buttonSingleOperationBackward"); }
// Also a Rule::One row: "btn_volume_arrow.png" is loaded for true and false alike.
// singleOperationVolumeArrow is the accessor whose flag switches to the "_h" file.
ImagePtr VXImage::buttonSingleOperationVolumeArrow(bool flag) {
    return namedImage("buttonSingleOperationVolumeArrow", flag);
}
ImagePtr VXImage::singleOperationVolumeSliderBackground() {
    return namedImage("singleOperationVolumeSliderBackground");
}
ImagePtr VXImage::singleOperationVolumeSliderMax() { return namedImage("singleOperationVolumeSliderMax"); }
ImagePtr VXImage::singleOperationPlayProgressTrack() {
    return namedImage("singleOperationPlayProgressTrack");
}
// Passes the module's address so that the file comes from that module's bundle. Since it is taken
// from a reference it is never null, and the classObject fallback in namedImage isn't used on this
// path. The module need only live as long as the call.
ImagePtr VXImage::buttonBackground(bool flag, const VXImage& module) {
    return namedImage("buttonBackground", flag, 0, &module);
}
// Works like buttonBackground with the "back" pair of files. The 0 merely fills the place of
// second, which this rule does not read, so that the module can be passed after it.
ImagePtr VXImage::buttonBackBackground(bool flag, const VXImage& module) {
    return namedImage("buttonBackBackground", flag, 0, &module);
}
// The bool becomes 0 or 1 as the first argument, and true selects the first file of the row. This
// holds for the one-flag accessors down to singleHandPlayNPlusButton; in most of their rows the
// first file is the highlighted one.
ImagePtr VXImage::tabbarFileManager(bool flag) { return namedImage("tabbarFileManager", flag); }
ImagePtr VXImage::tabbarDownload(bool flag) { return namedImage("tabbarDownload", flag); }
ImagePtr VXImage::tabbarSetup(bool flag) { return namedImage("tabbarSetup", flag); }
ImagePtr VXImage::tabbarInternetExploxer(bool flag) { return namedImage("tabbarInternetExploxer", flag); }
// Here the flag is not a highlight state: true gives "btnFold.png" and false "btnUnfold.png".
ImagePtr VXImage::webButtonFold(bool flag) { return namedImage("webButtonFold", flag); }
ImagePtr VXImage::webButtonBackgroundImage(bool flag) { return namedImage("webButtonBackgroundImage", flag); }
ImagePtr VXImage::webBookmarkDefaultIcon(bool flag) { return namedImage("webBookmarkDefaultIcon", flag); }
ImagePtr VXImage::playControlCloudAcceleration(bool flag) {
    return namedImage("playControlCloudAcceleration", flag);
}
ImagePtr VXImage::playControlBackforward(bool flag) { return namedImage("playControlBackforward", flag); }
ImagePtr VXImage::playControlForward(bool flag) { return namedImage("playControlForward", flag); }
ImagePtr VXImage::playControlPlay(bool flag) { return namedImage("playControlPlay", flag); }
ImagePtr VXImage::playControlPause(bool flag) { return namedImage("playControlPause", flag); }
ImagePtr VXImage::playControlNext(bool flag) { return namedImage("playControlNext", flag); }
ImagePtr VXImage::playControlPrevious(bool flag) { return namedImage("playControlPrevious", flag); }
ImagePtr VXImage::playControlSmartPlayer(bool flag) { return namedImage("playControlSmartPlayer", flag); }
ImagePtr VXImage::fileManagerList(bool flag) { return namedImage("fileManagerList", flag); }
ImagePtr VXImage::fileManagerSnapshot(bool flag) { return namedImage("fileManagerSnapshot", flag); }
ImagePtr VXImage::barButtonSelectAll(bool flag) { return namedImage("barButtonSelectAll", flag); }
ImagePtr VXImage::barButtonDelete(bool flag) { return namedImage("barButtonDelete", flag); }
ImagePtr VXImage::barButtonFinish(bool flag) { return namedImage("barButtonFinish", flag); }
ImagePtr VXImage::barButtonFullScreen(bool flag) { return namedImage("barButtonFullScreen", flag); }
ImagePtr VXImage::barButtonNormalScreen(bool flag) { return namedImage("barButtonNormalScreen", flag); }
ImagePtr VXImage::buttonOpenURL(bool flag) { return namedImage("buttonOpenURL", flag); }
// Its row lists the same two files as barButtonFinish, but the rows are separate. Editing one
// leaves the other as it was, while replacing a picture file affects both.
ImagePtr VXImage::buttonBg(bool flag) { return namedImage("buttonBg", flag); }
// True means the mute picture, "btn_single_volume_mute.png", and not a highlighted version of the
// volume button.
ImagePtr VXImage::buttonSingleOperationVolume(bool flag) {
    return namedImage("buttonSingleOperationVolume", flag);
}
ImagePtr VXImage::singleOperationVolumeArrow(bool flag) {
    return namedImage("singleOperationVolumeArrow", flag);
}
ImagePtr VXImage::singleOperationPlayProgressThumb(bool flag) {
    return namedImage("singleOperationPlayProgressThumb", flag);
}
ImagePtr VXImage::buttonSingleOperationCloud(bool flag) {
    return namedImage("buttonSingleOperationCloud", flag);
}
ImagePtr VXImage::singleHandPlayBackButton(bool flag) { return namedImage("singleHandPlayBackButton", flag); }
ImagePtr VXImage::singleHandPlayModeButton(bool flag) { return namedImage("singleHandPlayModeButton", flag); }
ImagePtr VXImage::singleHandButtonBackGroundImage(bool flag) {
    return namedImage("singleHandButtonBackGroundImage", flag);
}
ImagePtr VXImage::singleHandPlayNPlusButton(bool flag) {
    return namedImage("singleHandPlayNPlusButton", flag);
}
// The device alone decides: "webBookmark.png" on an iPad, "web_bookmarks_ip.png" otherwise. The
// flag is passed on, but Rule::Idiom does not read it; the same holds for webButtonAction,
// webButtonForward, webButtonBack and webButtonHome.
ImagePtr VXImage::webButtonBookmark(bool flag) { return namedImage("webButtonBookmark", flag); }
// On an iPad the flag chooses between the highlighted and the normal file; on an iPhone both
// values give "webAddBookmark_ip.png".
ImagePtr VXImage::webButtonAddBookmark(bool flag) { return namedImage("webButtonAddBookmark", flag); }
ImagePtr VXImage::webButtonAction(bool flag) { return namedImage("webButtonAction", flag); }
// First stands for being logged in and second for VIP, judging by the files they select. Second
// counts only when first is true, so (false, true) shows the logged-out picture.
ImagePtr VXImage::webButtonLogin(bool first, bool second) {
    return namedImage("webButtonLogin", first, second);
}
ImagePtr VXImage::webButtonForward(bool flag) { return namedImage("webButtonForward", flag); }
ImagePtr VXImage::webButtonBack(bool flag) { return namedImage("webButtonBack", flag); }
ImagePtr VXImage::webButtonHome(bool flag) { return namedImage("webButtonHome", flag); }
ImagePtr VXImage::aboutLogo() { return namedImage("aboutLogo"); }
ImagePtr VXImage::iphoneMoreImage() { return namedImage("iphoneMoreImage"); }
// First picks ascending over descending and second the highlighted file, so (true, true) gives
// "btn_sort_ascend_highlighted.png".
ImagePtr VXImage::fileManagerSort(bool first, bool second) {
    return namedImage("fileManagerSort", first, second);
}
ImagePtr VXImage::fileManagerSortWithTime(bool first, bool second) {
    return namedImage("fileManagerSortWithTime", first, second);
}
// First selects the lock pair over the unlock pair: (true, false) gives "play_Lock.png" and
// (false, false) "play_Unlock.png".
ImagePtr VXImage::screenLock(bool first, bool second) { return namedImage("screenLock", first, second); }
// Follows the same order as screenLock, so (false, false) takes index 2 + 1 = 3, "nonemute.png".
ImagePtr VXImage::soundMute(bool first, bool second) { return namedImage("soundMute", first, second); }
// Accepts modes 0 to 3 and returns null for others. The int widens to long with its sign kept, so
// a mode of -1 reaches the range check as -1 and is turned away there.
ImagePtr VXImage::playControlScaleMode(int mode, bool highlighted) {
    return namedImage("playControlScaleMode", mode, highlighted);
}
// Has the same mode numbering as playControlScaleMode, with its own set of files: mode 3 without
// highlight gives "singlehand_btn_fill.png". A new mode would need files in both rows as well as a
// new range and offset in fileForNamedImage.
ImagePtr VXImage::singhandplayControlScaleMode(int mode, bool highlighted) {
    return namedImage("singhandplayControlScaleMode", mode, highlighted);
}
// The caller states the orientation, unlike browserMoreViewBackground, which asks the device. An
// orientation of 3 gives "more_background_l.png".
ImagePtr VXImage::iphoneMoreBackgroundWithOrientation(int orientation) {
    return namedImage("iphoneMoreBackgroundWithOrientation", orientation);
}
ImagePtr VXImage::browserMoreViewBackground() { return namedImage("browserMoreViewBackground"); }
// The number goes straight into the file name without a range check; whether a picture exists for
// it is found out only when it is loaded.
ImagePtr VXImage::cloudUploading(unsigned number) {
    return namedImage("cloudUploading", static_cast<long>(number));
}
// Returns the pictures numbered 1 to 4 in rising order. It goes through cloudUploading for each
// one and so uses that row of the table, not the row called "cloudUploadingList".
std::vector<ImagePtr> VXImage::cloudUploadingList() {
    std::vector<ImagePtr> images;
    images.reserve(4);
    // Counting starts at 1 because the number becomes part of the file name. Results are added
    // without a null test, so the list has four entries even if a picture fails to load, and users
    // of it should allow for null.
    for (unsigned n = 1; n <= 4; ++n) images.push_back(cloudUploading(n));
    return images;
}
// Comes back stretchable with a left cap of 5 and a top cap of 0, both taken from the row.
ImagePtr VXImage::playControlBackground() { return namedImage("playControlBackground"); }
ImagePtr VXImage::rightBarButtonNormalState() { return namedImage("rightBarButtonNormalState"); }
ImagePtr VXImage::rightBarButtonHighLightState() { return namedImage("rightBarButtonHighLightState"); }
// This and the six accessors after it go through the thumbnail slots. Their first call loads and
// scales while holding the lock; later calls return the kept image and wait only if another thread
// is in the same section.
ImagePtr VXImage::commonFile() { return namedImage("commonFile"); }
ImagePtr VXImage::music() { return namedImage("music"); }
ImagePtr VXImage::movie() { return namedImage("movie"); }
ImagePtr VXImage::seed() { return namedImage("seed"); }
// The grid thumbnails have their own rows and slots, so gridMusic and music are loaded and kept
// separately, though both are scaled to the same size.
ImagePtr VXImage::gridMusic() { return namedImage("gridMusic"); }
ImagePtr VXImage::gridMovie() { return namedImage("gridMovie"); }
ImagePtr VXImage::gridSeed() { return namedImage("gridSeed"); }

}  // namespace vexo

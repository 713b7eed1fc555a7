/*
 * Maps each use of a picture in the remote to a file name and loads that file from the bundle.
 * Most methods pass a pad name and a phone name to pick, which answers with one of them or with an
 * empty name, and load turns the empty name into a null image. Callers must therefore expect null
 * when the device kind is unknown or, for most pictures, when the orientation is outside 1 to 4.
 * The names are repeated in allFileNames, from which the artwork is drawn, so both places have to
 * change together.
 */
#include "vexo/multiscreen/VXNScreenImage.h"

#include <filesystem>

#include "platform/ui/Image.h"
#include "vexo/uikit/UIImageAdditions.h"

namespace vexo {

namespace {

using Kind = VXResouce::DeviceKind;

// The file of a picture for the current device kind; "" when none. `orientationTest` asks for a status
// bar orientation of 1 to 4.
std::string pick(const std::string& pad, const std::string& phone, bool orientationTest = true) {
    const auto kind = VXResouce::deviceKind();
    // Without a known device kind there is no picture, whatever the orientation test says.
    if (!kind) return {};
    // The orientation does not choose between the two names here; it only decides whether there is
    // a name at all.
    if (orientationTest) {
        const int o = VXResouce::statusBarOrientation();
        if (o < 1 || o > 4) return {};
    }
    return *kind == Kind::Pad ? pad : phone;
}

VXNScreenImage::ImagePtr load(const std::string& file) {
    // An empty name means that pick found nothing; joined to the bundle path it would name the
    // folder instead of a file.
    if (file.empty()) return nullptr;
    return VXNScreenImage::nscreenImageWithName(file);
}

}  // namespace

VXNScreenImage::ImagePtr VXNScreenImage::nscreenImageWithName(const std::string& name) {
    // The name is joined as it stands, so its case, blanks and extension must match the file
    // exactly.
    return platform::Image::imageWithContentsOfFile(
        (std::filesystem::path(nscreenImageBundlePath()) / name).string());
}

VXNScreenImage::ImagePtr VXNScreenImage::searchGuideImage() {
    // The orientation chooses between the phone files, while a pad gets the same file in all four.
    // A value such as 0 counts as not landscape here, but pick then refuses it and the result is
    // null.
    const int o = statusBarOrientation();
    const bool landscape = o == 3 || o == 4;
    return load(pick("pad_h.png", landscape ? "phone_h.png" : "phone_s.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::ViewBgImage() {
    // One file serves both kinds; going through pick still applies the tests of kind and
    // orientation.
    return load(pick("Background.png", "Background.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::ctrlTopBgImage() { return load(pick("pad_top.png", "top.png")); }
VXNScreenImage::ImagePtr VXNScreenImage::ctrlMiddleBgImage() {
    return load(pick("pad_background1.png", "background1.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::ctrlButtomBgImage() {
    return load(pick("pad_background2.png", "background2.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::volumebgImage(bool pressed) {
    // The pressed state picks the pair of names first, and the device kind then picks one of the
    // two.
    ImagePtr image = load(pressed ? pick("pad_background_press.png", "voice_background+2_h.png")
                                  : pick("pad_background_normal.png", "voice_background+2_normal.png"));
    // The size is read from the image below, so a missing picture has to leave here.
    if (!image) return nullptr;
    const platform::Size size = image->size();
    // One unit goes from each side: an image 154 wide is cut from 1 to 153 and becomes 152 wide,
    // with its height unchanged.
    return UIImageAdditions::cropWithFrame(image.get(), platform::Rect(1, 0, size.width - 2, size.height));
}
VXNScreenImage::ImagePtr VXNScreenImage::volumemutebgImage(bool pressed) {
    // These names lack the "+2" of the volume background, and the picture is returned uncropped.
    return load(pressed ? pick("pad_voice_background_press.png", "voice_background_h.png")
                        : pick("pad_voice_background_normal.png", "voice_background_normal.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::volumeUpImage(bool enabled) {
    // A false argument picks the greyed picture and not null, so null still means that no picture
    // could be had.
    return load(enabled ? pick("pad_voice_plus_normal.png", "voice_plus_normal.png")
                        : pick("pad_voice_plus_disabled.png", "voice_plus_disabled.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::volumedownImage(bool enabled) {
    return load(enabled ? pick("pad_voice_minus_normal.png", "voice_minus_normal.png")
                        : pick("pad_voice_minus_disabled.png", "voice_minus_disabled.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::volumeMuteImage(bool enabled) {
    return load(enabled ? pick("pad_Mute_normal.png", "Mute_normal.png")
                        : pick("pad_Mute_disabled.png", "Mute_disabled.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::volumeRecoverImage(bool enabled) {
    // Despite the similar names, these are signs and not backgrounds: the artwork draws a
    // loudspeaker for them, without the bar of the mute picture.
    return load(enabled ? pick("pad_voice_normal.png", "voice_normal.png")
                        : pick("pad_voice_disabled.png", "voice_disabled.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::volumeLineImage() {
    // The blank is part of the file name.
    return load(pick("pad_voice button_lines.png", "voice button_lines.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::pauseImage(bool highlighted) {
    return load(highlighted ? pick("pad_Pause_h.png", "Pause_h.png")
                            : pick("pad_Pause_normal.png", "Pause_normal.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::stopImage(bool highlighted) {
    // The blanks around the underscore belong to the names; the artwork's colour test looks for "_
    // h" because of them.
    return load(highlighted ? pick("pad_Stop _ h.png", "Stop _ h.png")
                            : pick("pad_Stop _ normal.png", "Stop _ normal.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::quitImage(bool highlighted) {
    return load(highlighted ? pick("pad_Positioning _ h.png", "Positioning _ h.png")
                            : pick("pad_Positioning _ normal.png", "Positioning _ normal.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::playImage(bool highlighted) {
    // The pad and phone names differ in more than the prefix, in the capital and the blanks, so
    // one cannot be derived from the other.
    return load(highlighted ? pick("pad_play_h.png", "Play _ h.png")
                            : pick("pad_play_normal.png", "Play _ normal.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::sliderPullImage(bool enabled) {
    // The state alone chooses the file; the same name is then given for both kinds, so that pick
    // only applies its tests.
    const std::string file = enabled ? "pull_normal.png" : "pull_disabled.png";
    return load(pick(file, file));
}
VXNScreenImage::ImagePtr VXNScreenImage::pauseImageDisable() {
    // The disabled pictures of the four playback buttons have no pad version, so a pad gets the
    // file without the prefix.
    return load(pick("Pause_disabled.png", "Pause_disabled.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::stopImageDisable() {
    return load(pick("Stop _ disabled.png", "Stop _ disabled.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::quitImageDisable() {
    return load(pick("Positioning _ disabled.png", "Positioning _ disabled.png"));
}
VXNScreenImage::ImagePtr VXNScreenImage::playImageDisable() {
    return load(pick("Play _ disabled.png", "Play _ disabled.png"));
}
// This and the next three methods pass by pick, so they load their file for an unknown device kind
// and for any orientation.
VXNScreenImage::ImagePtr VXNScreenImage::checkImage() { return load("check.png"); }
VXNScreenImage::ImagePtr VXNScreenImage::arrowImage() { return load("arrow.png"); }
// The file with the pad prefix is used on phones as well.
VXNScreenImage::ImagePtr VXNScreenImage::progressMinImage() { return load("pad_progress_middle.png"); }
VXNScreenImage::ImagePtr VXNScreenImage::progressMaxImage() {
    return load("pad_progress_background_middle.png");
}
VXNScreenImage::ImagePtr VXNScreenImage::hideControlviewImage() {
    // Passing false drops the orientation test: at orientation 0 this still gives a picture, where
    // pauseImage gives null. The device kind is still needed.
    return load(pick("Pad_HideControl.png", "HideControl.png", false));
}
VXNScreenImage::ImagePtr VXNScreenImage::showControlviewImage() {
    return load(pick("Pad_ControlMini.png", "ControlMini.png", false));
}

// The list is kept by hand and holds the names for both device kinds, whichever the program runs
// on. A name used above but left out here would get no drawn file, and its method would then find
// nothing to load. The spelling matters down to the capital in "Pad_", as the same strings serve
// as paths for writing and for reading.
std::vector<std::string> VXNScreenImage::allFileNames() {
    return {"pad_h.png",
            "phone_h.png",
            "phone_s.png",
            "Background.png",
            "pad_top.png",
            "top.png",
            "pad_background1.png",
            "background1.png",
            "pad_background2.png",
            "background2.png",
            "pad_background_press.png",
            "pad_background_normal.png",
            "voice_background+2_h.png",
            "voice_background+2_normal.png",
            "pad_voice_background_press.png",
            "pad_voice_background_normal.png",
            "voice_background_h.png",
            "voice_background_normal.png",
            "pad_voice_plus_normal.png",
            "pad_voice_plus_disabled.png",
            "voice_plus_normal.png",
            "voice_plus_disabled.png",
            "pad_voice_minus_normal.png",
            "pad_voice_minus_disabled.png",
            "voice_minus_normal.png",
            "voice_minus_disabled.png",
            "pad_Mute_normal.png",
            "pad_Mute_disabled.png",
            "Mute_normal.png",
            "Mute_disabled.png",
            "pad_voice_normal.png",
            "pad_voice_disabled.png",
            "voice_normal.png",
            "voice_disabled.png",
            "pad_voice button_lines.png",
            "voice button_lines.png",
            "pad_Pause_h.png",
            "pad_Pause_normal.png",
            "Pause_h.png",
            "Pause_normal.png",
            "pad_Stop _ h.png",
            "pad_Stop _ normal.png",
            "Stop _ h.png",
            "Stop _ normal.png",
            "pad_Positioning _ h.png",
            "pad_Positioning _ normal.png",
            "Positioning _ h.png",
            "Positioning _ normal.png",
            "pad_play_h.png",
            "pad_play_normal.png",
            "Play _ h.png",
            "Play _ normal.png",
            "pull_normal.png",
            "pull_disabled.png",
            "Pause_disabled.png",
            "Stop _ disabled.png",
            "Positioning _ disabled.png",
            "Play _ disabled.png",
            "check.png",
            "arrow.png",
            "pad_progress_middle.png",
            "pad_progress_background_middle.png",
            "Pad_HideControl.png",
            "HideControl.png",
            "Pad_ControlMini.png",
            "ControlMini.png"};
}

}  // namespace vexo

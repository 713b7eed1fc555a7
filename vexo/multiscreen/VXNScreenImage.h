#pragma once
// The television remote's pictures, one method per use, read from "nscreen.bundle/nscreens" of the
// application's resources without caching. Pictures marked by orientation need a status bar orientation
// of 1 to 4; an unserved device kind gives none.
#include <memory>
#include <string>
#include <vector>

#include "vexo/multiscreen/VXResouce.h"

namespace platform {
class Image;
}

namespace vexo {

class VXNScreenImage : public VXResouce {
public:
    using ImagePtr = std::shared_ptr<platform::Image>;

    static std::string modelName() { return "nscreen"; }
    static std::string bundlePath() { return VXResouce::bundlePath(modelName()); }
    static std::string nscreenImageBundlePath() { return bundlePath() + "/nscreens"; }
    static ImagePtr nscreenImageWithName(const std::string& name);

    static ImagePtr searchGuideImage();
    static ImagePtr ViewBgImage();
    static ImagePtr ctrlTopBgImage();
    static ImagePtr ctrlMiddleBgImage();
    static ImagePtr ctrlButtomBgImage();
    // Cropped by one unit on the left and on the right.
    static ImagePtr volumebgImage(bool pressed);
    static ImagePtr volumemutebgImage(bool pressed);
    static ImagePtr volumeUpImage(bool enabled);
    static ImagePtr volumedownImage(bool enabled);
    static ImagePtr volumeMuteImage(bool enabled);
    static ImagePtr volumeRecoverImage(bool enabled);
    static ImagePtr volumeLineImage();
    static ImagePtr pauseImage(bool highlighted);
    static ImagePtr stopImage(bool highlighted);
    static ImagePtr quitImage(bool highlighted);
    static ImagePtr playImage(bool highlighted);
    static ImagePtr sliderPullImage(bool enabled);
    static ImagePtr pauseImageDisable();
    static ImagePtr stopImageDisable();
    static ImagePtr quitImageDisable();
    static ImagePtr playImageDisable();
    static ImagePtr checkImage();
    static ImagePtr arrowImage();
    static ImagePtr progressMinImage();
    static ImagePtr progressMaxImage();
    static ImagePtr hideControlviewImage();
    static ImagePtr showControlviewImage();

    // Every file any method can name (for drawing the artwork and checking the package).
    static std::vector<std::string> allFileNames();
};

}  // namespace vexo

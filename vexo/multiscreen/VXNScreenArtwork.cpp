/*
 * Draws placeholder pictures for the remote and writes them as PNG files. Everything about a
 * picture is derived from its file name: drawImages walks the list of names, and draw asks sizeFor
 * for the size and colourFor for the fill, then lets drawSign put a dark sign on top. The three
 * work by searching for parts of the name, case-sensitively and with the first match winning, so
 * the order of their tests matters. A new file name should be checked against all three.
 */
#include "vexo/multiscreen/VXNScreenArtwork.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "vexo/multiscreen/VXNScreenImage.h"

namespace vexo::VXNScreenArtwork {

namespace {

using platform::Color;
using platform::Rect;
using platform::Size;

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Whole names are tested first, then parts from the special to the general.
// "voice_background_h.png" stops at the voice test with 98 by 44, while "voice_background+2_h.png"
// has a plus instead of the underscore there and goes on to the general background size, 154 by
// 70.
Size sizeFor(const std::string& f) {
    // Both spellings of the prefix occur in the list of names. A file without it gets the phone
    // size even when both device kinds share it, such as "check.png" with 28 by 28.
    const bool pad = f.rfind("pad_", 0) == 0 || f.rfind("Pad_", 0) == 0;
    if (f == "pad_h.png") return {768, 576};
    if (f == "phone_h.png") return {480, 320};
    if (f == "phone_s.png") return {320, 480};
    if (f == "pad_top.png" || f == "top.png") return pad ? Size{468, 75} : Size{313, 52};
    if (has(f, "background1")) return pad ? Size{501, 338} : Size{329, 140};
    if (has(f, "background2")) return pad ? Size{501, 140} : Size{329, 85};
    if (has(f, "voice_background_") || has(f, "pad_voice_background"))
        return pad ? Size{151, 67} : Size{98, 44};
    if (has(f, "background")) return pad ? Size{235, 115} : Size{154, 70};
    if (has(f, "Pause") || has(f, "play") || has(f, "Play")) return pad ? Size{132, 132} : Size{86, 85};
    if (has(f, "Stop") || has(f, "Positioning")) return pad ? Size{105, 105} : Size{69, 69};
    if (has(f, "HideControl")) return pad ? Size{35, 35} : Size{25, 25};
    if (has(f, "ControlMini")) return pad ? Size{65, 65} : Size{50, 50};
    if (has(f, "progress")) return {20, 9};
    if (has(f, "lines")) return {2, 60};
    return pad ? Size{40, 40} : Size{28, 28};
}

Color colourFor(const std::string& f) {
    if (has(f, "disabled")) return {0.45, 0.45, 0.45, 1};
    // Highlighted files end in "_h" or, for some buttons, "_ h" (with blanks).
    if (has(f, "_h") || has(f, "_ h") || has(f, "press")) return {0.15, 0.45, 0.8, 1};
    // The highlight test comes earlier, so "voice_background_h.png" is blue and
    // "voice_background_normal.png" gets this dark fill.
    if (has(f, "background") || f == "pad_top.png" || f == "top.png" || has(f, "Background"))
        return {0.16, 0.17, 0.2, 1};
    return {0.85, 0.87, 0.9, 1};
}

// A simple sign for the control the picture stands for.
void drawSign(platform::GraphicsContext& c, const std::string& f, Size s) {
    // The sign is built around the centre with r as a quarter of the shorter side: a picture of
    // 132 by 132 gives r = 33 and a sign 66 high.
    const double cx = s.width / 2, cy = s.height / 2, r = std::min(s.width, s.height) / 4;
    c.setFillColor(Color(0.1, 0.1, 0.12, 1));
    if (has(f, "Pause")) {
        c.fillRect(Rect(cx - r * 0.8, cy - r, r * 0.5, 2 * r));
        c.fillRect(Rect(cx + r * 0.3, cy - r, r * 0.5, 2 * r));
    } else if (has(f, "lay")) {
        // Leaving out the first letter in the test matches both "play" and "Play"; the path is a
        // triangle pointing right.
        c.beginPath();
        c.moveTo(cx - r * 0.7, cy - r);
        c.addLineTo(cx + r, cy);
        c.addLineTo(cx - r * 0.7, cy + r);
        c.closePath();
        c.fillPath();
    } else if (has(f, "Stop")) {
        c.fillRect(Rect(cx - r * 0.8, cy - r * 0.8, r * 1.6, r * 1.6));
    } else if (has(f, "plus") || has(f, "minus")) {
        // The level bar serves both signs, and the plus adds an upright one across it.
        c.fillRect(Rect(cx - r, cy - r * 0.15, 2 * r, r * 0.3));
        if (has(f, "plus")) c.fillRect(Rect(cx - r * 0.15, cy - r, r * 0.3, 2 * r));
    } else if (has(f, "Mute") || has(f, "voice_normal") || has(f, "voice_disabled")) {
        // A small box and a widening shape form a loudspeaker; the mute picture gets a short bar
        // beside it.
        c.fillRect(Rect(cx - r, cy - r * 0.4, r * 0.6, r * 0.8));
        c.beginPath();
        c.moveTo(cx - r * 0.4, cy - r * 0.4);
        c.addLineTo(cx + r * 0.3, cy - r);
        c.addLineTo(cx + r * 0.3, cy + r);
        c.addLineTo(cx - r * 0.4, cy + r * 0.4);
        c.closePath();
        c.fillPath();
        if (has(f, "Mute")) c.fillRect(Rect(cx + r * 0.5, cy - r * 0.1, r * 0.5, r * 0.2));
    } else if (has(f, "Positioning") || has(f, "HideControl") || has(f, "ControlMini") || has(f, "check") ||
               has(f, "arrow") || has(f, "pull")) {
        c.beginPath();
        // The corner radius is half the side of the square, which makes it a circle.
        c.addRoundedRect(Rect(cx - r, cy - r, 2 * r, 2 * r), r);
        c.fillPath();
    }
}

std::shared_ptr<platform::Image> draw(const std::string& file) {
    const Size size = sizeFor(file);
    auto context = platform::GraphicsContext::bitmap(size, 1.0);
    // Leaving before the push keeps push and pop paired; drawImages treats the null as a failure.
    if (!context) return nullptr;
    platform::GraphicsContext::push(context.get());
    context->setFillColor(colourFor(file));
    context->beginPath();
    context->addRoundedRect(Rect(0, 0, size.width, size.height), std::min(size.width, size.height) / 8);
    context->fillPath();
    drawSign(*context, file, size);
    platform::GraphicsContext::pop();
    return context->makeImage();
}

}  // namespace

bool drawImages(const std::string& resourceFolder, std::string* error) {
    const std::filesystem::path folder =
        std::filesystem::path(resourceFolder) / "nscreen.bundle" / "nscreens";
    std::error_code ec;
    // With an error code the call does not throw, and a folder that already exists is no error. A
    // folder that could not be made shows up below as the first file that cannot be written.
    std::filesystem::create_directories(folder, ec);
    for (const std::string& file : VXNScreenImage::allFileNames()) {
        auto image = draw(file);
        const std::string path = (folder / file).string();
        if (!image || !platform::FileManager::writeToFile(image->pngData(), path, true)) {
            // The first failure ends the run; files written before it stay on disk.
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace vexo::VXNScreenArtwork

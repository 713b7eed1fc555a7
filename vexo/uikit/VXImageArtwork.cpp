#include "vexo/uikit/VXImageArtwork.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/StringDrawing.h"
#include "vexo/uikit/VXImage.h"

namespace vexo::VXImageArtwork {
namespace {

using platform::Color;
using platform::Rect;
using platform::Size;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string withExtension(const std::string& file) {
    return file.find('.') == std::string::npos ? file + ".png" : file;
}

// Sizes where the use asks for one: bars, toggles, thumbnail sources, tracks and caps.
Size sizeFor(const std::string& file) {
    if (file == "NaviBar_Background.png" || file == "bottom_bar_item_background.png") return {64, 44};
    if (file == "web_button_out.png" || file == "web_button_in.png") return {40, 40};
    static const std::set<std::string> thumbnails = {"file_common.png",  "music.png",     "film.png",
                                                     "file_seed.png",    "gridMusic.png", "gridFilm.png",
                                                     "gridfile_seed.png"};
    if (thumbnails.count(file)) return {120, 60};
    // The download list's state buttons fill the height of their accessory (53 points on the tablet), so
    // the progress strip under the percentage stays inside it; the strips themselves are thin bars.
    if (contains(file, "speed_") && contains(file, "_progress_list")) return {20, 5};
    if (contains(file, "speed_") && contains(file, "_list.png")) return {131, 51};
    if (contains(file, "track") || contains(file, "progress_bg") || contains(file, "cloud_progress"))
        return {20, 9};
    if (contains(file, "topmenu_background")) return {20, 30};
    if (contains(file, "background") || contains(file, "_bg") || contains(file, "Bg")) return {64, 64};
    if (contains(file, "aboutLogo")) return {120, 120};
    return {44, 44};
}

bool isBackground(const std::string& file) {
    return contains(file, "background") || file == "NaviBar_Background.png" || contains(file, "_bg") ||
           contains(file, "Bg") ||
           contains(file, "track");
}

// Pictures that lie under a title (the bar buttons, the open-address button, the alert buttons) or are
// stretched under other views: letters of their own would show through what lies on them.
bool carriesNoLetters(const std::string& file) {
    static const std::set<std::string> titled = {
        "button_finish_0.png", "button_finish_highlighted.png", "done.png",           "done_h.png",
        "back.png",            "back_h.png",                    "open_url_button.png", "open_url_highlighted.png",
        "3g_button_normal.png", "3g_button_down.png"};
    return isBackground(file) || titled.count(file) > 0;
}

Color colourFor(const std::string& file) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : file) hash = (hash ^ c) * 16777619u;
    const double r = 0.25 + 0.5 * ((hash >> 0) & 0xFF) / 255.0;
    const double g = 0.25 + 0.5 * ((hash >> 8) & 0xFF) / 255.0;
    const double b = 0.25 + 0.5 * ((hash >> 16) & 0xFF) / 255.0;
    return {r, g, b, 1};
}

// The first letters of the words of the file's base name ("btn_single_play.png" → "BSP").
std::string initials(const std::string& file) {
    std::string base = file.substr(0, file.find('.'));
    std::string letters;
    bool start = true;
    for (char c : base) {
        const bool separator = c == '_' || c == '-' || c == '(' || c == ')';
        if (!separator && (start || (c >= 'A' && c <= 'Z'))) {
            letters += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        start = separator;
    }
    return letters.substr(0, 3);
}

std::shared_ptr<platform::Image> drawArtwork(const std::string& file) {
    const Size size = sizeFor(file);
    auto context = platform::GraphicsContext::bitmap(size, 1.0);
    if (!context) return nullptr;
    platform::GraphicsContext::push(context.get());
    const Color colour = colourFor(file);
    const bool highlighted = contains(file, "_h.") || contains(file, "highlight") ||
                             contains(file, "press") || contains(file, "selected") || contains(file, "_down.") ||
                             contains(file, "-click.");
    context->setFillColor(
        highlighted ? Color(colour.red() * 0.6, colour.green() * 0.6, colour.blue() * 0.6, 1) : colour);
    if (isBackground(file)) {
        // Backgrounds cover their whole rectangle (they are stretched or tiled), shaded top to bottom.
        const Color dark(colour.red() * 0.7, colour.green() * 0.7, colour.blue() * 0.7, 1);
        context->drawLinearGradient({colour, dark}, {0, 1}, {0, 0}, {0, size.height}, true, true);
    } else {
        context->beginPath();
        context->addRoundedRect(Rect(0, 0, size.width, size.height), std::min(size.width, size.height) / 6);
        context->fillPath();
    }
    if (size.height >= 20 && !carriesNoLetters(file)) {
        context->setFillColor(Color::whiteColor());
        const platform::Font font = platform::Font::boldSystemFontOfSize(std::min(14.0, size.height / 3));
        const std::string text = initials(file);
        const Size measured = platform::sizeWithFont(text, font);
        platform::drawInRect(context.get(), text,
                             Rect(0, (size.height - measured.height) / 2, size.width, measured.height), font,
                             platform::LineBreakMode::Clip, platform::TextAlignment::Center);
    }
    platform::GraphicsContext::pop();
    return context->makeImage();
}

}  // namespace

std::vector<std::string> packagedImagePaths() {
    std::set<std::string> paths;
    for (const VXImage::NamedImage& row : VXImage::namedImages()) {
        for (const std::string& file : row.files) {
            if (row.rule == VXImage::Rule::ModuleButtonFlag) {
                for (const char* idiom : {"iPad", "iPhone"})
                    paths.insert(
                        platform::stringWithFormat("Common.bundle/Images/%s/Button/%@", idiom, file));
            } else if (row.rule == VXImage::Rule::Numbered || row.rule == VXImage::Rule::NumberedList) {
                for (int n = 1; n <= 4; ++n)
                    paths.insert(std::string(VXImage::kNamedImageFolder) + "/" +
                                 platform::stringWithFormat(file.c_str(), n));
            } else {
                paths.insert(std::string(VXImage::kNamedImageFolder) + "/" + withExtension(file));
            }
        }
    }
    return {paths.begin(), paths.end()};
}

bool drawPackagedImages(const std::string& resourceFolder, std::string* error) {
    for (const std::string& relative : packagedImagePaths()) {
        const std::filesystem::path path = std::filesystem::path(resourceFolder) / relative;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::shared_ptr<platform::Image> image = drawArtwork(path.filename().string());
        if (!image || !platform::FileManager::writeToFile(image->pngData(), path.string(), true)) {
            if (error) *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace vexo::VXImageArtwork

// Draws the pictures of the UI kit, the popover kit, the grid menu and the toasts into the application
// package (resources/). The PNGs are committed; run `kesu-draw-kit-images <resources folder>` to redraw
// them. Sizes leave room for the stretch caps the kits use: a cap of c needs at least 2c + 1 points.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

using namespace platform;

namespace {

std::filesystem::path root;
int failures = 0;

void draw(const std::string& name, Size size, const std::function<void(GraphicsContext&)>& paint) {
    auto ctx = GraphicsContext::bitmap(size, 1.0);
    paint(*ctx);
    auto path = root / name;
    std::filesystem::create_directories(path.parent_path());
    if (!FileManager::writeToFile(ctx->makeImage()->pngData(), path.string(), true)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        ++failures;
    }
}

Color hex(const char* text) { return *Color::fromHex(text); }

// Fills the picture's whole size with a rounded face and strokes its one-point border.
void paintFace(GraphicsContext& c, Size size, const char* fill, const char* border, double radius) {
    c.setFillColor(hex(fill));
    c.setStrokeColor(hex(border));
    c.setLineWidth(1);
    c.beginPath();
    c.addRoundedRect(Rect(0.5, 0.5, size.width - 1, size.height - 1), radius);
    c.drawPath(PathDrawingMode::FillStroke);
}

// Makes the closed outline through `points` the context's path.
void tracePolygon(GraphicsContext& c, std::initializer_list<Point> points) {
    c.beginPath();
    bool first = true;
    for (Point p : points) {
        if (first)
            c.moveTo(p.x, p.y);
        else
            c.addLineTo(p.x, p.y);
        first = false;
    }
    c.closePath();
}

// A rounded face with a one-point border.
void face(const std::string& name, Size size, const char* fill, const char* border, double radius = 5) {
    draw(name, size, [&](GraphicsContext& c) { paintFace(c, size, fill, border, radius); });
}

void polygon(const std::string& name, Size size, const char* fill, std::initializer_list<Point> points) {
    draw(name, size, [&](GraphicsContext& c) {
        c.setFillColor(hex(fill));
        tracePolygon(c, points);
        c.fillPath();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    root = argv[1];
    const std::string kit = "resLMUIKIT.bundle/Images/";
    const std::string pop = "Popover_resource.bundle/";
    const std::string reader = "ReaderLibraryResources.bundle/Images/";

    face(kit + "button_white_normal.png", {20, 44}, "#FAFAFA", "#B8B8B8");
    face(kit + "button_white_highlight.png", {20, 44}, "#DDDDDD", "#A0A0A0");
    face(kit + "button_blue_normal.png", {20, 44}, "#3C8CE6", "#2C6CB6");
    face(kit + "button_blue_highlight.png", {20, 44}, "#2C6CB6", "#1C4C86");
    face(kit + "but_n.png", {20, 37}, "#F4F3EE", "#B9B6AA");
    face(kit + "but_p.png", {20, 37}, "#DEDCD2", "#A19E92");
    face(kit + "but_d.png", {20, 37}, "#F4F3EE", "#DAD8D0");
    face(kit + "button_lightBlue_normal.png", {20, 37}, "#6AB7F6", "#4A97D6");
    face(kit + "button_lightBlue_highlight.png", {20, 37}, "#4A97D6", "#2A77B6");
    face(kit + "button_lightBlue_disable.png", {20, 37}, "#C7DDEE", "#A7BDCE");
    // The back button: a face with a point on its left; its left 20 points are the cap.
    for (auto [file, fill] :
         {std::pair{"button_back.png", "#F4F3EE"}, {"button_back_pressed.png", "#DEDCD2"}})
        draw(kit + file, {44, 37}, [&, fill = fill](GraphicsContext& c) {
            c.setFillColor(hex(fill));
            c.setStrokeColor(hex("#A19E92"));
            tracePolygon(c, {{0.5, 18.5}, {12.5, 0.5}, {43.5, 0.5}, {43.5, 36.5}, {12.5, 36.5}});
            c.drawPath(PathDrawingMode::FillStroke);
        });
    // The text box frame, idle and editing (caps 15 and 24).
    face(kit + "inputbox_normal.png", {40, 50}, "#FFFFFF", "#B8B8B8", 4);
    face(kit + "inputbox_highlight.png", {40, 50}, "#FFFFFF", "#3C8CE6", 4);
    // The popup panel's frame (caps 71).
    face(kit + "popupview_bg.png", {150, 150}, "#F7F7F7", "#8A8A8A", 10);

    // The popover bubble (caps up to 67): a dark rim around a light inside, and its four arrows.
    draw(pop + "popover_bg.png", {140, 140}, [&](GraphicsContext& c) {
        c.setFillColor(hex("#2B2B2B"));
        c.beginPath();
        c.addRoundedRect(Rect(1, 1, 138, 138), 12);
        c.fillPath();
        c.setFillColor(hex("#FFFFFF"));
        c.beginPath();
        c.addRoundedRect(Rect(7, 7, 126, 126), 6);
        c.fillPath();
    });
    polygon(pop + "popover_bg_arrow.png", {30, 14}, "#2B2B2B", {{0, 14}, {15, 0}, {30, 14}});
    polygon(pop + "popover_bg_arrow_down.png", {30, 14}, "#2B2B2B", {{0, 0}, {15, 14}, {30, 0}});
    polygon(pop + "popover_bg_arrow_left.png", {14, 30}, "#2B2B2B", {{14, 0}, {0, 15}, {14, 30}});
    polygon(pop + "popover_bg_arrow_right.png", {14, 30}, "#2B2B2B", {{0, 0}, {14, 15}, {0, 30}});

    // The grid menu's separators, stretched to their lines.
    draw("more_dashline.png", {2, 1}, [](GraphicsContext& c) {
        c.setFillColor(hex("#CCCCCC"));
        c.fillRect(Rect(0, 0, 2, 1));
    });
    draw("more_dashedline_s.png", {1, 2}, [](GraphicsContext& c) {
        c.setFillColor(hex("#CCCCCC"));
        c.fillRect(Rect(0, 0, 1, 2));
    });
    // The arrow under the selected segment.
    polygon("LeftPanelResources.bundle/Images/arrows_down.png", {16, 8}, "#7C8B9D",
            {{0, 0}, {8, 8}, {16, 0}});

    // Toast pictures (a tick and a cross) and the reader's loading panel.
    draw(reader + "right.png", {32, 32}, [](GraphicsContext& c) {
        c.setStrokeColor(Color::whiteColor());
        c.setLineWidth(4);
        c.strokeLineSegments({{5, 17}, {13, 25}, {13, 25}, {27, 8}});
    });
    draw(reader + "wrong.png", {32, 32}, [](GraphicsContext& c) {
        c.setStrokeColor(Color::whiteColor());
        c.setLineWidth(4);
        c.strokeLineSegments({{7, 7}, {25, 25}, {25, 7}, {7, 25}});
    });
    // The reader's loading picture: a page of an article (headline, picture, lines of text) above the
    // loading text, which the indicator puts 330 points down its 389-point height.
    draw(reader + "rss_loading_bg.png", {240, 200}, [](GraphicsContext& c) {
        paintFace(c, {240, 200}, "#F7F8FA", "#C9CED6", 8);
        c.setFillColor(hex("#9AA4B2"));
        c.fillRect(Rect(20, 20, 150, 12));
        c.setFillColor(hex("#DCE6F2"));
        c.fillRect(Rect(20, 46, 90, 66));
        c.setFillColor(hex("#B4C4D8"));
        tracePolygon(c, {{20, 112}, {50, 78}, {70, 96}, {84, 84}, {110, 112}});
        c.fillPath();
        c.fillEllipseInRect(Rect(88, 54, 12, 12));
        c.setFillColor(hex("#CDD3DB"));
        for (double y : {48.0, 62.0, 76.0, 90.0, 104.0}) c.fillRect(Rect(124, y, 96, 6));
        for (double y : {128.0, 142.0, 156.0}) c.fillRect(Rect(20, y, 200, 6));
        c.fillRect(Rect(20, 170, 120, 6));
    });
    return failures == 0 ? 0 : 1;
}

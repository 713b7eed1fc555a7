// Draws the reader's pictures into the application package (resources/ReaderLibraryResources.bundle). The
// PNGs are committed; run `kesu-draw-reader-images <resources folder>` to redraw them. The shadow strip is
// 345 points wide so that its 172-point left cap leaves one column to stretch; the line pictures are as long
// as a page side and 15 points thick, the thickness of a separator line's view.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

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
    auto path = root / "ReaderLibraryResources.bundle/Images" / name;
    std::filesystem::create_directories(path.parent_path());
    if (!FileManager::writeToFile(ctx->makeImage()->pngData(), path.string(), true)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    root = argv[1];

    // The placeholder of a picture still loading: a grey landscape glyph (hills under a sun) in a frame.
    draw("image_default.png", {96, 72}, [](GraphicsContext& c) {
        c.setStrokeColor(Color(0.62, 0.62, 0.62));
        c.setLineWidth(3);
        c.strokeRect({4.5, 4.5, 87, 63});
        c.setFillColor(Color(0.66, 0.66, 0.66));
        c.fillEllipseInRect({62, 14, 14, 14});
        c.beginPath();
        c.moveTo(10, 62);
        c.addLineTo(36, 30);
        c.addLineTo(52, 48);
        c.addLineTo(62, 38);
        c.addLineTo(86, 62);
        c.closePath();
        c.fillPath();
    });

    // The shadow under a framed picture: dark at the top, fading downwards and towards both ends.
    draw("img_shadow.png", {345, 10}, [](GraphicsContext& c) {
        for (int y = 0; y < 10; ++y) {
            const double rowAlpha = 0.35 * (1.0 - y / 10.0);
            for (int x = 0; x < 345; ++x) {
                const double edge = std::min(x, 344 - x);
                const double endFade = edge >= 24 ? 1.0 : edge / 24.0;
                c.setFillColor(Color(0, 0, 0, rowAlpha * endFade));
                c.fillRect({static_cast<double>(x), static_cast<double>(y), 1, 1});
            }
        }
    });
    // The separator lines of a thumbnail page, shown centred (not stretched) in a line view 15 points thick
    // and as long as a page side: 1 solid, 2 and 3 dotted, 4 double, 5 heavy.
    for (int type = 1; type <= 5; ++type) {
        for (bool horizontal : {true, false}) {
            const double length = 1024;
            const double thickness = 15;
            const Size size = horizontal ? Size{length, thickness} : Size{thickness, length};
            const std::string name =
                "Lines/line_" + std::to_string(type) + (horizontal ? "_h.png" : "_v.png");
            draw(name, size, [&](GraphicsContext& c) {
                auto bar = [&](double offset, double width) {
                    const double at = std::floor(thickness / 2) + offset;
                    if (horizontal)
                        c.fillRect({0, at, length, width});
                    else
                        c.fillRect({at, 0, width, length});
                };
                c.setFillColor(Color(0.6, 0.6, 0.6));
                if (type == 1) bar(0, 1);
                if (type == 2 || type == 3) {
                    for (double along = 0; along < length; along += 4) {
                        const double at = std::floor(thickness / 2);
                        if (horizontal)
                            c.fillRect({along, at, 2, 1});
                        else
                            c.fillRect({at, along, 1, 2});
                    }
                }
                if (type == 4) {
                    bar(-2, 1);
                    bar(2, 1);
                }
                if (type == 5) {
                    c.setFillColor(Color(0.35, 0.35, 0.35));
                    bar(-1, 3);
                }
            });
        }
    }
    // The page control: the drag arrow over the marker, the marker, and the page list's dark background
    // (61 points square so that its 30-point caps leave one row and column to stretch).
    draw("Toolbar/jiantou.png", {20, 12}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.85, 0.85, 0.85));
        c.beginPath();
        c.moveTo(2, 1);
        c.addLineTo(18, 1);
        c.addLineTo(10, 11);
        c.closePath();
        c.fillPath();
    });
    draw("Toolbar/PageControlSd.png", {9, 9}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.2, 0.45, 0.85));
        c.fillEllipseInRect({0.5, 0.5, 8, 8});
    });
    draw("Toolbar/slide_tipbg.png", {61, 61}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.1, 0.1, 0.1, 0.9));
        c.beginPath();
        c.addRoundedRect({0, 0, 61, 61}, 6);
        c.fillPath();
    });
    // The in-reader web page's back and forward buttons: an arrow on a clear ground, dark, darker when
    // pressed and light grey when disabled.
    for (const char* direction : {"backward", "forward"}) {
        const bool back = std::string(direction) == "backward";
        const std::pair<const char*, Color> states[] = {{"normal", Color(0.25, 0.25, 0.25)},
                                                        {"pressed", Color(0.05, 0.05, 0.05)},
                                                        {"disable", Color(0.75, 0.75, 0.75)}};
        for (const auto& [state, color] : states) {
            draw(std::string("button_web_") + direction + "_" + state + ".png", {48, 30},
                 [&, color = color](GraphicsContext& c) {
                     c.setFillColor(color);
                     c.beginPath();
                     if (back) {
                         c.moveTo(16, 15);
                         c.addLineTo(30, 5);
                         c.addLineTo(30, 25);
                     } else {
                         c.moveTo(32, 15);
                         c.addLineTo(18, 5);
                         c.addLineTo(18, 25);
                     }
                     c.closePath();
                     c.fillPath();
                 });
        }
    }
    // The detail pages: the line beside a lone column of a full page, the head's separator, the page
    // counter's down arrow, and the picture story strip's dark ground (10-point left cap, one column to
    // stretch).
    draw("rssdetail_fullpage_bgline.png", {2, 600}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.85, 0.85, 0.85));
        c.fillRect({0, 0, 1, 600});
    });
    draw("bg_detail_line.png", {1024, 1}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.8, 0.8, 0.8));
        c.fillRect({0, 0, 1024, 1});
    });
    draw("rss_down_arrow.png", {14, 9}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.5, 0.5, 0.5));
        c.beginPath();
        c.moveTo(0, 0);
        c.addLineTo(14, 0);
        c.addLineTo(7, 9);
        c.closePath();
        c.fillPath();
    });
    draw("pic_slidebg.png", {21, 88}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.12, 0.12, 0.12, 0.9));
        c.beginPath();
        c.addRoundedRect({0, 0, 21, 88}, 6);
        c.fillPath();
    });
    return failures == 0 ? 0 : 1;
}

// Draws the pictures of the reader's start page into the application package
// (resources/StartViewResources.bundle/Images, and the my-microblog tile's badge in
// resources/ReaderLibraryResources.bundle/Images/WeiboImage). The PNGs are committed; run
// `kesu-draw-start-page-images <resources folder>` to redraw them. Sizes are those the tiles and bar use:
// the tile background 236 x 179, the add picture 232 x 151, the bar buttons 77 x 28, the delete badge
// 30 x 30, the page counter 39 x 17, the unread badge 29 x 24 and the microblog pages' paper 32 x 32.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

using namespace platform;

namespace {

std::filesystem::path root;
int failures = 0;

// Draws into `folder` of the package (relative to the resources folder).
void drawIn(const std::string& folder, const std::string& name, Size size,
            const std::function<void(GraphicsContext&)>& paint) {
    auto ctx = GraphicsContext::bitmap(size, 1.0);
    paint(*ctx);
    auto path = root / folder / name;
    std::filesystem::create_directories(path.parent_path());
    if (!FileManager::writeToFile(ctx->makeImage()->pngData(), path.string(), true)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        ++failures;
    }
}

void draw(const std::string& name, Size size, const std::function<void(GraphicsContext&)>& paint) {
    drawIn("StartViewResources.bundle/Images", name, size, paint);
}

void roundedFill(GraphicsContext& c, const Rect& r, double radius, const Color& color) {
    c.setFillColor(color);
    c.beginPath();
    c.addRoundedRect(r, radius);
    c.fillPath();
}

void button(const std::string& name, const Color& top) {
    draw(name, {77, 28}, [top](GraphicsContext& c) {
        roundedFill(c, {0, 0, 77, 28}, 6, Color(0.55, 0.57, 0.6));
        roundedFill(c, {1, 1, 75, 26}, 5, top);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    root = argv[1];

    // The tile frame: a light card with a soft shadow below the picture area.
    draw("channel_bg.png", {236, 179}, [](GraphicsContext& c) {
        roundedFill(c, {0, 2, 236, 156}, 7, Color(0, 0, 0, 0.18));
        roundedFill(c, {0, 0, 236, 154}, 6, Color(0.97, 0.97, 0.97));
    });
    // The add tile's picture: a grey plus on a pale field.
    draw("ChannelImages/icon_add_channel_normal.png", {232, 151}, [](GraphicsContext& c) {
        roundedFill(c, {0, 0, 232, 151}, 5, Color(0.92, 0.92, 0.92));
        c.setFillColor(Color(0.62, 0.64, 0.67));
        c.fillRect({106, 45, 20, 61});
        c.fillRect({85, 66, 62, 20});
    });
    draw("ChannelImages/channel_add_button_ipad1.png", {64, 64}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.62, 0.64, 0.67));
        c.fillRect({26, 6, 12, 52});
        c.fillRect({6, 26, 52, 12});
    });
    // A channel without its own picture: a blue field with a light band.
    draw("default_large_channel_image.png", {232, 151}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.17, 0.55, 0.8));
        c.fillRect({0, 0, 232, 151});
        c.setFillColor(Color(1, 1, 1, 0.18));
        c.fillRect({0, 96, 232, 55});
    });
    // The my-microblog picture when signed out: an orange field with a head-and-shoulders glyph.
    draw("ChannelImages/WEIBO_0_Large.jpg", {232, 151}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.93, 0.45, 0.18));
        c.fillRect({0, 0, 232, 151});
        c.setFillColor(Color(1, 1, 1, 0.85));
        c.fillEllipseInRect({96, 40, 40, 40});
        c.fillEllipseInRect({76, 86, 80, 60});
    });
    // The delete badge ("Delete.png") is the quick-link grid's, drawn by scripts/draw-quicklink-images.py.
    button("account_normal_bg.png", Color(0.95, 0.95, 0.96));
    button("account_pressed_bg.png", Color(0.82, 0.83, 0.85));
    button("EditChannel_bg.png", Color(0.95, 0.95, 0.96));
    button("endEditChannel.png", Color(0.2, 0.5, 0.85));
    // The page counter's pill.
    draw("reader_pageCount_bg.png", {39, 17}, [](GraphicsContext& c) {
        roundedFill(c, {0, 0, 39, 17}, 8.5, Color(0, 0, 0, 0.45));
    });
    // The sign-in hint above the account button: a small downward pointer.
    draw("weibotip.png", {24, 10}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.93, 0.45, 0.18));
        c.beginPath();
        c.moveTo(0, 0);
        c.addLineTo(24, 0);
        c.addLineTo(12, 10);
        c.closePath();
        c.fillPath();
    });
    // The reader's microblog pages: a pale paper tile (their dashes come from draw-reader-share-images.py).
    draw("main_bg.png", {32, 32}, [](GraphicsContext& c) {
        c.setFillColor(Color(0.95, 0.95, 0.94));
        c.fillRect({0, 0, 32, 32});
        c.setFillColor(Color(0.92, 0.92, 0.91));
        c.fillRect({0, 0, 16, 16});
        c.fillRect({16, 16, 16, 16});
    });
    // The my-microblog tile's unread badge: a red pill, stretched sideways past its 14-point caps.
    drawIn("ReaderLibraryResources.bundle/Images/WeiboImage", "new_message_bg.png", {29, 24},
           [](GraphicsContext& c) {
               roundedFill(c, {0, 0, 29, 24}, 12, Color(0.6, 0.05, 0.05));
               roundedFill(c, {1, 1, 27, 22}, 11, Color(0.9, 0.16, 0.13));
           });
    return failures == 0 ? 0 : 1;
}

/*
 * Checks how pictures are decoded, encoded, looked up by name and drawn, mostly by reading back
 * single pixels whose colour is known beforehand. The inputs are built in code: a small drawn
 * picture, hand-written GIF and icon bytes, and a package folder written under home(). Drawing
 * goes through a bitmap context whose contents then become an image. Sizes are in points while
 * pixelAt counts pixels, so the two differ at scale 2. Named lookup relies on shared state (main
 * bundle path, screen scale, image cache), which its test sets before asking.
 */
#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "tests/support/KesuTest.h"

using namespace platform;

class ImageTest : public KesuTest {};

namespace {
// A 4 × 3 image: a red left column, a blue rest, and a half-transparent green pixel at (3, 2).
std::shared_ptr<Image> sample() {
    auto img = Image::blank(4, 3, 1, Color::blueColor());
    auto ctx = GraphicsContext::bitmap({4, 3});
    ctx->drawImage(*img, Rect(0, 0, 4, 3));
    ctx->setFillColor(Color::redColor());
    ctx->fillRect(Rect(0, 0, 1, 3));
    // The pixel must be emptied first. Painting half-transparent green over the blue already there
    // would blend into an opaque mix, and the alpha of 0.5 that the round-trip test looks for
    // would be lost.
    ctx->clearRect(Rect(3, 2, 1, 1));
    ctx->setFillColor(Color(0, 1, 0, 0.5));
    ctx->fillRect(Rect(3, 2, 1, 1));
    return ctx->makeImage();
}

// Binary mode keeps the PNG bytes from newline translation. The stream creates the file but not
// its folder, so the folder has to exist before the call.
void writeFile(const std::string& path, const Data& d) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(d.bytes()), static_cast<std::streamsize>(d.length()));
}

// A 2 × 2 GIF89a: palette red, green, blue, white; pixel (1, 1) transparent (index 3).
Data tinyGif() {
    const unsigned char bytes[] = {
        'G',  'I',  'F',  '8',  '9',  'a', 2, 0, 2,    0,    0xF1, 0,    0,  // screen, 4-colour table
        0xFF, 0,    0,    0,    0xFF, 0,   0, 0, 0xFF, 0xFF, 0xFF, 0xFF,     // palette
        0x21, 0xF9, 4,    0x01, 0,    0,   3, 0,                             // transparency index 3
        0x2C, 0,    0,    0,    0,    2,   0, 2, 0,    0,                    // image descriptor
        2,    3,    0x44, 0x34, 0x05, 0,                                     // LZW data: 0 1 2 3
        0x3B};
    // sizeof gives the exact byte count because this is an array filled from single characters,
    // with no terminating zero as a string literal would add.
    return Data(bytes, sizeof bytes);
}
}  // namespace

TEST_F(ImageTest, PngAndJpegRoundTripAndGifFirstFrameDecodes) {
    auto img = sample();
    Data png = img->pngData();
    auto back = Image::imageWithData(png);
    // An ASSERT ends the test here when decoding fails, so the lines below never dereference a
    // null image.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 4);
    EXPECT_EQ(back->pixelAt(0, 0).hexString(), "#FF0000");
    EXPECT_EQ(back->pixelAt(2, 1).hexString(), "#0000FF");
    // An alpha of 0.5 falls between two 8-bit steps: 127 / 255 is 0.498 and 128 / 255 is 0.502.
    // Either passes the tolerance.
    EXPECT_NEAR(back->pixelAt(3, 2).alpha(), 0.5, 0.01);
    EXPECT_NEAR(back->pixelAt(3, 2).green(), 1.0, 0.02);

    // One flat colour leaves no edges to smear, so JPEG loss stays within 4 of 255 even at the
    // lower quality.
    auto big = Image::blank(32, 32, 1, Color::rgb255(200, 100, 50));
    for (double q : {0.6, 1.0}) {
        auto jpeg = Image::imageWithData(big->jpegData(q));
        ASSERT_TRUE(jpeg) << q;
        Color c = jpeg->pixelAt(16, 16);
        EXPECT_NEAR(c.red() * 255, 200, 4) << q;
        EXPECT_NEAR(c.green() * 255, 100, 4) << q;
        EXPECT_NEAR(c.blue() * 255, 50, 4) << q;
    }
    EXPECT_LT(big->jpegData(0.6).length(), big->jpegData(1.0).length());
    // JPEG has no transparency: a translucent picture is stored as laid on black.
    auto translucent =
        Image::imageWithData(Image::blank(32, 32, 1, Color::rgb255(200, 100, 50, 0.5))->jpegData(0.9));
    ASSERT_TRUE(translucent);
    Color laid = translucent->pixelAt(16, 16);
    // Half alpha over black halves each channel: 200, 100, 50 become 100, 50, 25.
    EXPECT_NEAR(laid.red() * 255, 100, 4);
    EXPECT_NEAR(laid.green() * 255, 50, 4);
    EXPECT_NEAR(laid.blue() * 255, 25, 4);
    EXPECT_EQ(laid.alpha(), 1);

    // GIF encoding keeps the colours and the transparent pixel.
    auto gifBack = Image::imageWithData(img->gifData());
    ASSERT_TRUE(gifBack);
    EXPECT_EQ(gifBack->pixelAt(0, 0).hexString(), "#FF0000");
    EXPECT_EQ(gifBack->pixelAt(2, 1).hexString(), "#0000FF");
    // A GIF pixel is either opaque or fully transparent, so the green pixel with alpha 0.5 comes
    // back with alpha 0.
    EXPECT_EQ(gifBack->pixelAt(3, 2).alpha(), 0);

    // More than 256 colours are quantized: close, not exact.
    auto ramp = GraphicsContext::bitmap({300, 2});
    ramp->drawLinearGradient({Color::blackColor(), Color::whiteColor()}, {}, {0, 0}, {300, 0});
    auto rampBack = Image::imageWithData(ramp->makeImage()->gifData());
    ASSERT_TRUE(rampBack);
    // Pixel 150 of 300 lies halfway along the ramp, hence a grey of about 0.5.
    EXPECT_NEAR(rampBack->pixelAt(150, 0).red(), 0.5, 0.05);

    // An icon file with one 2 × 2 32-bit entry (rows stored bottom-up).
    std::vector<std::uint8_t> ico = {0,  0, 1, 0, 1,  0,  // header, one image
                                     2,  2, 0, 0, 1,  0, 32, 0,
                                     56, 0, 0, 0, 22, 0, 0,  0};  // entry: 56 bytes at 22
    std::vector<std::uint8_t> dib = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0};
    // Pads the 16 bytes above with zeros to a 40-byte header, before the pixels are appended. The
    // sums must agree with the entry: 40 + 16 pixel bytes is 56, and the 6 + 16 bytes ahead of it
    // put it at offset 22.
    dib.resize(40, 0);
    const std::uint8_t pixels[] = {0,   0, 255, 255, 0, 255, 0, 255,  // bottom row: red, green (BGRA)
                                   255, 0, 0,   255, 0, 0,   0, 0};   // top row: blue, transparent
    dib.insert(dib.end(), pixels, pixels + sizeof pixels);
    ico.insert(ico.end(), dib.begin(), dib.end());
    auto icon = Image::imageWithData(Data(std::move(ico)));
    ASSERT_TRUE(icon);
    // Rows are stored bottom-up, so the second stored row, blue then transparent, has to appear as
    // row 0.
    EXPECT_EQ(icon->pixelAt(0, 0).hexString(), "#0000FF");
    EXPECT_EQ(icon->pixelAt(1, 0).alpha(), 0);
    EXPECT_EQ(icon->pixelAt(0, 1).hexString(), "#FF0000");
    EXPECT_EQ(icon->pixelAt(1, 1).hexString(), "#00FF00");

    auto gif = Image::imageWithData(tinyGif());
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->pixelAt(0, 0).hexString(), "#FF0000");
    EXPECT_EQ(gif->pixelAt(1, 0).hexString(), "#00FF00");
    EXPECT_EQ(gif->pixelAt(0, 1).hexString(), "#0000FF");
    EXPECT_EQ(gif->pixelAt(1, 1).alpha(), 0);
}

TEST_F(ImageTest, BadBytesGiveNoImage) {
    EXPECT_EQ(Image::imageWithData(Data()), nullptr);
    EXPECT_EQ(Image::imageWithData(Data::fromString("not an image at all")), nullptr);
    Data png = sample()->pngData();
    // Half of a valid PNG still starts with a proper signature, so this checks that a picture
    // breaking off midway gives null and not a partly filled image.
    Data truncated(png.bytes(), png.length() / 2);
    EXPECT_EQ(Image::imageWithData(truncated), nullptr);
    Data jpeg = Image::blank(16, 16, 1, Color::redColor())->jpegData(0.8);
    EXPECT_EQ(Image::imageWithData(Data(jpeg.bytes(), 40)), nullptr);
    Data gif = tinyGif();
    // 20 bytes end inside the palette, which starts after the first 13, so no pixel data is
    // reached.
    EXPECT_EQ(Image::imageWithData(Data(gif.bytes(), 20)), nullptr);
    EXPECT_EQ(Image::imageWithContentsOfFile(home() + "/missing.png"), nullptr);
}

TEST_F(ImageTest, NamedImagesPreferTheDoubleSizeFileAtScaleTwoAndAreCached) {
    std::string pkg = home() + "/package";
    std::filesystem::create_directories(pkg + "/Images");
    writeFile(pkg + "/Info.plist",
              Data::fromString("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"));
    // Both icon files measure 10 × 8 points, since 20 × 16 pixels at scale 2 is the same size.
    // Size alone cannot tell them apart; the scale and the colour, red or blue, can.
    writeFile(pkg + "/icon.png", Image::blank(10, 8, 1, Color::redColor())->pngData());
    writeFile(pkg + "/icon@2x.png", Image::blank(20, 16, 2, Color::blueColor())->pngData());
    writeFile(pkg + "/Images/only@2x.png", Image::blank(6, 6, 2, Color::greenColor())->pngData());
    // The lookups below search this package, so the path has to be set before the first imageNamed
    // call.
    Bundle::setMainBundlePath(pkg);

    auto one = Image::imageNamed("icon");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->scale(), 1);
    EXPECT_EQ(one->size(), (Size{10, 8}));
    EXPECT_EQ(Image::imageNamed("icon.png"), one);  // the cache keeps it by name
    // With no plain file present, the @2x one is used even at screen scale 1. It keeps its own
    // scale: 6 pixels / 2 gives 3 points.
    auto only = Image::imageNamed("Images/only.png");
    ASSERT_TRUE(only);
    EXPECT_EQ(only->size(), (Size{3, 3}));

    // The cache still holds the icon found at scale 1. It is emptied so that the same name is
    // looked up afresh for the new scale.
    Image::clearCache();
    Screen::mainScreen()->setScale(2);
    auto two = Image::imageNamed("icon");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->scale(), 2);
    EXPECT_EQ(two->size(), (Size{10, 8}));
    EXPECT_EQ(two->pixelAt(0, 0).hexString(), "#0000FF");
    EXPECT_EQ(Image::imageNamed("nothing"), nullptr);
}

TEST_F(ImageTest, StretchableImageKeepsItsCapsAtEverySize) {
    // 9 × 9: a 4-pixel red frame around one white middle pixel.
    auto src = GraphicsContext::bitmap({9, 9});
    src->setFillColor(Color::redColor());
    src->fillRect(Rect(0, 0, 9, 9));
    src->setFillColor(Color::whiteColor());
    src->fillRect(Rect(4, 4, 1, 1));
    // Caps of 4 on both sides of a 9-pixel source leave 9 - 4 - 4 = 1 pixel to stretch in each
    // direction.
    auto stretch = src->makeImage()->stretchableImage(4, 4);
    EXPECT_EQ(stretch->capInsets(), (EdgeInsets{4, 4, 4, 4}));
    for (Size s : {Size{9, 9}, Size{40, 20}, Size{100, 60}}) {
        auto ctx = GraphicsContext::bitmap(s);
        ctx->drawImage(*stretch, Rect(Point{}, s));
        auto out = ctx->makeImage();
        int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
        // The caps stay 4 pixels wide on every side; the middle is white throughout.
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out->pixelAt(k, h / 2).hexString(), "#FF0000") << s.width << " left " << k;
            EXPECT_EQ(out->pixelAt(w - 1 - k, h / 2).hexString(), "#FF0000") << s.width << " right " << k;
            EXPECT_EQ(out->pixelAt(w / 2, k).hexString(), "#FF0000") << s.width << " top " << k;
            EXPECT_EQ(out->pixelAt(w / 2, h - 1 - k).hexString(), "#FF0000") << s.width << " bottom " << k;
        }
        // (4, 4) is the first pixel past the top-left caps and (w - 5, h - 5) the last before the
        // bottom-right ones. At 9 × 9 both are the single white pixel; at 40 × 20 the second is
        // (35, 15).
        EXPECT_EQ(out->pixelAt(4, 4).hexString(), "#FFFFFF") << s.width;
        EXPECT_EQ(out->pixelAt(w - 5, h - 5).hexString(), "#FFFFFF") << s.width;
        EXPECT_EQ(out->pixelAt(w / 2, h / 2).hexString(), "#FFFFFF") << s.width;
    }
}

TEST_F(ImageTest, ScaledCroppedAndMaskClippedDrawing) {
    auto img = sample();
    auto scaled = img->scaledToSize({8, 6});
    EXPECT_EQ(scaled->pixelWidth(), 8);
    auto crop = img->croppedToRect(Rect(1, 0, 2, 2));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 2);
    // The crop has its own origin: its (0, 0) is the source's (1, 0), just right of the red
    // column.
    EXPECT_EQ(crop->pixelAt(0, 0).hexString(), "#0000FF");
    EXPECT_EQ(img->croppedToRect(Rect(10, 10, 2, 2)), nullptr);

    // A mask whose left half is opaque: drawing red through it only colours the left half.
    auto mask = GraphicsContext::bitmap({10, 10});
    mask->setFillColor(Color::blackColor());
    mask->fillRect(Rect(0, 0, 5, 10));
    auto maskImage = mask->makeImage();
    auto ctx = GraphicsContext::bitmap({10, 10});
    // The saved state brackets the mask, so restoring it takes the clip off again.
    ctx->saveGState();
    ctx->clipToMask(Rect(0, 0, 10, 10), *maskImage);
    ctx->setFillColor(Color::redColor());
    ctx->fillRect(Rect(0, 0, 10, 10));
    ctx->restoreGState();
    auto out = ctx->makeImage();
    EXPECT_EQ(out->pixelAt(2, 5).hexString(), "#FF0000");
    EXPECT_EQ(out->pixelAt(8, 5).alpha(), 0);

    // A five-stop gradient from left to right.
    auto g = GraphicsContext::bitmap({100, 4});
    g->drawLinearGradient({Color::redColor(), Color::greenColor(), Color::blueColor(), Color::blackColor(),
                           Color::whiteColor()},
                          {0, 0.25, 0.5, 0.75, 1}, {0, 0}, {100, 0});
    auto gi = g->makeImage();
    // Pixel 1 is about 6 % of the way from red to the next stop, so red is still above 0.9. At
    // pixel 99 a high green value tells the closing white from the black stop before it.
    EXPECT_GT(gi->pixelAt(1, 1).red(), 0.9);
    EXPECT_GT(gi->pixelAt(50, 1).blue(), 0.9);
    EXPECT_GT(gi->pixelAt(99, 1).green(), 0.9);
}

TEST_F(ImageTest, ImageContextsStackAndUseTheScreenScale) {
    Screen::mainScreen()->setScale(2);
    // A scale of 0 selects the screen's scale, here 2, so 10 × 5 points are backed by 20 × 10
    // pixels.
    GraphicsContext::beginImageContext({10, 5}, false, 0);
    ASSERT_NE(GraphicsContext::current(), nullptr);
    GraphicsContext::current()->setFillColor(Color::redColor());
    GraphicsContext::current()->fillRect(Rect(0, 0, 5, 5));
    Image::blank(2, 2, 1, Color::blueColor())
        ->drawInRect(Rect(5, 0, 5, 5));  // draws into the current context
    // The image has to be taken before the context ends; afterwards there is no current context
    // and the same call returns null.
    auto img = GraphicsContext::imageFromCurrentImageContext();
    GraphicsContext::endImageContext();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->scale(), 2);
    EXPECT_EQ(img->size(), (Size{10, 5}));
    EXPECT_EQ(img->pixelAt(2, 2).hexString(), "#FF0000");
    // Pixel (15, 5) is point (7.5, 2.5), inside the blue half that starts at x = 5.
    EXPECT_EQ(img->pixelAt(15, 5).hexString(), "#0000FF");
    EXPECT_EQ(GraphicsContext::imageFromCurrentImageContext(), nullptr);
}

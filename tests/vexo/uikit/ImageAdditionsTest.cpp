/*
 * Runs the image helpers on small synthetic images and judges them by returned rectangles, sizes
 * and single pixels. Sources are plain or banded, at scale 1, so a point and a pixel have the same
 * coordinates and an expected edge can be worked out by hand. Samples are then taken on either
 * side of that edge. Drawing helpers paint into whichever context was pushed last, so those tests
 * push a bitmap, draw, pop and only then read the image.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/uikit/UIImageAdditions.h"

using platform::Color;
using platform::GraphicsContext;
using platform::Image;
using platform::Rect;
using platform::Size;
namespace ia = vexo::UIImageAdditions;

namespace {

std::shared_ptr<Image> solid(int w, int h, Color colour) { return Image::blank(w, h, 1.0, colour); }

// An image whose rows are painted in bands: each band is (first row, colour).
std::shared_ptr<Image> bands(int w, int h, std::vector<std::pair<int, Color>> rows) {
    // Bands must be listed in ascending row order, because each one ends where the next begins and
    // the last runs to h. With h 200, the rows 0, 50 and 150 give fills of 50, 100 and 50 rows.
    // Rows above the first band stay unpainted.
    auto context = GraphicsContext::bitmap(Size{double(w), double(h)}, 1.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int end = i + 1 < rows.size() ? rows[i + 1].first : h;
        context->setFillColor(rows[i].second);
        context->fillRect(Rect(0, rows[i].first, w, end - rows[i].first));
    }
    return context->makeImage();
}

// Compares each channel on its own, alpha included, so a transparent pixel does not pass for an
// opaque one. The default of 0.02 is about five steps of an 8-bit channel.
bool near(const Color& a, const Color& b, double tolerance = 0.02) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

const Color kRed = Color::redColor();
const Color kBlue = Color::blueColor();
const Color kBlack = Color::blackColor();

}  // namespace

class ImageAdditionsTest : public KesuTest {};

TEST_F(ImageAdditionsTest, ContentModesPlaceTheImage) {
    auto wide = solid(200, 100, kRed);
    struct Case {
        Rect rect;
        int mode;
        Rect expected;
    };
    // Narrower than the 200 × 100 image but taller, so the modes that keep the natural size, 4 to
    // 12, each give a different origin and a mix-up between two of them shows.
    const Rect r(10, 20, 100, 120);
    // Mode 1 takes the smaller ratio, min(100/200, 120/100) = 0.5, giving 100 × 50 at y = 20 +
    // (120 − 50)/2 = 55. Mode 2 takes the larger, 1.2, giving 240 × 120 at x = 10 + (100 − 240)/2
    // = −60. Mode 4 does not scale: x = 10 + (100 − 200)/2 = −40.
    const Case cases[] = {
        {r, 0, r},
        {r, 1, Rect(10, 55, 100, 50)},
        {r, 2, Rect(-60, 20, 240, 120)},
        {r, 3, r},
        {r, 4, Rect(-40, 30, 200, 100)},
        {r, 5, Rect(-40, 20, 200, 100)},
        {r, 6, Rect(-40, 40, 200, 100)},
        {r, 7, Rect(10, 30, 200, 100)},
        {r, 8, Rect(-90, 30, 200, 100)},
        {r, 9, Rect(10, 20, 200, 100)},
        {r, 10, Rect(-90, 20, 200, 100)},
        {r, 11, Rect(10, 40, 200, 100)},
        {r, 12, Rect(-90, 40, 200, 100)},
        {r, 13, r},
        // The square cases, and the wide rectangle where fit must stay inside and fill must cover.
        {Rect(0, 0, 100, 100), 1, Rect(0, 25, 100, 50)},
        {Rect(0, 0, 100, 100), 2, Rect(-50, 0, 200, 100)},
        {Rect(0, 0, 100, 100), 4, Rect(-50, 0, 200, 100)},
        {Rect(0, 0, 400, 100), 1, Rect(100, 0, 200, 100)},
        {Rect(0, 0, 400, 100), 2, Rect(0, -50, 400, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ia::convertRect(wide.get(), c.rect, c.mode), c.expected) << "mode " << c.mode;
    // An image of the rectangle's size lands on it in every mode.
    for (int mode = 0; mode <= 13; ++mode)
        EXPECT_EQ(ia::convertRect(wide.get(), Rect(5, 5, 200, 100), mode), Rect(5, 5, 200, 100)) << mode;
}

TEST_F(ImageAdditionsTest, DrawingClipsExceptInTheAspectModes) {
    auto wide = solid(200, 100, kRed);
    // Both modes would cover pixel (10, 50) if nothing were clipped: mode 2 spans x 0 to 100 and
    // mode 4 spans −50 to 150. Only clipping can therefore explain a clear pixel there.
    for (int mode : {2, 4}) {
        auto context = GraphicsContext::bitmap(Size{100, 100}, 1.0);
        // The context is pushed as a raw pointer, so the shared pointer has to outlive the
        // matching pop.
        GraphicsContext::push(context.get());
        ia::drawInRect(wide.get(), Rect(25, 25, 50, 50), mode);
        GraphicsContext::pop();
        auto image = context->makeImage();
        EXPECT_TRUE(near(image->pixelAt(50, 50), kRed)) << mode;
        // Outside the rectangle only the unclipped aspect fill has painted.
        EXPECT_EQ(image->pixelAt(10, 50).alpha() > 0.5, mode == 2) << mode;
    }
    // Rounded corners clip the corner pixel.
    auto context = GraphicsContext::bitmap(Size{40, 40}, 1.0);
    GraphicsContext::push(context.get());
    // The last argument is a double, the corner radius; the int passed in that place above is a
    // content mode. The temporary image lives until the end of this statement, which is long
    // enough for the draw.
    ia::drawInRect(solid(40, 40, kBlue).get(), Rect(0, 0, 40, 40), 10.0);
    GraphicsContext::pop();
    auto rounded = context->makeImage();
    // The centre of this pixel is about 13.4 from the arc's centre at (10, 10), well outside the
    // radius of 10.
    EXPECT_LT(rounded->pixelAt(0, 0).alpha(), 0.1);
    EXPECT_TRUE(near(rounded->pixelAt(20, 20), kBlue));
}

TEST_F(ImageAdditionsTest, ScalingKeepsTheRatioOnBlackAndCropsTheMiddle) {
    // The image already fits the width, so it stays 100 × 50 and occupies rows 25 to 74, with
    // black above and below.
    auto letterboxed = ia::scaleWithSize(solid(100, 50, kRed).get(), {100, 100}, true);
    ASSERT_TRUE(letterboxed);
    EXPECT_EQ(letterboxed->size(), (Size{100, 100}));
    EXPECT_TRUE(near(letterboxed->pixelAt(50, 10), kBlack));
    EXPECT_TRUE(near(letterboxed->pixelAt(50, 50), kRed));
    EXPECT_TRUE(near(letterboxed->pixelAt(50, 90), kBlack));
    auto pillarboxed = ia::scaleWithSize(solid(50, 100, kRed).get(), {100, 100}, true);
    EXPECT_TRUE(near(pillarboxed->pixelAt(10, 50), kBlack));
    EXPECT_TRUE(near(pillarboxed->pixelAt(50, 50), kRed));

    // 200 × 200 scaled to 100 × 100 keeps rows 25…74, that is source rows 50…149.
    auto source = bands(200, 200, {{0, Color::greenColor()}, {50, kRed}, {150, kBlue}});
    auto cropped = ia::scaleToFitSizeCropIfNeed(source.get(), {100, 50});
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->size(), (Size{100, 50}));
    // Rows 0 and 49 are the outermost rows of the crop, where a shifted cut would bring in green
    // or blue. The wider tolerance leaves room for blending with the neighbouring band during
    // scaling.
    EXPECT_TRUE(near(cropped->pixelAt(50, 0), kRed, 0.1));
    EXPECT_TRUE(near(cropped->pixelAt(50, 49), kRed, 0.1));

    EXPECT_EQ(ia::scaleWithWidth(source.get(), 50)->size(), (Size{50, 50}));
    // Row 150 is the first blue one, counted from the top. Counted from the bottom, the same frame
    // would cover rows 40 to 49, which are green.
    EXPECT_EQ(ia::cropWithFrame(source.get(), Rect(0, 150, 10, 10))->pixelAt(5, 5), kBlue);
    EXPECT_EQ(ia::scaleWithSize(nullptr, {10, 10}), nullptr);
}

TEST_F(ImageAdditionsTest, ReflectionsFadeFromTheirOpaqueEdge) {
    auto source = bands(10, 100, {{0, kRed}, {50, kBlue}});
    // A height of zero yields no image at all, while the −1 below stands for the full height of
    // the source.
    EXPECT_EQ(ia::reflectionWithHeight(source.get(), 0), nullptr);

    auto full = ia::reflectionWithHeight(source.get(), -1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), (Size{10, 100}));
    // Mirrored: the top shows the source's bottom (blue); opacity falls from top to bottom.
    EXPECT_GT(full->pixelAt(5, 2).alpha(), 0.9);
    EXPECT_NEAR(full->pixelAt(5, 2).blue(), 1.0, 0.05);
    EXPECT_GT(full->pixelAt(5, 20).alpha(), full->pixelAt(5, 60).alpha());
    EXPECT_GT(full->pixelAt(5, 60).alpha(), full->pixelAt(5, 97).alpha());
    EXPECT_LT(full->pixelAt(5, 99).alpha(), 0.05);

    auto partial = ia::reflectionWithHeight(source.get(), 20);
    EXPECT_GT(partial->pixelAt(5, 0).alpha(), 0.9);
    // Row 30 lies beyond the 20 rows asked for, so its alpha is exactly zero and not merely faint.
    EXPECT_EQ(partial->pixelAt(5, 30).alpha(), 0);

    // The argument is the opacity at the strongest edge; the fade still runs down to nothing at
    // the far end.
    auto half = ia::reflectionWithAlpha(source.get(), 0.5);
    EXPECT_NEAR(half->pixelAt(5, 0).alpha(), 0.5, 0.03);
    EXPECT_LT(half->pixelAt(5, 99).alpha(), 0.03);

    auto upright = ia::reflectionRotatedWithAlpha(source.get(), 0.5);
    EXPECT_LT(upright->pixelAt(5, 0).alpha(), 0.03);
    EXPECT_NEAR(upright->pixelAt(5, 99).alpha(), 0.5, 0.03);
    // Blue at the bottom matches the source's own last row, so this variant reverses the fade
    // without mirroring the picture.
    EXPECT_NEAR(upright->pixelAt(5, 99).blue(), 1.0, 0.05);

    auto mask = ia::VXCreateGradientMask(1, 10, 10);
    EXPECT_EQ(mask->pixelWidth(), 1);
    EXPECT_GT(mask->pixelAt(0, 0).red(), mask->pixelAt(0, 9).red());
}

TEST_F(ImageAdditionsTest, MergingRawPixelsTilesOrientationAndSaving) {
    // Centre mode places a larger image at negative coordinates, clipped by the canvas.
    auto merged = ia::mergeAnotherImage(solid(100, 100, kBlue).get(), solid(200, 50, kRed).get(), 4);
    EXPECT_EQ(merged->size(), (Size{100, 100}));
    // The 200 × 50 image lands at (−50, 25), so it spans the full width on rows 25 to 74 and
    // leaves row 10 blue.
    EXPECT_EQ(merged->pixelAt(0, 50), kRed);
    EXPECT_EQ(merged->pixelAt(50, 10), kBlue);
    auto covered = ia::mergeAnotherImage(solid(100, 100, kBlue).get(), solid(10, 10, kRed).get(), 0);
    // Mode 0 stretches the 10 × 10 image over the whole canvas; at its natural size it could not
    // reach this pixel.
    EXPECT_EQ(covered->pixelAt(90, 90), kRed);

    // The fourth bytes, 0 and 17, differ on purpose: both pixels must still equal opaque colours,
    // so that byte is ignored.
    const unsigned char pixels[] = {255, 0, 0, 0, 0, 0, 255, 17};
    auto raw = ia::imageWithRGBA(pixels, 2, 1);
    EXPECT_EQ(raw->pixelAt(0, 0), kRed);
    EXPECT_EQ(raw->pixelAt(1, 0), kBlue);

    // Neither side is a multiple of 10, so the last column and row of tiles are cut, and the far
    // corner shows that they are still painted.
    auto tiled = ia::imageWithTiledImage(solid(10, 10, kRed).get(), {64, 44});
    EXPECT_EQ(tiled->size(), (Size{64, 44}));
    EXPECT_EQ(tiled->pixelAt(63, 43), kRed);

    auto halves = bands(20, 10, {{0, kRed}, {5, kBlue}});
    auto turned = ia::transformWidth(halves.get(), 20, 10, true, 1);
    // Row 1 is red in the source, so blue here means the halves changed places. With the flag
    // false, the same last argument has no effect.
    EXPECT_EQ(turned->pixelAt(10, 1), kBlue);
    EXPECT_EQ(ia::transformWidth(halves.get(), 20, 10, false, 1)->pixelAt(10, 1), kRed);

    ia::saveImage2DocumentWithName(halves.get(), "saved.png");
    const std::string path = vexo::FileManagerCategory::filePathInDocumentsWithFileName("saved.png");
    auto reread = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->pixelAt(1, 8), kBlue);
    // Saving into a folder that does not exist must neither throw nor create it, so the check
    // looks for the topmost missing folder.
    ia::saveImage2DocumentWithName(halves.get(), "no/such/folder/x.png");
    EXPECT_FALSE(std::filesystem::exists(vexo::FileManagerCategory::filePathInDocumentsWithFileName("no")));
}

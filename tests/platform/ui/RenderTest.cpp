/*
 * Renders views and controls into images and checks chosen pixels, so geometry, layer effects and
 * drawing order are tested through what ends up on the picture. A test builds a small view tree,
 * takes a snapshot, then changes a property and takes another to see its effect. Sample points sit
 * on either side of an edge, which makes a wrong offset or size show up as a wrong colour.
 * Snapshot pixels equal points at scale 1 and are doubled at scale 2. Button and label layout is
 * also checked through frames and fitted sizes.
 */
#include <cmath>
#include <filesystem>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

class RenderTest : public KesuTest {};

TEST_F(RenderTest, RoundedBorderedShadowedViewRendersWhereExpected) {
    auto root = View::create(Rect(0, 0, 200, 200));
    root->setBackgroundColor(Color::whiteColor());
    auto card = View::create(Rect(50, 50, 100, 100));
    card->setBackgroundColor(Color::blueColor());
    card->layer().setCornerRadius(20);
    card->layer().setBorderWidth(4);
    card->layer().setBorderColor(Color::redColor());
    card->layer().setShadowOpacity(1);
    card->layer().setShadowOffset({10, 10});
    // A radius of 0 gives a hard edge, so exact colours can be expected. The card covers 50 to 150
    // and its shadow 60 to 160 on both axes: 155 is black and 165 is white.
    card->layer().setShadowRadius(0);
    card->layer().setShadowColor(Color::blackColor());
    root->addSubview(card);
    auto img = root->snapshotImage(1);

    EXPECT_EQ(img->pixelAt(100, 100).hexString(), "#0000FF");  // inside
    EXPECT_EQ(img->pixelAt(100, 51).hexString(), "#FF0000");   // border along the top edge
    EXPECT_EQ(img->pixelAt(52, 100).hexString(), "#FF0000");   // and the left edge
    // The corner's circle is centred on (70, 70) with radius 20. This pixel is about 26 away and
    // so outside it, and the shadow starts only at 60.
    EXPECT_EQ(img->pixelAt(51, 51).hexString(), "#FFFFFF");    // the rounded corner is cut away
    EXPECT_EQ(img->pixelAt(155, 100).hexString(), "#000000");  // shadow to the right …
    EXPECT_EQ(img->pixelAt(100, 155).hexString(), "#000000");  // … and below, offset 10
    EXPECT_EQ(img->pixelAt(45, 100).hexString(), "#FFFFFF");   // none to the left
    EXPECT_EQ(img->pixelAt(165, 100).hexString(), "#FFFFFF");  // nor past the offset

    // A blurred shadow fades; a shadow path replaces the shape.
    card->layer().setShadowRadius(6);
    auto blurred = root->snapshotImage(1);
    // x = 158 lies just inside the sharp shadow's edge at 160, where a blur of 6 leaves a partial
    // shade, neither black nor white.
    double mid = blurred->pixelAt(158, 100).red();
    EXPECT_GT(mid, 0.05);
    EXPECT_LT(mid, 0.95);
    card->layer().setShadowRadius(0);
    // The path is in the card's coordinates. With the offset it casts a 10 × 10 shadow at (60,
    // 60), hidden behind the card, so nothing is left at x = 155.
    card->layer().setShadowPath(Path::rect(Rect(0, 0, 10, 10)));
    auto pathShadow = root->snapshotImage(1);
    EXPECT_EQ(pathShadow->pixelAt(155, 100).hexString(), "#FFFFFF");
}

TEST_F(RenderTest, AlphaHiddenClippingTransformsAndScale) {
    auto root = View::create(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::whiteColor());
    auto half = View::create(Rect(0, 0, 50, 50));
    half->setBackgroundColor(Color::blackColor());
    half->setAlpha(0.5);
    root->addSubview(half);
    auto hidden = View::create(Rect(50, 0, 50, 50));
    hidden->setBackgroundColor(Color::redColor());
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto clipper = View::create(Rect(0, 50, 50, 50));
    clipper->setClipsToBounds(true);
    auto overflow = View::create(Rect(0, 0, 100, 10));
    overflow->setBackgroundColor(Color::greenColor());
    clipper->addSubview(overflow);
    root->addSubview(clipper);
    auto rotated = View::create(Rect(60, 60, 30, 10));
    rotated->setBackgroundColor(Color::blueColor());
    // Rotation turns about the view's centre, (60 + 15, 60 + 5). The bar then covers x 70 to 80
    // and y 50 to 80.
    rotated->setTransform(AffineTransform::rotation(M_PI / 2));  // now 10 wide and 30 tall around (75, 65)
    root->addSubview(rotated);

    // At scale 2 each pixel coordinate below is twice its point: pixel (20, 20) is point (10, 10),
    // where black at half alpha over white gives 0.5.
    auto img = root->snapshotImage(2);
    EXPECT_EQ(img->pixelWidth(), 200);
    Color grey = img->pixelAt(20, 20);
    EXPECT_NEAR(grey.red(), 0.5, 0.01);
    // This is point (75, 10), inside the hidden red view, so the white root shows.
    EXPECT_EQ(img->pixelAt(150, 20).hexString(), "#FFFFFF");
    EXPECT_EQ(img->pixelAt(20, 105).hexString(), "#00FF00");
    EXPECT_EQ(img->pixelAt(120, 105).hexString(), "#FFFFFF");  // clipped at 50 points
    EXPECT_EQ(img->pixelAt(150, 110).hexString(), "#0000FF");  // (75, 55) is inside the rotated bar
    EXPECT_EQ(img->pixelAt(170, 130).hexString(), "#FFFFFF");  // (85, 65) no longer is

    std::string path = home() + "/snap.png";
    ASSERT_TRUE(root->writeSnapshotPNG(path));
    auto fromFile = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(fromFile);
    // The file has one pixel per point, unlike the snapshot above: (10, 55) is inside the green
    // strip at y 50 to 60.
    EXPECT_EQ(fromFile->pixelAt(10, 55).hexString(), "#00FF00");
    // A failed write is reported as false; the missing folders are not created.
    EXPECT_FALSE(root->writeSnapshotPNG(home() + "/no/such/folder/x.png"));
}

TEST_F(RenderTest, LabelDrawsCentredTextInItsColour) {
    auto label = Label::create(Rect(0, 0, 200, 60));
    label->setBackgroundColor(Color::whiteColor());
    label->setText("MMMM");
    label->setFont(Font::boldSystemFontOfSize(30));
    label->setTextColor(Color::redColor());
    label->setTextAlignment(TextAlignment::Center);
    auto img = label->snapshotImage();
    // The text's ink lies in the middle columns and rows only.
    int inkLeft = 200, inkRight = -1, inkTop = 60, inkBottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            Color c = img->pixelAt(x, y);
            // Green tells red ink (0) from white paper (1). Edge pixels blended from both count as
            // ink once red covers more than half.
            if (c.green() < 0.5) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
    ASSERT_GE(inkRight, 0);
    EXPECT_NEAR((inkLeft + inkRight) / 2.0, 100, 2);
    EXPECT_NEAR((inkTop + inkBottom) / 2.0, 30, 4);
    EXPECT_EQ(img->pixelAt(5, 5).hexString(), "#FFFFFF");

    // Shrink to fit: 30-point text in a narrow label steps down no lower than the minimum.
    label->setFrame(Rect(0, 0, 60, 40));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(12);
    double fitted = label->fontForDrawing().pointSize();
    EXPECT_LT(fitted, 30);
    EXPECT_GE(fitted, 12);
    // The fitting size comes from the full 30-point font, not from the shrunken one used for
    // drawing.
    EXPECT_EQ(label->sizeThatFits({0, 0}).height, std::ceil(Font::boldSystemFontOfSize(30).lineHeight()));
}

TEST_F(RenderTest, ButtonShowsItsStateBackgroundAndLaysOutImageAndTitle) {
    auto normal = Image::blank(10, 10, 1, Color::redColor());
    auto pressed = Image::blank(10, 10, 1, Color::greenColor());
    auto icon = Image::blank(20, 20, 1, Color::blueColor());
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(0, 0, 120, 40));
    button->setBackgroundImage(normal, ControlStateNormal);
    button->setBackgroundImage(pressed, ControlStateHighlighted);
    button->setImage(icon, ControlStateNormal);
    button->setTitle("Go", ControlStateNormal);
    button->setTitleColor(Color::blackColor(), ControlStateNormal);
    // Layout has to run before the frames are read, because the image and title are placed there.
    button->layoutIfNeeded();
    Rect imageFrame = button->imageView()->frame();
    Rect titleFrame = button->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(imageFrame.maxX(), titleFrame.minX());              // side by side
    EXPECT_NEAR((imageFrame.minX() + titleFrame.maxX()) / 2, 60, 1e-9);  // centred together
    EXPECT_DOUBLE_EQ(imageFrame.midY(), 20);
    EXPECT_EQ(button->currentTitle(), "Go");
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), "Go");  // falls back to normal

    // (2, 2) is in the corner, clear of the icon and the title, so it shows the background image
    // for the current state.
    EXPECT_EQ(button->snapshotImage()->pixelAt(2, 2).hexString(), "#FF0000");
    button->setHighlighted(true);
    EXPECT_EQ(button->snapshotImage()->pixelAt(2, 2).hexString(), "#00FF00");
    // No icon was set for the highlighted state, so the normal blue one is still drawn.
    EXPECT_EQ(button->snapshotImage()->pixelAt(static_cast<int>(imageFrame.midX()), 20).hexString(),
              "#0000FF");

    button->setContentEdgeInsets({0, 10, 0, 0});
    button->setHighlighted(false);
    button->layoutIfNeeded();
    // A left inset of 10 leaves the range 10 to 120 for the content. Its centre moves from 60 to
    // 65, so the image shifts by 5, half the inset.
    EXPECT_NEAR(button->imageView()->frame().minX(), imageFrame.minX() + 5, 1e-9);
    Size fits = button->sizeThatFits({0, 0});
    double titleWidth = sizeWithFont("Go", button->titleLabel()->font()).width;
    EXPECT_DOUBLE_EQ(fits.width, std::ceil(10 + 20 + titleWidth));  // insets, image and title
    // Image and title lie side by side, so their widths add up while the height is that of the
    // taller one.
    EXPECT_DOUBLE_EQ(fits.height, std::ceil(std::max(20.0, button->titleLabel()->font().lineHeight())));
}

TEST_F(RenderTest, ImageViewContentModesAndAnimation) {
    auto img = Image::blank(10, 20, 1, Color::redColor());
    auto view = ImageView::withImage(img);
    EXPECT_EQ(view->frame().size, (Size{10, 20}));
    view->setFrame(Rect(0, 0, 40, 40));
    view->setBackgroundColor(Color::whiteColor());
    // Fitting 10 × 20 into 40 × 40 is limited by height. The factor is 2, giving a 20 × 40 picture
    // at x 10 to 30.
    view->setContentMode(ContentMode::ScaleAspectFit);
    auto fit = view->snapshotImage();
    EXPECT_EQ(fit->pixelAt(20, 20).hexString(), "#FF0000");
    EXPECT_EQ(fit->pixelAt(5, 20).hexString(), "#FFFFFF");  // 20 wide in the middle
    view->setContentMode(ContentMode::TopLeft);
    auto topLeft = view->snapshotImage();
    EXPECT_EQ(topLeft->pixelAt(5, 5).hexString(), "#FF0000");
    // TopLeft does not scale: the picture covers x 0 to 10, so 15 is background.
    EXPECT_EQ(topLeft->pixelAt(15, 5).hexString(), "#FFFFFF");

    auto a = Image::blank(1, 1, 1, Color::redColor()), b = Image::blank(1, 1, 1, Color::greenColor());
    view->setAnimationImages({a, b});
    view->setAnimationDuration(0.8);  // 0.4 s per image
    view->setAnimationRepeatCount(1);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), a);
    advance(0.4);
    EXPECT_EQ(view->displayedImage(), b);
    // This reaches 0.8 s, the end of the single repeat. The animation stops by itself and the
    // view's own image returns.
    advance(0.4);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), img);
}

TEST_F(RenderTest, GradientMasksZOrderDoubleSidedAndRawPixelContexts) {
    auto root = View::create(Rect(0, 0, 100, 20));
    root->setBackgroundColor(Color::whiteColor());
    auto bar = View::create(Rect(0, 0, 100, 20));
    bar->setBackgroundColor(Color::blackColor());
    auto mask = GradientLayer::create();
    mask->setFrame(Rect(0, 0, 100, 20));
    mask->colors = {Color::blackColor(), Color::clearColor()};
    // Gradient points are fractions of the layer's size, so this runs from the left edge to the
    // right at mid-height.
    mask->startPoint = {0, 0.5};
    mask->endPoint = {1, 0.5};
    bar->layer().setMask(mask);
    root->addSubview(bar);
    auto img = root->snapshotImage();
    EXPECT_LT(img->pixelAt(2, 10).red(), 0.1);   // opaque black at the left
    EXPECT_GT(img->pixelAt(97, 10).red(), 0.9);  // faded out at the right
    // Only the mask's alpha counts. Halfway along it is about 0.5, and black at that strength over
    // white gives mid-grey.
    EXPECT_NEAR(img->pixelAt(50, 10).red(), 0.5, 0.05);

    // A higher z position draws above a later sibling; a back-facing single-sided layer is skipped.
    auto a = View::create(Rect(0, 0, 50, 20));
    a->setBackgroundColor(Color::redColor());
    auto b = View::create(Rect(0, 0, 50, 20));
    b->setBackgroundColor(Color::greenColor());
    root->addSubview(a);
    root->addSubview(b);
    a->layer().setZPosition(1);
    EXPECT_EQ(root->snapshotImage()->pixelAt(10, 10).hexString(), "#FF0000");
    // A half turn about the vertical axis shows the back of the view but still covers the same
    // rectangle, so only the double-sided setting decides whether it is drawn.
    a->layer().setTransform(Transform3D::rotation(M_PI, 0, 1, 0));
    EXPECT_EQ(root->snapshotImage()->pixelAt(10, 10).hexString(), "#FF0000");  // double-sided by default
    a->layer().setDoubleSided(false);
    EXPECT_EQ(root->snapshotImage()->pixelAt(10, 10).hexString(), "#00FF00");

    // Drawing straight into the caller's RGB24 pixels.
    std::vector<std::uint32_t> pixels(8 * 4, 0);
    auto raw = GraphicsContext::overPixels(reinterpret_cast<unsigned char*>(pixels.data()), 8, 4, 32, true);
    ASSERT_TRUE(raw);
    raw->setFillColor(Color::blueColor());
    raw->fillRect(Rect(0, 0, 4, 4));
    // The context is released before the buffer is read, so that its drawing is finished and
    // nothing still refers to the pixels.
    raw.reset();
    // The top byte of an RGB24 pixel carries no colour and is masked off before comparing.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x0000FFu);
    // Index 5 is x = 5 in the first row, past the 4-pixel fill, so it keeps its initial zero.
    EXPECT_EQ(pixels[5] & 0xFFFFFF, 0u);
    // A depth of 16 bits is refused with null.
    EXPECT_EQ(GraphicsContext::overPixels(reinterpret_cast<unsigned char*>(pixels.data()), 8, 4, 16),
              nullptr);
}

// A view that clears its rectangle before drawing (the clear-then-draw idiom) shows what lies beneath it,
// not a hole through every view; a bitmap context of its own is still cleared.
TEST_F(RenderTest, ClearingInAViewsDrawingShowsTheViewsBeneath) {
    struct ClearingView : View {
        void drawRect(const Rect&) override {
            GraphicsContext* ctx = GraphicsContext::current();
            ctx->clearRect(bounds());
            ctx->setFillColor(Color::blueColor());
            ctx->fillRect(Rect(0, 0, 10, 10));
        }
    };
    auto root = View::create(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::redColor());
    root->addSubview(View::make<ClearingView>(Rect(20, 20, 50, 50)));
    auto img = root->snapshotImage(1);
    EXPECT_EQ(img->pixelAt(50, 50).hexString(), "#FF0000");
    // Root point (25, 25) is (5, 5) within the view, inside its 10 × 10 blue square. Point (50,
    // 50) is in the part that was only cleared.
    EXPECT_EQ(img->pixelAt(25, 25).hexString(), "#0000FF");

    auto bitmap = GraphicsContext::bitmap(Size{10, 10}, 1);
    bitmap->setFillColor(Color::redColor());
    bitmap->fillRect(Rect(0, 0, 10, 10));
    bitmap->clearRect(Rect(0, 0, 5, 10));
    auto cleared = bitmap->takeImage();
    EXPECT_EQ(cleared->pixelAt(2, 5).alpha(), 0);
    EXPECT_EQ(cleared->pixelAt(7, 5).hexString(), "#FF0000");
}

/*
 * Checks the geometry value types, layer placement and hex colour parsing against small results
 * worked out by hand. Each test builds its own values and shares no state, so order does not
 * matter. Results that pass through trigonometry or an inverse are compared within a tolerance,
 * the rest exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

using namespace platform;

TEST(GeometryTest, RectangleOperations) {
    Rect a(0, 0, 100, 50), b(50, 25, 100, 50);
    EXPECT_EQ(a.intersection(b), Rect(50, 25, 50, 25));
    EXPECT_EQ(a.unionWith(b), Rect(0, 0, 150, 75));
    EXPECT_TRUE(a.intersection(Rect(200, 200, 1, 1)).isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_EQ(Rect::null().unionWith(a), a);
    // A negative size runs back from the origin: 10 - 5 = 5 becomes the new corner.
    EXPECT_EQ(Rect(10, 10, -5, -5).standardized(), Rect(5, 5, 5, 5));
    // The origin rounds down and the far edges, 10.5 and 10.2, round up to 11.
    EXPECT_EQ(Rect(0.5, 0.2, 10, 10).integral(), Rect(0, 0, 11, 11));
    EXPECT_TRUE(a.containsPoint({0, 0}));
    EXPECT_FALSE(a.containsPoint({100, 10}));  // the far edge is outside
    EXPECT_EQ(a.insetBy(10, 10), Rect(10, 10, 80, 30));
    // Taking 60 off both sides of a width of 100 leaves -20, which must give the null rectangle.
    EXPECT_TRUE(a.insetBy(60, 0).isNull());
    // Insets run top, left, bottom, right: width 100 - 2 - 4 = 94, height 50 - 1 - 3 = 46.
    EXPECT_EQ(a.insetBy(EdgeInsets{1, 2, 3, 4}), Rect(2, 1, 94, 46));
}

TEST(GeometryTest, TransformsComposeInvertAndProject) {
    AffineTransform t = AffineTransform::translation(10, 20).scaled(2, 3);  // scale first, then translate
    Point p = t.apply(Point{1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 23);
    Point back = t.inverted().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    AffineTransform r = AffineTransform::rotation(M_PI / 2);
    EXPECT_NEAR(r.apply(Point{1, 0}).y, 1, 1e-12);
    EXPECT_EQ(Rect(0, 0, 10, 20).applying(AffineTransform::scale(2, 2)), Rect(0, 0, 20, 40));

    // A flip around the y axis shows as a horizontal squeeze by the cosine.
    Transform3D flip = Transform3D::rotation(M_PI / 3, 0, 1, 0);
    EXPECT_NEAR(flip.affine().a, 0.5, 1e-12);
    EXPECT_NEAR(flip.affine().d, 1, 1e-12);
    Transform3D persp;
    persp.setM34(-1.0 / 500);
    EXPECT_FALSE(persp.concat(flip).isAffine());
    EXPECT_TRUE(Transform3D::fromAffine(t).isAffine());
    EXPECT_EQ(Transform3D::fromAffine(t).affine(), t);
}

TEST(GeometryTest, LayerAnchorPointPlacesTheFrame) {
    auto layer = Layer::create();
    layer->setFrame(Rect(10, 10, 100, 50));
    EXPECT_EQ(layer->position(), (Point{60, 35}));
    layer->setAnchorPoint({0, 0});
    // Moving the anchor keeps the position, so the frame's corner lands on 60,35.
    EXPECT_EQ(layer->frame(), Rect(60, 35, 100, 50));
    layer->setAffineTransform(AffineTransform::rotation(M_PI / 2));  // turns around the top-left corner
    // The frame is the box around the turned layer: x spans 60 - 50 to 60, y spans 35 to 135.
    Rect f = layer->frame();
    EXPECT_NEAR(f.x(), 10, 1e-9);
    EXPECT_NEAR(f.y(), 35, 1e-9);
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
}

TEST(ColorTest, HexTexts) {
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {{"#FF0000", "#FF0000"},
                 {"00ff00", "#00FF00"},
                 {"0x0000FF", "#0000FF"},
                 {"#abc", "#AABBCC"},
                 {"#11223380", "#11223380"}};
    for (const auto& c : cases) {
        auto color = Color::fromHex(c.text);
        // Stops here on a failed parse, since the next line dereferences the result.
        ASSERT_TRUE(color) << c.text;
        EXPECT_EQ(color->hexString(), c.hex);
    }
    for (const char* bad : {"", "#12", "#GGGGGG", "#1234567", "red"})
        EXPECT_FALSE(Color::fromHex(bad)) << bad;
    EXPECT_TRUE(Color::clearColor().isClear());
    // The new alpha replaces the old 0.5 rather than multiplying it.
    EXPECT_EQ(Color::rgb255(255, 0, 0, 0.5).withAlpha(1), Color::redColor());
}

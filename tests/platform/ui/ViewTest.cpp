/*
 * Checks view geometry, hit testing, coordinate conversion, hierarchy changes and layout on small
 * trees built inside each test. Most expected values are plain arithmetic on the frames given when
 * the views are created. Two kinds of helper view support this: ones that override a single
 * decision, such as the touch area or the fitting size, and a recorder that logs hierarchy hooks
 * and counts layout passes. Subviews are ordered back to front, and hit testing, layers and the
 * insertion calls all have to respect that order.
 */
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

class ViewTest : public KesuTest {};

namespace {
// Compares with a tolerance, since shares such as 100 × 20/140 have no exact binary form. The text
// in what names the failing case, which matters when it runs in a loop.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}
}  // namespace

TEST_F(ViewTest, AutoresizingMasksDistributeTheChangeOverFlexibleParts) {
    // Superview 200 × 100 grows to 300 × 160 (and shrinks to 100 × 50); child at (20, 10, 60, 40).
    struct Case {
        // The flags combine as bits, so 45 is 1 + 4 + 8 + 32: left, right, top and bottom.
        unsigned mask;
        Size newSize;
        // The child leaves 200 - 20 - 60 = 120 on its right and 100 - 10 - 40 = 50 below. Growing
        // adds 100 across and 60 down, shared among the flexible parts in proportion to their old
        // sizes. When shrinking, sizes stop at 0 (60 - 100 gives 0), but a margin may turn
        // negative (20 - 100 = -80).
        Rect expected;
    } cases[] = {
        {AutoresizingNone, {300, 160}, {20, 10, 60, 40}},
        {FlexibleWidth, {300, 160}, {20, 10, 160, 40}},
        {FlexibleHeight, {300, 160}, {20, 10, 60, 100}},
        {FlexibleWidth | FlexibleHeight, {300, 160}, {20, 10, 160, 100}},  // 18
        {FlexibleLeftMargin, {300, 160}, {120, 10, 60, 40}},
        {FlexibleRightMargin, {300, 160}, {20, 10, 60, 40}},
        {FlexibleTopMargin, {300, 160}, {20, 70, 60, 40}},
        {FlexibleLeftMargin | FlexibleTopMargin, {300, 160}, {120, 70, 60, 40}},  // 9
        {FlexibleRightMargin | FlexibleTopMargin, {300, 160}, {20, 70, 60, 40}},  // 12
        // Left and right margins (20 and 120) share 100 in proportion: 100 × 20/140 to the left.
        {FlexibleLeftMargin | FlexibleRightMargin, {300, 160}, {20 + 100.0 * 20 / 140, 10, 60, 40}},
        // Left margin 20, width 60: the 100 splits 25 / 75.
        {FlexibleLeftMargin | FlexibleWidth, {300, 160}, {45, 10, 135, 40}},
        // Width 60 and right margin 120: the width gets a third.
        {FlexibleWidth | FlexibleRightMargin, {300, 160}, {20, 10, 60 + 100.0 / 3, 40}},
        // All three across the whole 200: each gets its share of 100.
        {FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin, {300, 160}, {30, 10, 90, 40}},
        // 41 = left | top | bottom: top margin 10 and bottom 50 share 60 as 10 : 50.
        {FlexibleLeftMargin | FlexibleTopMargin | FlexibleBottomMargin, {300, 160}, {120, 20, 60, 40}},
        // 44 = right | top | bottom.
        {FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin, {300, 160}, {20, 20, 60, 40}},
        // 45 = left | right | top | bottom: centred in both axes.
        {45, {300, 160}, {20 + 100.0 * 20 / 140, 20, 60, 40}},
        // Shrinking: a flexible width absorbs the whole loss.
        {FlexibleWidth | FlexibleHeight, {100, 50}, {20, 10, 0, 0}},
        {FlexibleLeftMargin, {100, 50}, {-80, 10, 60, 40}},
    };
    // Resizing changes the child's frame, so each case starts from new views. The mask has to be
    // in place before the parent's frame changes, because that change is what triggers the
    // resizing.
    for (const auto& c : cases) {
        auto parent = View::create(Rect(0, 0, 200, 100));
        auto child = View::create(Rect(20, 10, 60, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(Rect(Point{}, c.newSize));
        expectRect(child->frame(), c.expected, "mask " + std::to_string(c.mask));
    }
}

TEST_F(ViewTest, AutoresizingCanBeTurnedOffAndReachesGrandchildren) {
    auto parent = View::create(Rect(0, 0, 200, 100));
    auto child = View::create(Rect(0, 0, 200, 100));
    child->setAutoresizingMask(FlexibleWidth);
    auto grandchild = View::create(Rect(10, 0, 180, 20));
    grandchild->setAutoresizingMask(FlexibleWidth);
    parent->addSubview(child);
    child->addSubview(grandchild);
    parent->setFrame(Rect(0, 0, 300, 100));
    // The parent grows by 100, the child follows from 200 to 300, and that second change takes the
    // grandchild from 180 to 280.
    expectRect(grandchild->frame(), Rect(10, 0, 280, 20), "grandchild");
    // With this off, the child keeps its width of 300 although the parent shrinks to 100.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 100, 100));
    expectRect(child->frame(), Rect(0, 0, 300, 100), "not resized");
}

namespace {
class RoundView : public View {
public:
    // Only the inscribed circle takes touches.
    bool pointInside(Point p, Event*) const override {
        // Half the width serves as the radius on both axes, so the circle is inscribed when the
        // bounds are square, as they are in the test below.
        Rect b = bounds();
        double dx = p.x - b.midX(), dy = p.y - b.midY();
        return dx * dx + dy * dy <= (b.width() / 2) * (b.width() / 2);
    }
};
}  // namespace

TEST_F(ViewTest, HitTestingHonoursOrderTransformsAndTheReasonsToSkipAView) {
    auto root = View::create(Rect(0, 0, 400, 400));
    auto a = View::create(Rect(0, 0, 200, 200));
    auto b = View::create(Rect(100, 100, 200, 200));  // above a, overlapping
    root->addSubview(a);
    root->addSubview(b);
    // Both views contain this point, and the one added later wins because it is in front.
    EXPECT_EQ(root->hitTest({150, 150}, nullptr), b);
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), a);
    EXPECT_EQ(root->hitTest({350, 50}, nullptr), root);
    // A point outside the root gives null, while a point inside it that no subview claims gives
    // the root itself.
    EXPECT_EQ(root->hitTest({450, 50}, nullptr), nullptr);

    struct Skip {
        const char* reason;
        std::function<void(View&)> apply;
    } skips[] = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"alpha below 0.01", [](View& v) { v.setAlpha(0.005); }},
        {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    // The skipped view covers b exactly, so the hit must fall through to b and not end in null or
    // at the root.
    for (const auto& s : skips) {
        auto top = View::create(Rect(100, 100, 200, 200));
        root->addSubview(top);
        s.apply(*top);
        EXPECT_EQ(root->hitTest({150, 150}, nullptr), b) << s.reason;
        top->removeFromSuperview();
    }
    auto faint = View::create(Rect(100, 100, 200, 200));
    // The limit itself still takes touches: 0.01 is hit, whereas 0.005 above was skipped.
    faint->setAlpha(0.01);
    root->addSubview(faint);
    EXPECT_EQ(root->hitTest({150, 150}, nullptr), faint);
    faint->removeFromSuperview();

    // A subview outside its superview's bounds is not reachable.
    auto outside = View::create(Rect(250, 0, 50, 50));
    a->addSubview(outside);
    // The point lies within the subview's own frame but beyond its parent's width of 200, so the
    // search does not get as far as the subview.
    EXPECT_EQ(root->hitTest({260, 10}, nullptr), root);

    // Scaled by 2 around its centre, b's 200 × 200 covers (0, 0)–(400, 400).
    b->setTransform(AffineTransform::scale(2, 2));
    EXPECT_EQ(root->hitTest({390, 390}, nullptr), b);
    // The point is 190 from the centre at 200. Undoing the scale gives 95, and b's own centre is
    // at 100, so the result is 195.
    EXPECT_NEAR(b->convertPointFromView({390, 390}, root.get()).x, 195, 1e-9);
    b->setTransform(AffineTransform::rotation(M_PI / 4));
    EXPECT_EQ(root->hitTest({200, 200}, nullptr), b);
    // This replaces the scale rather than adding to it. Along the diagonal the rotated square
    // reaches 100 from its centre, while the point is 90 × √2, about 127, away.
    EXPECT_EQ(root->hitTest({110, 110}, nullptr), a);  // the rotated square's corner no longer covers it

    auto round = View::make<RoundView>(Rect(0, 0, 100, 100));
    auto holder = View::create(Rect(0, 0, 100, 100));
    holder->addSubview(round);
    EXPECT_EQ(holder->hitTest({50, 50}, nullptr), round);
    // From the centre, 45² + 45² = 4050 exceeds 50² = 2500, so the round view declines and its
    // square parent takes the touch.
    EXPECT_EQ(holder->hitTest({5, 5}, nullptr), holder);
}

TEST_F(ViewTest, CoordinateConversionThroughBoundsOriginsAndTransforms) {
    auto root = View::create(Rect(0, 0, 500, 500));
    auto scroller = View::create(Rect(50, 50, 200, 200));
    // A bounds origin shifts the content the other way, so the item's y of 150 shows at 150 - 100
    // + 50 = 100 in the root, and its x at 10 + 50 = 60.
    scroller->setBounds(Rect(0, 100, 200, 200));  // scrolled down by 100
    auto item = View::create(Rect(10, 150, 20, 20));
    root->addSubview(scroller);
    scroller->addSubview(item);
    Point p = item->convertPointToView({0, 0}, root.get());
    EXPECT_DOUBLE_EQ(p.x, 60);
    EXPECT_DOUBLE_EQ(p.y, 100);
    Point back = item->convertPointFromView(p, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // With no window above these views, a null target gives the same result as converting to the
    // root.
    Rect r = item->convertRectToView(item->bounds(), nullptr);
    expectRect(r, Rect(60, 100, 20, 20), "to root");
    EXPECT_TRUE(item->isDescendantOfView(root.get()));
    EXPECT_FALSE(root->isDescendantOfView(item.get()));
}

namespace {
struct Recorder : View {
    // Must be set before the view joins a hierarchy, because the hooks write through it without a
    // check.
    std::vector<std::string>* log = nullptr;
    int layouts = 0;
    void didAddSubview(View* v) override { log->push_back("didAdd " + std::to_string(v->tag())); }
    void willRemoveSubview(View* v) override { log->push_back("willRemove " + std::to_string(v->tag())); }
    void willMoveToSuperview(View* s) override { log->push_back(s ? "willMoveTo super" : "willMoveTo null"); }
    void didMoveToSuperview() override { log->push_back("didMoveToSuperview"); }
    void willMoveToWindow(Window* w) override {
        log->push_back(w ? "willMoveToWindow" : "willMoveToWindow null");
    }
    void didMoveToWindow() override { log->push_back("didMoveToWindow"); }
    void layoutSubviews() override { ++layouts; }
};
}  // namespace

TEST_F(ViewTest, HierarchyOrderHooksTagsAndLayout) {
    // Declared before the views so that it is destroyed after them, as they keep a pointer to it.
    std::vector<std::string> log;
    auto window = Window::create(Rect(0, 0, 768, 1024));
    auto parent = View::make<Recorder>(Rect(0, 0, 100, 100));
    parent->log = &log;
    auto child = View::make<Recorder>(Rect(0, 0, 10, 10));
    child->log = &log;
    child->setTag(7);
    window->addSubview(parent);
    log.clear();
    parent->addSubview(child);
    // Both "will" calls come before the "did" calls, and the parent hears of its new subview last.
    // On removal the parent is told first, while the child is still attached.
    EXPECT_EQ(log, (std::vector<std::string>{"willMoveTo super", "willMoveToWindow", "didMoveToSuperview",
                                             "didMoveToWindow", "didAdd 7"}));
    log.clear();
    child->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"willRemove 7", "willMoveTo null", "willMoveToWindow null",
                                             "didMoveToSuperview", "didMoveToWindow"}));

    auto v1 = View::create(), v2 = View::create(), v3 = View::create();
    v1->setTag(1);
    v2->setTag(2);
    v3->setTag(2893289);
    parent->addSubview(v1);
    parent->addSubview(v2);
    // Index 0 is the back of the stack, so v3 ends up behind the views added earlier.
    parent->insertSubview(v3, 0);
    auto order = [&] {
        std::vector<long> tags;
        for (auto& s : parent->subviews()) tags.push_back(s->tag());
        return tags;
    };
    EXPECT_EQ(order(), (std::vector<long>{2893289, 1, 2}));
    parent->bringSubviewToFront(v3.get());
    EXPECT_EQ(order(), (std::vector<long>{1, 2, 2893289}));
    parent->sendSubviewToBack(v2.get());
    EXPECT_EQ(order(), (std::vector<long>{2, 1, 2893289}));
    parent->insertSubviewAbove(child, v2.get());
    // Above means directly after the sibling in the list, not at the very front.
    EXPECT_EQ(order(), (std::vector<long>{2, 7, 1, 2893289}));
    parent->insertSubviewBelow(View::create(), v2.get());
    // The new view has no tag set and reports 0, which is how the test recognises it at the back.
    EXPECT_EQ(order().front(), 0);
    // The search starts at the window and has to descend, since v3 is a subview of parent.
    EXPECT_EQ(window->viewWithTag(2893289), v3);
    EXPECT_EQ(window->viewWithTag(12345), nullptr);
    // The layer order follows the subview order.
    ASSERT_EQ(parent->layer().sublayers().size(), parent->subviews().size());
    for (size_t i = 0; i < parent->subviews().size(); ++i)
        EXPECT_EQ(parent->layer().sublayers()[i].get(), &parent->subviews()[i]->layer());

    // setNeedsLayout lays out once on the next pass of the run loop.
    window->layoutIfNeeded();
    int before = parent->layouts;
    parent->setNeedsLayout();
    parent->setNeedsLayout();
    // Asking for layout just marks the view. The two requests collapse into one pass, which comes
    // later from the run loop.
    EXPECT_EQ(parent->layouts, before);
    runUntil([&] { return parent->layouts > before; }, 2);
    EXPECT_EQ(parent->layouts, before + 1);
    parent->setFrame(Rect(0, 0, 120, 100));  // a size change asks for layout too
    parent->layoutIfNeeded();
    // One pass came from the run loop and one from the size change, hence 2.
    EXPECT_EQ(parent->layouts, before + 2);
}

TEST_F(ViewTest, SizeToFitUsesSizeThatFits) {
    struct Fixed : View {
        // Ignores the proposed size, so the resulting frame can come from nowhere but this
        // override.
        Size sizeThatFits(Size) const override { return {33, 44}; }
    };
    auto v = View::make<Fixed>(Rect(5, 6, 1, 1));
    v->sizeToFit();
    // The size changes while the origin stays at (5, 6).
    expectRect(v->frame(), Rect(5, 6, 33, 44), "sized");
    v->setCenter({100, 100});
    // The origin follows from the centre: 100 - 33/2 = 83.5 and 100 - 44/2 = 78.
    expectRect(v->frame(), Rect(83.5, 78, 33, 44), "centred");
}

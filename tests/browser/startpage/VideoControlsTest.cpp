// The video page's small controls: the hot-word row's fitting, the extended segment control's widths,
// items and selection colours, and the ranked item cell's layout.
#include <gtest/gtest.h>

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "browser/startpage/ChannelCategoryItemCell.h"
#include "browser/startpage/HorizonalMultiButtons.h"
#include "browser/startpage/ReflectionImageVew.h"
#include "browser/startpage/SVExtendSegControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StringDrawing.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class VideoControlsTest : public KesuTest {};

const platform::Font kFont = platform::Font::systemFontOfSize(16);

TextAttr word(const std::string& text) {
    return TextAttr{text, platform::Color::blackColor(), kFont, std::nullopt};
}

double widthOf(const std::string& text) { return platform::sizeWithFont(text, kFont).width; }

struct Recorder : HorizonalMultiButtonsDelegate {
    std::vector<long> taps;
    void click(HorizonalMultiButtons&, long index) override { taps.push_back(index); }
};

TEST_F(VideoControlsTest, TheRowShowsTheTextsThatFitWithOrWithoutTheirGap) {
    const std::string w = "abcdefghij";
    const double tw = widthOf(w);
    const std::string wide(60, 'W');
    struct Case {
        const char* name;
        double rowWidth, rowHeight;
        std::vector<std::string> texts;
        TextRange expected;
    } cases[] = {
        {"two fit with their gaps, the third not", 3 * tw, 30, {w, w, w}, {0, 2}},
        {"the second fits only without its gap", 2 * tw + 30, 30, {w, w, w}, {0, 2}},
        {"the second does not fit even without its gap", 2 * tw + 19, 30, {w, w, w}, {0, 1}},
        {"a first text too wide is skipped and its width stays counted", 3 * tw, 30, {wide, w}, {2, 0}},
        {"a row too low shows nothing", 3 * tw, 5, {w}, {1, 0}},
        {"an empty list", 3 * tw, 30, {}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = HorizonalMultiButtons::create(platform::Rect(0, 0, c.rowWidth, c.rowHeight));
        std::vector<TextAttr> texts;
        for (const auto& t : c.texts) texts.push_back(word(t));
        EXPECT_EQ(row->setTextAttributtonArray(texts, 20), c.expected);
        EXPECT_EQ(row->textButtons().size(), c.expected.length);
    }
}

TEST_F(VideoControlsTest, AFitOfNothingKeepsTheOldButtonsAndTapsReportTheArrayIndex) {
    const std::string w = "abcdefghij";
    auto row = HorizonalMultiButtons::create(platform::Rect(0, 0, 3 * widthOf(w), 30));
    auto recorder = std::make_shared<Recorder>();
    row->setDelegate(recorder);
    ASSERT_EQ(row->setTextAttributtonArray({word(w), word("second"), word("x")}, 20), (TextRange{0, 3}));
    auto shown = row->textButtons();
    EXPECT_EQ(row->setTextAttributtonArray({}, 20), (TextRange{0, 0}));
    EXPECT_EQ(row->setTextAttributtonArray({word(std::string(80, 'W'))}, 20), (TextRange{1, 0}));
    ASSERT_EQ(row->textButtons(), shown);
    EXPECT_EQ(shown[1]->superview().get(), row.get());

    shown[1]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->taps, std::vector<long>{1});
    // Buttons are laid out left to right with the gap after each.
    EXPECT_DOUBLE_EQ(shown[1]->frame().x(), shown[0]->frame().width() + 20);
    EXPECT_DOUBLE_EQ(shown[1]->frame().height(), 30);
}

TEST_F(VideoControlsTest, SegmentWidthsShareTheCutFractionsAndTheLastEndsAtTheEdge) {
    struct Case {
        double width, space;
        std::vector<double> xs, widths;
    } cases[] = {
        {100, 0, {0, 33, 66}, {33, 33, 34}},
        {101, 5, {0, 35, 70}, {30, 30, 31}},
    };
    for (const auto& c : cases) {
        auto control = SVExtendSegControl::initWithTitleArray(platform::Value::array({"a", "b", "c"}));
        control->setSegSpace(c.space);
        control->setFrame(platform::Rect(0, 0, c.width, 30));
        control->layoutIfNeeded();
        control->layoutCustomViews();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(control->contolView()[i]->button->frame().x(), c.xs[i]) << c.width << " " << i;
            EXPECT_DOUBLE_EQ(control->contolView()[i]->button->frame().width(), c.widths[i])
                << c.width << " " << i;
        }
    }
}

TEST_F(VideoControlsTest, SelectingMovesTheMarkAndColoursTheTitlesAtTheirTimes) {
    auto control = SVExtendSegControl::initWithTitleArray(platform::Value::array());
    const auto normal = platform::Color::rgb255(10, 10, 10), selected = platform::Color::rgb255(200, 0, 0);
    control->setNormalcolor(normal);
    control->setSelectedColor(selected);
    control->setFrame(platform::Rect(0, 0, 300, 30));
    int events = 0;
    control->addTarget(
        nullptr, [&](platform::Control&, platform::Event*) { ++events; }, platform::ControlEventValueChanged);
    control->setItemArray(platform::Value::array({"all", 3, "dy", "ds"}));
    ASSERT_EQ(control->numberOfItems(), 3);
    EXPECT_EQ(events, 1);
    advance(0.2);
    const auto& items = control->contolView();
    EXPECT_EQ(items[0]->button->titleColorForState(platform::ControlStateNormal), selected);

    control->setSelectedIndex(2);
    EXPECT_EQ(items[0]->button->titleColorForState(platform::ControlStateNormal), normal);
    EXPECT_EQ(items[2]->button->titleColorForState(platform::ControlStateNormal), normal);
    EXPECT_EQ(control->selectedIndexView()->frame(), items[2]->button->frame());
    advance(0.2);
    EXPECT_EQ(items[2]->button->titleColorForState(platform::ControlStateNormal), selected);

    // An empty array keeps the items and still selects item 0 with the event.
    control->setItemArray(platform::Value::array());
    EXPECT_EQ(control->numberOfItems(), 3);
    EXPECT_EQ(control->selectedIndex(), 0);
    EXPECT_EQ(events, 3);
    EXPECT_EQ(control->contolView()[1]->button->titleForState(platform::ControlStateNormal), "dy");
}

TEST_F(VideoControlsTest, TheRankedCellPlacesNumberTitleAndInfo) {
    auto cell = ChannelCategoryItemCell::create("c");
    cell->setFrame(platform::Rect(0, 0, 400, 39));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->numberLabel()->frame(), platform::Rect(10, 0, 20, 39));
    EXPECT_EQ(cell->titleLabel()->frame(), platform::Rect(30, 0, 280, 39));
    EXPECT_EQ(cell->ohLabel()->frame(), platform::Rect(290, 0, 100, 39));
}

}  // namespace

namespace {

TEST_F(VideoControlsTest, TheReflectionSitsTwentyPointsBelowAndTheSameImageBuildsOnce) {
    auto view = browser::ReflectionImageVew::create(platform::Rect(0, 0, 200, 300));
    auto image = platform::Image::blank(60, 90);
    view->setImage(image);
    auto imageLayer = view->imageLayer();
    ASSERT_TRUE(imageLayer);
    EXPECT_EQ(imageLayer->position(), (platform::Point{100, (300 - 20 - 30 - 90) / 2.0}));
    EXPECT_EQ(view->reflectionLayer()->position(), (platform::Point{100, imageLayer->position().y + 110}));
    EXPECT_EQ(view->reflectionLayer()->opacity(), 0.5);
    // The reflection shows the same picture turned upside down, faded by a clear-to-white mask whose
    // centre lies at 0.65 of its height.
    auto reflection = view->reflectionLayer();
    EXPECT_EQ(reflection->contents(), image);
    EXPECT_EQ(reflection->bounds(), imageLayer->bounds());
    const platform::AffineTransform turn = reflection->affineTransform();
    EXPECT_NEAR(turn.a, 1, 1e-9);
    EXPECT_NEAR(turn.d, -1, 1e-9);
    auto mask = std::dynamic_pointer_cast<platform::GradientLayer>(reflection->mask());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->bounds(), reflection->bounds());
    EXPECT_EQ(mask->position(), (platform::Point{30, 90 * 0.65}));
    EXPECT_EQ(mask->colors,
              (std::vector<platform::Color>{platform::Color::clearColor(), platform::Color::colorWithWhite(1)}));
    EXPECT_EQ(mask->startPoint, (platform::Point{0.5, 0.5}));
    EXPECT_EQ(mask->endPoint, (platform::Point{0.5, 1.0}));

    view->setImage(image);
    EXPECT_EQ(view->imageLayer(), imageLayer);
    EXPECT_EQ(view->reflectionLayer(), reflection);
    // A new size moves both layers on the next layout.
    view->setFrame(platform::Rect(0, 0, 400, 500));
    view->layoutIfNeeded();
    EXPECT_EQ(imageLayer->position(), (platform::Point{200, (500 - 20 - 30 - 90) / 2.0}));
    EXPECT_EQ(reflection->position(), (platform::Point{200, imageLayer->position().y + 110}));
    // Another picture replaces both layers.
    view->setImage(platform::Image::blank(60, 90));
    EXPECT_NE(view->imageLayer(), imageLayer);
    EXPECT_EQ(imageLayer->superlayer(), nullptr);
    EXPECT_EQ(reflection->superlayer(), nullptr);
    EXPECT_EQ(view->layer().sublayers().size(), 2u);
    view->setImage(nullptr);
    EXPECT_FALSE(view->imageLayer());
    EXPECT_FALSE(view->reflectionLayer());
    EXPECT_TRUE(view->layer().sublayers().empty());
}

}  // namespace

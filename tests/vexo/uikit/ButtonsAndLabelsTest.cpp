// The component's buttons and composite labels: bar-button widths and titles, the two button styles, bar
// button item factories, the stacked button, the switch button's states, the labelled check box's fixed
// frames, the scroll label and the multi-line label.
#include <gtest/gtest.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/MWXCheckBox.h"
#include "vexo/uikit/MWXCheckBoxLabel.h"
#include "vexo/uikit/UIMultiLabelView.h"
#include "vexo/uikit/VXBarButton.h"
#include "vexo/uikit/VXBarButtonItem.h"
#include "vexo/uikit/VXButton.h"
#include "vexo/uikit/VXHButton.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXScrollLabel.h"
#include "vexo/uikit/VXSwitchImageButton.h"

using platform::ControlStateHighlighted;
using platform::ControlStateNormal;
using platform::Image;
using platform::Rect;
using platform::Size;
using namespace vexo;

namespace {

// Callers compare the returned pointers or use the size; what the image shows plays no part in the
// checks.
std::shared_ptr<Image> solid(int w, int h) { return Image::blank(w, h); }

class ButtonsAndLabelsTest : public KesuTest {};

}  // namespace

TEST_F(ButtonsAndLabelsTest, BarButtonWidthFollowsEveryNonEmptyTitle) {
    auto button = VXBarButton::create();
    // Read before a title is set, so this is the width taken from the normal background image; the
    // empty title below must not disturb it.
    const double initialWidth = button->frame().width();
    ASSERT_TRUE(button->backgroundImageForState(ControlStateNormal));
    EXPECT_EQ(initialWidth, button->backgroundImageForState(ControlStateNormal)->size().width);

    button->setTitle(std::string(""), ControlStateNormal);
    EXPECT_EQ(button->frame().width(), initialWidth) << "an empty title leaves the width";

    // Both titles must give the label's width plus 20, so a label 40 points wide makes a button of
    // 60. The rule is the same for a short title as for a long one: the background's width is not
    // a lower limit, and no layout pass is run in between.
    for (const char* title : {"OK", "A much longer title than the background"}) {
        button->setTitle(std::string(title), ControlStateNormal);
        EXPECT_DOUBLE_EQ(button->frame().width(), button->titleLabel()->frame().width() + 20) << title;
        EXPECT_GT(button->titleLabel()->frame().width(), 0) << title;
    }
    EXPECT_EQ(button->titleLabel()->font().pointSize(), 15);
    EXPECT_EQ(button->titleLabel()->textColor(), platform::Color::whiteColor());
}

TEST_F(ButtonsAndLabelsTest, SubclassTitlesAndFrameOnlyButtons) {
    EXPECT_EQ(VXDoneButton::create()->titleForState(ControlStateNormal), VXText::back());
    EXPECT_EQ(VXCancelButton::create()->titleForState(ControlStateNormal), VXText::cancel());
    // The back button differs from the other two subclasses: its look comes from images alone, so
    // its title must be unset rather than an empty string.
    auto back = VXBackButton::create();
    EXPECT_FALSE(back->titleForState(ControlStateNormal));
    EXPECT_TRUE(back->backgroundImageForState(ControlStateHighlighted));
    // Made from a frame, a bar button has neither look nor title.
    auto plain = VXDoneButton::createWithFrame(Rect(0, 0, 10, 10));
    EXPECT_FALSE(plain->backgroundImageForState(ControlStateNormal));
    EXPECT_FALSE(plain->titleForState(ControlStateNormal));
}

TEST_F(ButtonsAndLabelsTest, ButtonStylesSwapBackgrounds) {
    auto button = VXButton::buttonWithTitle("Go");
    EXPECT_EQ(button->titleForState(ControlStateNormal), "Go");
    EXPECT_EQ(button->titleLabel()->textColor(), platform::Color::blackColor());
    // Kept for the rest of the test. The backgrounds are compared by their PNG bytes and not by
    // pointer, so the checks still hold if a style change builds an equal image anew.
    const auto barNormal = button->backgroundImageForState(ControlStateNormal);
    ASSERT_TRUE(barNormal);
    button->setStyle(1);
    EXPECT_EQ(button->style(), 1);
    EXPECT_NE(button->backgroundImageForState(ControlStateNormal)->pngData(), barNormal->pngData());
    // Style 0 is the look the button was created with, so going 0, 1, 0 must bring back the same
    // bytes, highlighted image included.
    button->setStyle(0);
    EXPECT_EQ(button->backgroundImageForState(ControlStateNormal)->pngData(), barNormal->pngData());
    EXPECT_EQ(button->backgroundImageForState(ControlStateHighlighted)->pngData(),
              VXImage::rightBarButtonHighLightState()->pngData());
}

TEST_F(ButtonsAndLabelsTest, BarButtonItemFactoriesActOnTouchUpInside) {
    int taps = 0;
    // The three items share this action, and it captures the counter by reference, so a single
    // total shows whether each one fired.
    auto action = [&taps](platform::Control&, platform::Event*) { ++taps; };
    auto image = solid(20, 20);
    const std::vector<std::shared_ptr<platform::BarButtonItem>> items = {
        VXBarButtonItem::barButtonItemWithTitle("Save", nullptr, action),
        VXBarButtonItem::barButtonItemWithImage(image, nullptr, action),
        VXBarButtonItem::barButtonItemWithImage(image, solid(20, 20), "Text", nullptr, action),
    };
    for (const auto& item : items) {
        // The items wrap a real button as their custom view. This checked cast is what allows the
        // plain static casts after the loop.
        auto button = std::dynamic_pointer_cast<platform::Button>(item->customView());
        ASSERT_TRUE(button);
        // The touch down is sent to prove that it does not count. Three items with one touch up
        // each give 3; if touch down fired the action as well, the total would be 6.
        button->sendActionsForControlEvents(platform::ControlEventTouchDown);
        button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    }
    EXPECT_EQ(taps, 3);
    auto titled = std::static_pointer_cast<platform::Button>(items[0]->customView());
    EXPECT_EQ(titled->titleColorForState(ControlStateHighlighted), platform::Color::blackColor());
    auto textual = std::static_pointer_cast<platform::Button>(items[2]->customView());
    // When two images are passed, the first becomes the background for the normal state, not the
    // button's foreground image.
    EXPECT_EQ(textual->backgroundImageForState(ControlStateNormal), image);
    EXPECT_EQ(textual->titleForState(ControlStateNormal), "Text");
}

TEST_F(ButtonsAndLabelsTest, StackedButtonLayoutAndSize) {
    // The requested type is deliberately not Custom, to show that the stacked button ignores it
    // and always reports Custom here.
    auto button = VXHButton::buttonWithType(platform::ButtonType::RoundedRect);
    EXPECT_EQ(button->buttonType(), platform::ButtonType::Custom);
    EXPECT_EQ(button->padding(), (platform::EdgeInsets{5, 5, 5, 5}));
    EXPECT_EQ(button->spacing(), 3.0);
    button->setTitle(std::string("Play"), ControlStateNormal);
    button->setFrame(Rect(0, 0, 100, 80));
    button->layoutIfNeeded();
    const Rect title = button->titleLabel()->frame();
    EXPECT_EQ(title.y(), button->spacing()) << "no image: the title starts at the spacing";
    // The title is centred across the 100 point width, so its middle is at 50; the half point of
    // slack allows for rounding of the label's frame.
    EXPECT_NEAR(title.x() + title.width() / 2, 50, 0.5);

    // The four insets and the spacing all differ, so a mixed-up side shows in the sums. The image
    // is centred at (100 - 40) / 2 = 30 and sits at the top; the title starts below it at 30 + 7 =
    // 37.
    button->setImage(solid(40, 30), ControlStateNormal);
    button->setPadding({1, 2, 3, 4});
    button->setSpacing(7);
    // Asks for a new pass outright, so the checks do not depend on whether the setters above
    // schedule one.
    button->setNeedsLayout();
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), Rect(30, 0, 40, 30)) << "padding plays no part in layout";
    EXPECT_EQ(button->titleLabel()->frame().y(), 37);
    // Unlike layout, the fitting size does count the padding: the width is 40 + 2 + 4 = 46, well
    // short of the 500 offered. The title is measured within those 46 points, and the height is 41
    // plus the title's own height.
    const Size fit = button->sizeThatFits({500, 500});
    EXPECT_EQ(fit.width, 40 + 2 + 4);
    const double titleHeight = platform::sizeWithFont("Play", button->titleLabel()->font(), 46,
                                                      button->titleLabel()->lineBreakMode())
                                   .height;
    EXPECT_DOUBLE_EQ(fit.height, 30 + titleHeight + 1 + 3 + 7);
}

TEST_F(ButtonsAndLabelsTest, SwitchButtonStates) {
    // The two sizes differ so that the frame check below shows which image sized the button.
    auto normal = solid(10, 10), switched = solid(12, 12);
    auto button = VXSwitchImageButton::switchImageButtonWithNormalImage(normal, switched);
    // State 0 is the untouched start and looks like state 1. From there taps go 0 to 2, 2 to 1 and
    // 1 to 2, where 2 shows the switched image.
    EXPECT_EQ(button->switchState(), 0);
    EXPECT_EQ(button->frame().size, (Size{10, 10}));
    // The test holds the target for its whole length, because an action is expected to run only
    // while its target is alive.
    auto target = std::make_shared<int>(0);
    std::vector<int> reported;
    button->addTarget(
        target, [&reported](VXSwitchImageButton& b) { reported.push_back(b.switchState()); },
        platform::ControlEventTouchUpInside);
    // A second registration replaces the first: one tap still toggles once.
    button->addTarget(
        target, [&reported](VXSwitchImageButton& b) { reported.push_back(b.switchState()); },
        platform::ControlEventTouchUpInside);
    auto tap = [&] { button->sendActionsForControlEvents(platform::ControlEventTouchUpInside); };

    tap();
    EXPECT_EQ(button->imageForState(ControlStateNormal), switched);
    tap();
    EXPECT_EQ(button->imageForState(ControlStateNormal), normal);
    button->setSwitchState(2);
    EXPECT_EQ(button->imageForState(ControlStateNormal), switched);
    tap();
    EXPECT_EQ(button->imageForState(ControlStateNormal), normal);
    // The first tap reports 2 and the second 1; the direct change to 2 adds nothing, and the third
    // tap reports 1. Each report carries the new state, so the toggle happens before the action is
    // called.
    EXPECT_EQ(reported, (std::vector<int>{2, 1, 1})) << "setSwitchState tells no one";

    // A target without the action, or one that is gone, still toggles the image.
    button->addTarget(target, nullptr, platform::ControlEventTouchUpInside);
    tap();
    EXPECT_EQ(button->switchState(), 2);
    // The target is a temporary that dies at the end of this statement unless the button keeps it
    // alive. The tap must still toggle from 2 to 1, but a -1 in the list would mean the action ran
    // for a dead target.
    button->addTarget(
        std::make_shared<int>(0), [&reported](VXSwitchImageButton&) { reported.push_back(-1); },
        platform::ControlEventTouchUpInside);
    tap();
    EXPECT_EQ(button->switchState(), 1);
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(ButtonsAndLabelsTest, CheckBoxLabelUsesFixedFramesAndForwardsTargets) {
    auto view = MWXCheckBoxLabel::create(Rect(0, 0, 200, 40));
    // These are the frames given at creation. The first layout pass replaces them with a different
    // fixed set, checked further down.
    EXPECT_EQ(view->checkbox()->frame(), Rect(1, 1, 38, 38));
    EXPECT_EQ(view->textLabel()->frame(), Rect(40, 1, 162, 38));
    EXPECT_EQ(view->textLabel()->font().pointSize(), 16);
    view->layoutIfNeeded();
    // Forces a second pass, to show that the frames are set to fixed values and do not drift with
    // repeated layout.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->checkbox()->frame(), Rect(3, 30, 25, 25));
    EXPECT_EQ(view->textLabel()->frame(), Rect(31, 30, 175, 25));
    // A frame shorter than 55 points leaves the box partly outside.
    EXPECT_GT(view->checkbox()->frame().y() + view->checkbox()->frame().height(), view->bounds().height());
    int changes = 0;
    // The action is registered on the outer view while the event is sent from the inner check box,
    // so the count reaches 1 only if the registration is passed on. A null target is accepted
    // here.
    view->addTarget(
        nullptr, [&changes](platform::Control&, platform::Event*) { ++changes; },
        platform::ControlEventValueChanged);
    view->checkbox()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_EQ(changes, 1);
}

TEST_F(ButtonsAndLabelsTest, ScrollLabelFillsOrScrolls) {
    auto label = VXScrollLabel::create(Rect(0, 0, 200, 30));
    label->setText("");
    EXPECT_EQ(label->label()->frame(), label->bounds());
    label->setText("Short");
    // Text narrower than the view gets a label as wide as the view, and the content is the same
    // 200 points, so there is nothing to scroll.
    EXPECT_EQ(label->label()->frame().width(), 200);
    EXPECT_EQ(label->contentSize().width, 200);
    // Eighty letters pass the 200 point width as soon as each is wider than 2.5 points, so the
    // test does not hang on exact font metrics.
    const std::string longText(80, 'W');
    label->setText(longText);
    const double textWidth = label->label()->frame().width();
    EXPECT_GT(textWidth, 200);
    EXPECT_EQ(label->contentSize().width, textWidth);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setNeedsLayout();
    label->layoutIfNeeded();
    // Centring must not apply across when the text is wider than the view: a negative x would put
    // the start of the text out of reach. Vertically the label is still centred, so a height of 20
    // would give y = 5.
    EXPECT_EQ(label->label()->frame().x(), 0);
    EXPECT_DOUBLE_EQ(label->label()->frame().y(), (30 - label->label()->frame().height()) / 2);
    EXPECT_EQ(label->contentOffset().x, 0) << "no automatic scrolling";
    label->setBackgroundColor(platform::Color::grayColor());
    EXPECT_EQ(label->label()->backgroundColor(), platform::Color::grayColor());
}

TEST_F(ButtonsAndLabelsTest, MultiLabelViewLines) {
    auto view = UIMultiLabelView::create(Rect(0, 0, 200, 300));
    EXPECT_TRUE(view->isScrollEnabled());
    view->setTexts({});
    EXPECT_TRUE(view->subviews().empty());

    // The colours must be set before the texts, because the labels take them over when setTexts
    // makes them.
    view->setBackgroundColor(platform::Color::grayColor());
    view->setTextColor(platform::Color::whiteColor());
    view->setTexts({"first", "second", "third"});
    view->layoutIfNeeded();
    ASSERT_EQ(view->subviews().size(), 3u);
    // The qualified call reads the base view's own colour and bypasses the column's version. No
    // colour at all and a fully clear one both pass.
    EXPECT_FALSE(view->View::backgroundColor() && view->View::backgroundColor()->alpha() > 0)
        << "the column itself is not painted";
    // Starts below zero so that a first label at y = 0 passes. After that each label may overlap
    // the one above by less than half a point: if one ends at 20, the next must start below 19.5.
    double lastBottom = -1;
    for (long i = 0; i < 3; ++i) {
        auto label = std::dynamic_pointer_cast<platform::Label>(view->subviews()[static_cast<size_t>(i)]);
        ASSERT_TRUE(label) << i;
        // The tag is the index of the text in the list, which ties each label to its line.
        EXPECT_EQ(label->tag(), i);
        EXPECT_EQ(label->backgroundColor(), platform::Color::grayColor());
        EXPECT_EQ(label->textColor(), platform::Color::whiteColor());
        EXPECT_GT(label->frame().y(), lastBottom - 0.5);
        lastBottom = label->frame().y() + label->frame().height();
    }
    // Changing the look later leaves the existing labels alone.
    view->setTextColor(platform::Color::blackColor());
    EXPECT_EQ(std::static_pointer_cast<platform::Label>(view->subviews()[0])->textColor(),
              platform::Color::whiteColor());
}

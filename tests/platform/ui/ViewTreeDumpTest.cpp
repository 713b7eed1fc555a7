// The view tree listing scripts read: shown views only, screen frames, controls, texts, and views that a
// clipping or scrolling ancestor keeps off screen.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewTreeDump.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

class ViewTreeDumpTest : public KesuTest {};

TEST_F(ViewTreeDumpTest, ListsShownViewsWithScreenFramesTextsAndClipping) {
    auto root = View::create(Rect(10, 20, 300, 400));
    auto label = Label::create(Rect(5, 5, 100, 20));
    label->setText("Line \"one\"\ntwo");
    root->addSubview(label);
    auto button = Button::create(Rect(0, 50, 80, 30));
    button->setTitle("Go", 0);
    root->addSubview(button);
    auto hidden = View::create(Rect(0, 0, 10, 10));
    hidden->setHidden(true);
    hidden->addSubview(Label::create(Rect(0, 0, 10, 10)));
    root->addSubview(hidden);
    auto scroller = ScrollView::create(Rect(0, 100, 300, 100));
    root->addSubview(scroller);
    auto below = Button::create(Rect(0, 150, 300, 40));  // scrolled out of sight
    scroller->addSubview(below);
    auto half = Button::create(Rect(0, 80, 300, 40));  // partly in sight
    scroller->addSubview(half);

    const std::string text = viewTreeText(*root);
    const std::string expected = "0 platform::View 10 20 300 400\n"
                                 "  1 platform::Label 15 25 100 20 \"Line \\\"one\\\"\\ntwo\"\n"
                                 "  1 platform::Button 10 70 80 30 control \"Go\"\n"
                                 "  1 platform::ScrollView 10 120 300 100\n"
                                 "    2 platform::Button 10 270 300 40 control clipped\n"
                                 "    2 platform::Button 10 200 300 40 control\n";
    ASSERT_EQ(text.rfind("screen ", 0), 0u);
    EXPECT_EQ(text.substr(text.find('\n') + 1), expected);
}

}  // namespace

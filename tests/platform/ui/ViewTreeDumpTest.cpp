// The view tree listing scripts read: shown views only, frames in the root's space (a root outside any
// window), controls, texts, and views that a clipping or scrolling ancestor keeps off screen.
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
    button->setTitle(std::string("Go"), ControlStateNormal);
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
    auto unclipped = ScrollView::create(Rect(0, 300, 300, 50));
    unclipped->setClipsToBounds(false);
    root->addSubview(unclipped);
    unclipped->addSubview(Button::create(Rect(0, -40, 300, 30)));  // above it, drawn all the same

    const std::string text = viewTreeText(*root);
    ASSERT_EQ(text.rfind("screen ", 0), 0u);
    for (const char* line : {"\n0 platform::View 0 0 300 400\n",
                             "\n  1 platform::Label 5 5 100 20 \"Line \\\"one\\\"\\ntwo\"\n",
                             "\n  1 platform::Button 0 50 80 30 control \"Go\"\n",
                             "\n  1 platform::ScrollView 0 100 300 100\n",
                             "\n    2 platform::Button 0 250 300 40 control clipped\n",
                             "\n    2 platform::Button 0 180 300 40 control\n",
                             "\n    2 platform::Button 0 260 300 30 control\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    // The hidden view and its label are left out: the one label line is the shown label's.
    EXPECT_EQ(text.find("platform::View 0 0 10 10"), std::string::npos);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXPopButtons.h"
#include "vexo/uikit/VXTabButton.h"

using platform::Color;
using platform::Rect;
using platform::View;
using vexo::VXTabButton;
using namespace vexo::UIViewAdditions;

class TabAndPopButtonsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
    }
    // A 200 × 40 tab control with two titles at (100, 100) in the window, its highlight 60 × 30.
    std::shared_ptr<VXTabButton> makeTab() {
        auto tab = VXTabButton::create({"running", "finished"});
        tab->setBackgroundView(View::create(Rect(0, 0, 200, 40)));
        tab->setHighlightedItemBackgroundView(View::create(Rect(0, 0, 60, 30)));
        tab->setTextColor(Color::grayColor());
        tab->setHighlightedTextColor(Color::whiteColor());
        tab->addTarget(
            this, [this](platform::Control&, platform::Event*) { ++changes; },
            platform::ControlEventValueChanged);
        auto holder = View::create(Rect(100, 100, 300, 100));
        holder->addSubview(tab);
        window->addSubview(holder);
        window->layoutIfNeeded();
        tab->layoutIfNeeded();
        return tab;
    }
    void tapTab(VXTabButton& tab, double x) {
        window->tap({100 + x, 120});
        tab.layoutIfNeeded();
        advance(0.6);
    }
    std::shared_ptr<platform::Window> window;
    int changes = 0;
};

TEST_F(TabAndPopButtonsTest, TouchesSelectTheSegmentUnderThemAndAlwaysReportAChange) {
    auto tab = makeTab();
    ASSERT_EQ(tab->labels().size(), 2u);
    EXPECT_EQ(tab->labels()[1]->frame(), Rect(100, -30, 100, 100));
    EXPECT_EQ(tab->labels()[0]->textColor(), Color::whiteColor());
    EXPECT_EQ(left(*tab->highlightedItemBackgroundView()), 2);
    EXPECT_EQ(top(*tab->highlightedItemBackgroundView()), 5);

    struct Case {
        double x;
        int selected;
    };
    for (const Case& c : {Case{150, 1}, Case{30, 0}, Case{199, 1}, Case{120, 1}}) {
        const int before = changes;
        tapTab(*tab, c.x);
        EXPECT_EQ(tab->selectedIndex(), c.selected) << c.x;
        EXPECT_EQ(changes, before + 1) << c.x;
        const auto& highlight = *tab->highlightedItemBackgroundView();
        if (c.selected == 1) {
            EXPECT_EQ(right(highlight), 198);
        } else {
            EXPECT_EQ(left(highlight), 2);
        }
        EXPECT_EQ(tab->labels()[c.selected]->textColor(), Color::whiteColor());
        EXPECT_EQ(tab->labels()[1 - c.selected]->textColor(), Color::grayColor());
        EXPECT_EQ(tab->selectedTitle(), c.selected ? "finished" : "running");
    }
}

TEST_F(TabAndPopButtonsTest, TouchesPastEitherEndSelectTheEndSegments) {
    auto tab = makeTab();
    // A touch that ends outside still belongs to the control where it began.
    window->injectTouch(1, platform::TouchPhase::Began, {290, 120});
    window->injectTouch(1, platform::TouchPhase::Ended, {400, 120});
    EXPECT_EQ(tab->selectedIndex(), 1);
    window->injectTouch(2, platform::TouchPhase::Began, {105, 120});
    window->injectTouch(2, platform::TouchPhase::Ended, {20, 120});
    EXPECT_EQ(tab->selectedIndex(), 0);
    EXPECT_EQ(changes, 2);

    tab->setSelectedIndex(-1);
    EXPECT_EQ(tab->selectedTitle(), "finished");
    tab->setSelectedIndex(7);
    EXPECT_EQ(tab->selectedTitle(), "finished");
    tab->layoutIfNeeded();
    EXPECT_EQ(tab->labels()[0]->textColor(), Color::grayColor());
    EXPECT_EQ(tab->labels()[1]->textColor(), Color::grayColor());

    auto untitled = VXTabButton::create({});
    EXPECT_FALSE(untitled->selectedTitle().has_value());
}

TEST_F(TabAndPopButtonsTest, BackgroundAndHighlightViewsAreInstalledByTag) {
    auto tab = VXTabButton::create({"a", "b"});
    EXPECT_EQ(tab->frame(), Rect());
    auto first = View::create(Rect(5, 5, 100, 20));
    tab->setBackgroundView(first);
    auto second = View::create(Rect(7, 8, 180, 30));
    tab->setBackgroundView(second);
    EXPECT_EQ(tab->frame(), Rect(0, 0, 180, 30));
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview().get(), tab.get());
    EXPECT_EQ(second->tag(), VXTabButton::kBackgroundViewTag);
    EXPECT_EQ(second->frame(), Rect(7, 8, 180, 30));
    tab->setBackgroundView(nullptr);
    EXPECT_EQ(tab->frame(), Rect());
    EXPECT_EQ(second->superview(), nullptr);

    auto highlight = View::create(Rect(0, 0, 40, 10));
    tab->setHighlightedItemBackgroundView(highlight);
    tab->setHighlightedItemBackgroundView(View::create(Rect(0, 0, 40, 10)));
    EXPECT_EQ(highlight->superview(), nullptr);
    int tagged = 0;
    for (const auto& subview : tab->subviews()) tagged += subview->tag() == VXTabButton::kHighlightViewTag;
    EXPECT_EQ(tagged, 1);

    tab->setTitles({"x", "y", "z"});
    EXPECT_EQ(tab->labels().size(), 3u);
    EXPECT_EQ(tab->labels()[2]->text(), "z");
}

TEST_F(TabAndPopButtonsTest, PopPanelSpacesItsButtonsAndTogglesBack) {
    auto parent = View::create(Rect(0, 500, 320, 50));
    window->addSubview(parent);
    std::vector<std::shared_ptr<platform::Button>> buttons;
    for (int i = 0; i < 3; ++i) buttons.push_back(platform::Button::create(Rect(0, 0, 60, 40)));
    auto pop = vexo::VXPopButtons::create(Rect(0, 0, 320, 50), buttons);
    parent->addSubview(pop);
    window->layoutIfNeeded();
    advance(0.6);
    ASSERT_EQ(width(*pop->btnControl()), 40);
    EXPECT_EQ(left(*buttons[0]), 25);
    EXPECT_EQ(left(*buttons[1]), 110);
    EXPECT_EQ(left(*buttons[2]), 195);
    EXPECT_EQ(buttons[0]->superview(), pop->btnsView());
    EXPECT_EQ(pop->btnsView()->frame(), Rect(320, 0, 280, 47));

    struct State {
        bool hidden;
        Rect control, toggle;
        double panelLeft;
        std::shared_ptr<platform::Image> image;
    };
    const State hidden{true, Rect(280, 0, 320, 50), Rect(0, 0, 40, 40), 320, vexo::VXImage::webButtonOut()};
    const State shown{false, Rect(0, 0, 320, 50), Rect(280, 0, 40, 40), 0, vexo::VXImage::webButtonIn()};
    auto check = [&](const State& s, const char* when) {
        EXPECT_EQ(pop->buttonsHidden(), s.hidden) << when;
        EXPECT_EQ(pop->frame(), s.control) << when;
        EXPECT_EQ(pop->btnControl()->frame(), s.toggle) << when;
        EXPECT_EQ(left(*pop->btnsView()), s.panelLeft) << when;
        EXPECT_EQ(pop->btnControl()->imageForState(platform::ControlStateNormal), s.image) << when;
    };
    check(hidden, "at start");
    window->tap({285, 520});
    advance(0.6);
    check(shown, "after one press");
    window->tap({285, 520});
    advance(0.6);
    check(hidden, "after two presses");
    pop->hideBtns();
    check(hidden, "hideBtns while hidden");
}

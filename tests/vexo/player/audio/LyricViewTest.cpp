// The lyric lines and the audio player view: the looks of normal and highlighted lines, and the slide
// that puts the highlighted line's top at the middle of the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/player/common/VXPlayerControlView.h"
#include "vexo/player/common/VXPlayerLeftView.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"
#include "vexo/player/audio/VXLyricView.h"

namespace {

using vexo::VXAudioPlayerView;

class LyricViewTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::Screen::mainScreen()->setSize({1024, 768});
        view = VXAudioPlayerView::create({0, 0, 1024, 768});
        view->layoutIfNeeded();
    }
    const std::vector<std::shared_ptr<platform::View>>& lines() const {
        return view->lyricView()->subviews();
    }
    platform::Label& line(std::size_t i) const { return static_cast<platform::Label&>(*lines().at(i)); }
    bool highlighted(std::size_t i) const {
        return line(i).textColor() == platform::Color::blueColor() && line(i).font().isBold();
    }
    int highlightedCount() const {
        int n = 0;
        for (std::size_t i = 0; i < lines().size(); ++i) n += highlighted(i);
        return n;
    }
    // The lyric view's top in the player view.
    double lyricTop() const {
        return view->lyricView()->convertRectToView(view->lyricView()->bounds(), view.get()).origin.y;
    }

    std::shared_ptr<VXAudioPlayerView> view;
    const std::vector<std::string> texts{"Title", "[00:01.00]one", "[00:02.00]two", "[00:03.00]three"};
};

TEST_F(LyricViewTest, TheLinesLieBehindTheControlsAndTakeNoTouches) {
    auto lyric = view->lyricView();
    EXPECT_EQ(view->subviews().front(), view->lyricArea());
    EXPECT_EQ(lyric->superview(), view->lyricArea());
    EXPECT_EQ(lyric->frame().size, view->bounds().size);
    EXPECT_FALSE(lyric->isUserInteractionEnabled());
    EXPECT_FALSE(view->lyricArea()->isUserInteractionEnabled());
    platform::Screen::mainScreen()->setSize({768, 1024});
    view->setFrame({0, 0, 768, 1024});
    view->layoutIfNeeded();
    EXPECT_EQ(lyric->frame().size, (platform::Size{768, 1024})) << "resizes with the view";
}

TEST_F(LyricViewTest, ShownLinesAreNormalUntilOneIsHighlighted) {
    view->showLyric(texts);
    ASSERT_EQ(lines().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(line(i).text(), texts[i]);
        EXPECT_EQ(line(i).textColor(), platform::Color::whiteColor());
        EXPECT_EQ(line(i).font().pointSize(), 16);
        EXPECT_FALSE(line(i).font().isBold());
    }
    EXPECT_EQ(view->lyricView()->backgroundColor(), platform::Color::blackColor());

    view->setCurrentHighlightedIndex(2);
    EXPECT_TRUE(highlighted(2));
    EXPECT_EQ(line(2).font().pointSize(), 20);
    EXPECT_EQ(highlightedCount(), 1);
    const double lineTop = view->lyricView()->subviews()[2]->frame().origin.y;
    EXPECT_DOUBLE_EQ(lyricTop(), 768 / 2.0 - lineTop) << "the highlighted line's top at the middle";

    view->MoveToNextLine();
    EXPECT_TRUE(highlighted(3));
    EXPECT_EQ(highlightedCount(), 1);
    EXPECT_DOUBLE_EQ(lyricTop(), 384 - view->lyricView()->subviews()[3]->frame().origin.y);

    view->MoveToNextLine();
    EXPECT_EQ(highlightedCount(), 0) << "past the last line nothing is highlighted";
    EXPECT_DOUBLE_EQ(lyricTop(), 384);
}

TEST_F(LyricViewTest, EveryLineOfALyricTallerThanTheViewShowsAtTheMiddleWhenHighlighted) {
    // Sixty lines stand well past the view's top and bottom edges.
    std::vector<std::string> song;
    for (int i = 0; i < 60; ++i) song.push_back("[00:" + std::to_string(10 + i) + ".00]line " + std::to_string(i));
    auto window = platform::Window::create(platform::Screen::mainScreen()->bounds());
    window->addSubview(view);
    window->makeKeyAndVisible();
    view->showLyric(song);
    for (int index : {0, 30, 59}) {
        SCOPED_TRACE(index);
        view->setCurrentHighlightedIndex(index);
        advance(1);
        window->layoutIfNeeded();
        auto shot = platform::Application::sharedApplication()->screenSnapshot(1.0);
        ASSERT_TRUE(shot);
        int blue = 0;
        for (int y = 384; y < 408; ++y)
            for (int x = 0; x < 1024; ++x) {
                const auto c = shot->pixelAt(x, y);
                blue += c.blue() > 0.7 && c.red() < 0.3 && c.green() < 0.3;
            }
        EXPECT_GT(blue, 50) << "the highlighted line is drawn below the middle";
    }
}

TEST_F(LyricViewTest, NoLineIsDrawnOverTheControlsOrBelowTheTransportBar) {
    // Sixty lines with the highlight on the middle one reach past the view's top and bottom edges. The
    // controls look the same with the lines as without them, in both orientations, and the highlighted
    // line shows at the middle.
    std::vector<std::string> song;
    for (int i = 0; i < 60; ++i) song.push_back("[00:" + std::to_string(10 + i) + ".00]line " + std::to_string(i));
    for (platform::Size size : {platform::Size{1024, 768}, platform::Size{768, 1024}}) {
        SCOPED_TRACE(size.width);
        platform::Screen::mainScreen()->setSize(size);
        auto window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        view = VXAudioPlayerView::create({{}, size});
        window->addSubview(view);
        window->makeKeyAndVisible();
        auto shoot = [&](const std::vector<std::string>& lines) {
            view->showLyric(lines);
            view->setCurrentHighlightedIndex(30);
            advance(1);
            window->layoutIfNeeded();
            return platform::Application::sharedApplication()->screenSnapshot(1.0);
        };
        const auto with = shoot(song);
        const auto without = shoot({});
        ASSERT_TRUE(with && without);
        const platform::Rect panel = view->controlPanelView()->frame();
        // The top bar, the side column, and the transport bar with everything below it.
        const platform::Rect controls[] = {view->naviBar()->frame(), view->leftCtlView()->frame(),
                                           {0, panel.y(), size.width, size.height - panel.y()}};
        for (const platform::Rect& r : controls) {
            int differing = 0;
            for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
                for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x)
                    differing += !(with->pixelAt(x, y) == without->pixelAt(x, y));
            EXPECT_EQ(differing, 0) << "lines drawn over the controls at " << r.x() << "," << r.y() << " "
                                    << r.width() << "x" << r.height();
        }
        int blue = 0;
        const int middle = static_cast<int>(size.height / 2);
        for (int y = middle; y < middle + 24; ++y)
            for (int x = 0; x < static_cast<int>(size.width); ++x) {
                const auto c = with->pixelAt(x, y);
                blue += c.blue() > 0.7 && c.red() < 0.3 && c.green() < 0.3;
            }
        EXPECT_GT(blue, 50) << "the highlighted line is not drawn at the middle";
        window->setHidden(true);
    }
}

TEST_F(LyricViewTest, IndicesOutsideTheLinesChangeNoLine) {
    view->showLyric(texts);
    view->setCurrentHighlightedIndex(0);
    view->lyricView()->setLabelToNomal(-1);
    EXPECT_TRUE(highlighted(0)) << "-1 touches no line";

    for (int index : {4, 2147483647, -2}) {
        view->setCurrentHighlightedIndex(index);
        EXPECT_EQ(highlightedCount(), 0) << index;
        EXPECT_DOUBLE_EQ(lyricTop(), 384) << index;
    }
    view->MoveToNextLine();
    EXPECT_EQ(view->lyricView()->currentHighlightedIndex(), -1) << "from -2 one line on";
    view->setCurrentHighlightedIndex(2147483647);
    view->MoveToNextLine();
    EXPECT_EQ(view->lyricView()->currentHighlightedIndex(), -2147483647 - 1) << "one on from the largest";
    EXPECT_EQ(highlightedCount(), 0);
    EXPECT_DOUBLE_EQ(lyricTop(), 384);

    view->showLyric({});
    EXPECT_TRUE(lines().empty());
    view->setCurrentHighlightedIndex(0);
    EXPECT_DOUBLE_EQ(lyricTop(), 384);
}

}  // namespace

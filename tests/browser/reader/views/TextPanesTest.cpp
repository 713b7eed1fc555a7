#include <gtest/gtest.h>

#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/reader/views/RSSImageStoryTextViews.h"
#include "browser/shell/utilities/RTAttributedLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::Rect;

namespace {

struct TextSource : RSSImageStoryNavigationTextViewDataSource, RSSImageStoryNavigationTextViewDelegate {
    std::string title = "标题", description = "摘要";
    std::vector<std::string> clicked;
    std::string titleForNavigationTextView(RSSImageStoryNavigationTextView&) override { return title; }
    std::string releaseTimeForNavigationTextView(RSSImageStoryNavigationTextView&) override {
        return "2026/12/13 06:00";
    }
    std::string orignialUrlForNavigationTextView(RSSImageStoryNavigationTextView&) override {
        return "http://127.0.0.1:9/a";
    }
    std::string descriptionForNavigationTextView(RSSImageStoryNavigationTextView&) override {
        return description;
    }
    void navigationTextViewClickedForUrl(RSSImageStoryNavigationTextView&, const std::string& url) override {
        clicked.push_back(url);
    }
};

struct SwipeDelegate : RSSImageStoryDetailViewDelegate {
    std::vector<bool> moves;
    int backs = 0;
    void backToNavigationViewFordDetailView(RSSImageStoryDetailView&) override { ++backs; }
    void detailViewNavigationTo(RSSImageStoryDetailView&, bool next) override { moves.push_back(next); }
};

std::string repeated(const std::string& word, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += word;
    return out;
}

}  // namespace

class TextPanesTest : public KesuTest {};

TEST_F(TextPanesTest, TheTextColumnLayoutAndItsFittedFonts) {
    auto source = std::make_shared<TextSource>();
    auto column = RSSImageStoryNavigationTextView::create({0, 0, 300, 600});
    column->setDataSource(source);
    column->setDelegate(source);
    column->layoutSubviews();
    EXPECT_EQ(column->titleLabel()->frame(), (Rect{5, 6, 295, 150}));
    EXPECT_EQ(column->releaseTimeLabel()->frame(), (Rect{5, 156, 150, 42}));
    EXPECT_EQ(column->descriptionLabel()->frame(), (Rect{5, 208, 295, 390}));
    EXPECT_EQ(column->readOriginalTextButton()->frame(), (Rect{5 + 150 + 10, 156, 150, 42}));
    EXPECT_EQ(column->titleLabel()->font().pointSize(), 30);  // short: keeps its font
    EXPECT_EQ(column->releaseTimeLabel()->text(), "2026/12/13 06:00");

    struct Case {
        int words;
        double size;
    };
    // A title that fits only at a smaller size steps down; one too long even at 26 keeps its font.
    for (Case c : {Case{13, 0}, Case{2000, 30}}) {
        source->title = repeated("长标题", c.words);
        auto fresh = RSSImageStoryNavigationTextView::create({0, 0, 300, 600});
        fresh->setDataSource(source);
        fresh->layoutSubviews();
        if (c.size > 0) {
            EXPECT_EQ(fresh->titleLabel()->font().pointSize(), c.size);
        } else {
            EXPECT_LT(fresh->titleLabel()->font().pointSize(), 30);
            EXPECT_GE(fresh->titleLabel()->font().pointSize(), 26);
        }
    }
    column->handleButtonPressed();
    EXPECT_EQ(source->clicked, std::vector<std::string>{"http://127.0.0.1:9/a"});
}

TEST_F(TextPanesTest, TheSinglePicturePageSwipesAndGoesBack) {
    auto delegate = std::make_shared<SwipeDelegate>();
    auto page = RSSImageStoryDetailView::create({0, 0, 1024, 768});
    page->setDelegate(delegate);
    page->setDetailTextView(RSSImageStoryDetailTextView::create());
    page->layoutSubviews();
    Rect caption = page->detailTextView()->frame();
    EXPECT_NEAR(caption.origin.y, 768 - 768 * 0.13, 1e-9);
    EXPECT_NEAR(caption.size.height, 768 * 0.13, 1e-9);
    EXPECT_EQ(caption.size.width, 1024);
    EXPECT_EQ(page->toolBar()->frame(), (Rect{0, 768 - 47, 1024, 47}));
    // Only a pan of more than 50 points to the right says NO.
    for (double x : {60.0, 50.0, 40.0, -80.0}) page->handlePanOperation(x);
    EXPECT_EQ(delegate->moves, (std::vector<bool>{false, true, true, true}));
    page->handleDoubleTapOperation();
    EXPECT_EQ(delegate->backs, 1);
}

// The caption box lays its title over the top 40 % and its description below, with the source's texts.
TEST_F(TextPanesTest, TheCaptionBoxLaysOutItsTexts) {
    struct CaptionSource : RSSImageStoryDetailTextViewDataSource {
        std::string titleForDetailTextView(RSSImageStoryDetailTextView&) override { return "标题"; }
        std::string descriptionForDetailTextView(RSSImageStoryDetailTextView&) override { return "说明"; }
    };
    auto source = std::make_shared<CaptionSource>();
    auto caption = RSSImageStoryDetailTextView::create({0, 0, 1000, 100});
    caption->setDataSource(source);
    caption->layoutSubviews();
    EXPECT_EQ(caption->titleLabel()->frame(), (Rect{30, 10, 967, 40}));
    EXPECT_EQ(caption->descriptionLabel()->frame(), (Rect{30, 60, 967, 30}));
    EXPECT_EQ(caption->titleLabel()->text(), "标题");
    EXPECT_EQ(caption->descriptionLabel()->text(), "说明");
}

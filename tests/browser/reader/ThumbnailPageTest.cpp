// A thumbnail page built from a laid-out group: the cell kind per style, cells and lines scaled to the page
// for its orientation, the article cell's title, source and date line, the teaser's cut, the picture cell's
// crop, the microblog cell's parts and header, and the page's cell lookup and selection.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleGroup.h"
#include "browser/reader/views/RSSThumbnailBottomBarView.h"
#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "browser/reader/views/RSSThumbnailPageCellStory.h"
#include "browser/reader/views/RSSThumbnailPagePictureCell.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/reader/views/SeparatorLine.h"
#include "browser/reader/views/TextLayoutLabel.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/reader/views/WeiboThumbnailPageCell.h"
#include "browser/reader/views/WeiboThumbnailTitleView.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "browser/microblog/WeiboModels.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StringDrawing.h"
#include "tests/support/KesuTest.h"

using browser::Article;
using browser::LayoutRect;
using browser::RSSThumbnailPageView;
using platform::Rect;

namespace {

// An article laid out at `cell` on a 768 x 1004 portrait page and at `landscapeCell` on 1024 x 748.
std::shared_ptr<Article> article(std::int64_t id, int style, LayoutRect cell, LayoutRect landscapeCell) {
    auto item = std::make_shared<Article>();
    item->channel = "c1";
    item->contentid = id;
    item->title = "Title " + std::to_string(id);
    item->author = "Source";
    // 1796781600 is 02:00 UTC on 9 December 2026, which reads as 10:00 in the Asia/Shanghai zone
    // the fixture sets. The date strings expected further down depend on this pair.
    item->pubDate = platform::Date(1796781600);
    auto& portrait = item->layout.portraitLayout;
    // The second rectangle is the page the cell was laid out on. Scaling compares the real page or
    // cell size with these stored sizes, so a cell created at its stored size keeps its rectangles
    // unscaled.
    portrait.frame = {cell, {0, 0, 768, 1004}};
    // The inner rectangles depend on the cell's size. For a 600 x 500 cell the title is {16, 16,
    // 568, 80}, the picture {16, 100, 568, 250} and the text {16, 360, 568, 60}, which starts 10
    // points below the picture.
    portrait.titleFrame = {16, 16, cell.width - 32, 80};
    portrait.imageFrame = {16, 100, cell.width - 32, cell.height / 2};
    portrait.textFrame = {16, 110 + cell.height / 2, cell.width - 32, 60};
    portrait.titleFontSize = 30;
    portrait.style = style;
    auto& landscape = item->layout.landscapeLayout;
    // The copy keeps the title, picture and text rectangles computed from the portrait cell, even
    // where the landscape cell has another width. A test that needs true landscape rectangles must
    // set them itself, as the microblog one does.
    landscape = portrait;
    landscape.frame = {landscapeCell, {0, 0, 1024, 748}};
    // The requested style is kept in the portrait layout alone. The first test still finds a
    // picture cell and a microblog cell after turning to landscape, so turning the page does not
    // rebuild the cells as style 0.
    landscape.style = 0;
    return item;
}

// Counts the selections a page reports and ignores which cell was meant, so a test can tell a
// missing call or a repeated one from a single call.
struct Selection : browser::RSSThumbnailPageViewDelegate {
    int selected = 0;
    void rssThumbnailPageViewDidSelectCell(RSSThumbnailPageView&, browser::ThumbnailPageCell&) override {
        ++selected;
    }
};

}  // namespace

class ThumbnailPageTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // Formatted dates depend on the wall clock's zone. SetUp runs before every test of the
        // fixture, so a test that switches the zone, as the last one does, cannot disturb the
        // next.
        platform::WallClock::setTimeZone("Asia/Shanghai");
    }
};

TEST_F(ThumbnailPageTest, CellsAndLinesFollowTheLayoutForTheOrientation) {
    // The cells tile both pages. In portrait one cell 400 high lies over two that are 604 high,
    // giving 1004; in landscape one fills the left half and two of 374 stack on the right, giving
    // 748. Swapping the orientations therefore gives visibly different frames.
    auto group = browser::ArticleGroup::initWithArticles(
        {article(3, 0, {0, 0, 768, 400}, {0, 0, 512, 748}), article(2, 1, {0, 400, 384, 604}, {512, 0, 512, 374}),
         article(1, 2, {384, 400, 384, 604}, {512, 374, 512, 374})});
    group->layout.linesCount = 1;
    group->layout.portraitLines[0] = {4, {32, 420, 700, 10}};
    group->layout.landscapeLines[0] = {4, {9, 420, 745, 10}};
    auto page = RSSThumbnailPageView::create({0, 0, 768, 1004}, group);
    auto selection = std::make_shared<Selection>();
    page->setDelegate(selection);

    // The count is asserted, not just expected, because the lines below index the vector and must
    // not run on a shorter one.
    ASSERT_EQ(page->cellViews().size(), 3u);
    // A dynamic cast also succeeds for a derived type, so a positive check alone may not tell two
    // related kinds apart. The negative checks rule out the neighbouring kind.
    EXPECT_TRUE(std::dynamic_pointer_cast<browser::RSSThumbnailPageCell>(page->cellViews()[0]));
    EXPECT_FALSE(std::dynamic_pointer_cast<browser::RSSThumbnailPagePictureCell>(page->cellViews()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<browser::RSSThumbnailPagePictureCell>(page->cellViews()[1]));
    EXPECT_FALSE(std::dynamic_pointer_cast<browser::RSSThumbnailPageCell>(page->cellViews()[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<browser::WeiboThumbnailPageCell>(page->cellViews()[2]));
    EXPECT_EQ(page->cellViews()[1]->frame(), Rect(0, 400, 384, 604));
    // Lines lie above the cells.
    ASSERT_EQ(page->lineViews().size(), 1u);
    // The last subview is drawn on top, so being at the back of the list is what puts the line
    // above the cells.
    EXPECT_EQ(page->subviews().back(), page->lineViews()[0]);

    // Layout is driven by hand throughout: a test changes the frame, calls layoutSubviews, and
    // only then reads the orientation and the frames.
    page->layoutSubviews();
    EXPECT_FALSE(page->isLandscape());
    EXPECT_EQ(page->lineViews()[0]->frame(), Rect(32, 418, 700, 15));

    page->setFrame({0, 0, 1024, 748});
    page->layoutSubviews();
    EXPECT_TRUE(page->isLandscape());
    // In landscape the line stands upright. The stored rectangle is 745 wide and 10 high, while
    // the resulting frame is 15 wide and 725 high; in portrait the long side stayed horizontal,
    // with the same thickness of 15.
    EXPECT_EQ(page->lineViews()[0]->frame(), Rect(426, 8, 15, 725));
    EXPECT_EQ(page->cellViews()[2]->frame(), Rect(512, 374, 512, 374));
    // The article cell takes the page's orientation, not its own taller-than-wide shape.
    auto feed = std::dynamic_pointer_cast<browser::RSSThumbnailPageCell>(page->cellViews()[0]);
    feed->layoutSubviews();
    EXPECT_TRUE(feed->isLandscape());
    // Scaled to a page of another size, truncated toward zero (500.49 and 350.49 here).
    page->setFrame({0, 0, 1001, 701});
    page->layoutSubviews();
    EXPECT_EQ(page->cellViews()[1]->frame(), Rect(500, 0, 500, 350));

    // Lookup finds feed cells, picture cells included; a click reaches the delegate.
    EXPECT_EQ(page->findCellForArticle(*article(2, 0, {}, {})), page->cellViews()[1]);
    EXPECT_FALSE(page->findCellForArticle(*article(1, 0, {}, {})));
    page->cellViews()[0]->doClick();
    EXPECT_EQ(selection->selected, 1);

    // A layout pass with more lines than the group counts leaves them where they are.
    const Rect before = page->lineViews()[0]->frame();
    // The group is changed after the page was built, so one line view now faces a count of zero.
    // The page also turns back to portrait, where a line that was still being placed would move to
    // {32, 418, 700, 15}, so an unchanged frame proves that it was skipped.
    group->layout.linesCount = 0;
    page->setFrame({0, 0, 768, 1004});
    page->layoutSubviews();
    EXPECT_EQ(page->lineViews()[0]->frame(), before);
}

TEST_F(ThumbnailPageTest, ArticleCellTitleSourceAndDateLine) {
    // Text widths are measured here instead of written as numbers, because they depend on the
    // installed font. The font and its size must match those of the cell's source and date labels;
    // the huge width limit keeps the text from wrapping.
    const platform::Font small = platform::Font::fontWithName("STHeitiSC-Medium", 14);
    const double sourceWidth = platform::sizeWithFont("源自：Source", small, {1e9, 15}).width;
    const std::string date = "日期：2026-12-09 10:00";
    const double dateWidth = platform::sizeWithFont(date, small, {1e9, 15}).width;

    struct Case {
        const char* name;
        std::string author;
        double titleWidth;  // the title band's width in the cell
        double sourceShown, dateX;
    };
    // Title x is 16: enough room; 12 points short; no author (the date starts where the source would).
    const double fits = std::ceil(sourceWidth + 10 + dateWidth) + 50;
    // A whole-point title width (the cell truncates its rectangles) that the line overruns by about 12.
    const double short12 = std::ceil(sourceWidth + 10 + dateWidth) - 12;
    const double overflow = 16 + sourceWidth + 10 + dateWidth - (16 + short12);
    ASSERT_GT(overflow, 11);
    // The overrun is taken from the source label, and the date moves left by the same amount at
    // its full width. With no author the source has zero width and the gap of 10 goes as well, so
    // the date starts at 16.
    const Case cases[] = {
        {"fits", "Source", fits, sourceWidth, 16 + sourceWidth + 10},
        {"12 over", "Source", short12, sourceWidth - overflow, 16 + sourceWidth + 10 - overflow},
        {"no author", "", fits, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = article(5, 0, {0, 0, 600, 500}, {0, 0, 600, 500});
        item->author = c.author;
        item->layout.portraitLayout.titleFrame = {16, 16, static_cast<float>(c.titleWidth), 80};
        // Both orientations get the same title rectangle, so the case does not depend on which one
        // a 600 x 500 cell picks.
        item->layout.landscapeLayout.titleFrame = item->layout.portraitLayout.titleFrame;
        auto cell = browser::RSSThumbnailPageCell::create({0, 0, 600, 500}, item);
        cell->layoutSubviews();
        // The label is 20 points lower than the layout's title rectangle, 80 - 20 = 60. The source
        // and date line then starts 5 points under it, at 16 + 60 + 5 = 81.
        EXPECT_EQ(cell->titleLabel()->frame(), Rect(16, 16, std::trunc(c.titleWidth), 60));
        EXPECT_EQ(cell->titleLabel()->font().pointSize(), 30);
        const Rect source = cell->sourceLabel()->frame();
        EXPECT_EQ(source.origin.y, 16 + 60 + 5);
        EXPECT_NEAR(source.size.width, c.sourceShown, 1e-9);
        EXPECT_EQ(cell->sourceLabel()->text(), c.author.empty() ? "" : "源自：" + c.author);
        EXPECT_EQ(cell->dateLabel()->text(), date);
        EXPECT_NEAR(cell->dateLabel()->frame().origin.x, c.dateX, 1e-9);
        EXPECT_NEAR(cell->dateLabel()->frame().size.width, dateWidth, 1e-9);
    }

    // Half the layout's width and 0.4 of its height: x and widths halve, y and heights take 0.4, truncated.
    auto item = article(6, 0, {0, 0, 600, 500}, {0, 0, 600, 500});
    auto cell = browser::RSSThumbnailPageCell::create({0, 0, 300, 200}, item);
    cell->layoutSubviews();
    EXPECT_EQ(cell->getImageFrame(), Rect(8, 40, 284, 100));
    // The 20 points come off after scaling: 80 * 0.4 = 32, and 32 - 20 = 12. Taking them off first
    // would give 60 * 0.4 = 24. The y of 16 * 0.4 = 6.4 is cut to 6.
    EXPECT_EQ(cell->getTitleFrame(), Rect(8, 6, 284, 12));

    // Another article given to the cell: its texts as they stand, the date as a bare day.
    auto other = article(7, 0, {0, 0, 600, 500}, {0, 0, 600, 500});
    // Body and teaser get different texts so that the content label shows which one setArticle
    // uses: the body. The source likewise appears without the prefix seen in the cases above.
    other->body = "The body";
    other->thumbnailText = "The teaser";
    cell->setArticle(other);
    EXPECT_EQ(cell->article(), other);
    EXPECT_EQ(cell->titleLabel()->text(), "Title 7");
    EXPECT_EQ(cell->sourceLabel()->text(), "Source");
    EXPECT_EQ(cell->dateLabel()->text(), "20261209");
    EXPECT_EQ(cell->contentLabel()->text(), "The body");
    // A null article is valid input and empties the four labels, so no text of the previous
    // article stays behind.
    cell->setArticle(nullptr);
    for (const auto& label : {cell->titleLabel(), cell->sourceLabel(), cell->dateLabel()})
        EXPECT_EQ(label->text(), "");
    EXPECT_EQ(cell->contentLabel()->text(), "");
}

// The labels' colours come from the reader's colour keys, the "Read" ones for an article already read.
TEST_F(ThumbnailPageTest, ArticleCellColoursFollowTheReadFlag) {
    using browser::GlobalDictionary;
    const char* const keys[] = {"GlobalDictionaryKeyRSSReaderCellTitleFontColor",
                                "GlobalDictionaryKeyRSSReaderCellDateFontColor",
                                "GlobalDictionaryKeyRSSReaderCellTextFontColor"};
    // The colours must be in the dictionary before the cells are created, since a cell keeps the
    // colours it was given at creation. Unread colours are shades of red and read ones shades of
    // green, so a wrong key or a wrong suffix shows up as a different colour.
    for (int i = 0; i < 3; ++i) {
        GlobalDictionary::setObject(std::make_shared<platform::Color>(0.1 * (i + 1), 0, 0), keys[i]);
        GlobalDictionary::setObject(std::make_shared<platform::Color>(0, 0.1 * (i + 1), 0),
                                    std::string(keys[i]) + "Read");
    }
    for (bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "unread");
        auto item = article(5, 0, {0, 0, 600, 500}, {0, 0, 600, 500});
        item->read = read;
        auto cell = browser::RSSThumbnailPageCell::create({0, 0, 600, 500}, item);
        auto colour = [read](int i) {
            return read ? platform::Color(0, 0.1 * (i + 1), 0) : platform::Color(0.1 * (i + 1), 0, 0);
        };
        EXPECT_EQ(cell->titleLabel()->textColor(), colour(0));
        // Source and date share the date key, so changing that key recolours both labels.
        EXPECT_EQ(cell->sourceLabel()->textColor(), colour(1));
        EXPECT_EQ(cell->dateLabel()->textColor(), colour(1));
        EXPECT_EQ(cell->contentLabel()->textColor(), colour(2));
        // Marking the article read later leaves the cell's colours as they were.
        item->read = !read;
        cell->layoutSubviews();
        EXPECT_EQ(cell->titleLabel()->textColor(), colour(0));
    }
}

TEST_F(ThumbnailPageTest, TeaserCutAndPictureCrop) {
    auto label = browser::TextLayoutLabel::create({0, 0, 100, 60});
    label->setFont(platform::Font::fontWithName("STHeitiSC-Light", 16));
    label->setLinesSpacing(9);
    // The capacity worked out below has no term for character spacing, so the label's default of 2
    // must be switched off for the two to agree.
    label->setCharacterSpacing(0);
    const double wide = platform::sizeWithFont("好", label->font(), {1e9, label->font().lineHeight()}).width;
    // Whole lines are counted first, then the characters that fit on them. With a line height of
    // 20 and a character 16 wide, trunc(60 / 29) = 2 lines and 2 * 100 / 16 = 12.5, giving 12.
    const long capacity =
        static_cast<long>(std::trunc(std::trunc(60 / (label->font().lineHeight() + 9)) * 100 / wide));
    ASSERT_GT(capacity, 1);
    EXPECT_EQ(label->capacity(), capacity);
    std::string full, shorter;
    // Capacity counts characters, not bytes; this one takes three bytes in UTF-8. A text exactly
    // as long as the capacity is already cut, to one character fewer plus the dots, so the longest
    // text shown whole has capacity - 1 characters.
    for (long i = 0; i < capacity; ++i) full += "字";
    for (long i = 0; i + 1 < capacity; ++i) shorter += "字";
    label->setText(full);
    EXPECT_EQ(label->displayText(), shorter + "...");
    label->setText(shorter);
    EXPECT_EQ(label->displayText(), shorter);
    EXPECT_EQ(browser::TextLayoutLabel::create()->characterSpacing(), 2);
    EXPECT_EQ(browser::TextLayoutLabel::create()->linesSpacing(), 5);
    // Drawn into a context left with another text matrix: the identity one, the cut text on the top line.
    platform::GraphicsContext::beginImageContext({100, 60}, false, 1);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    // A context's text matrix persists between drawing calls, so a label that relied on the one it
    // found would draw its glyphs at twice the size here.
    ctx->setTextMatrix(platform::AffineTransform::scale(2, 2));
    label->setText(full);
    label->drawTextInRect({0, 0, 1, 1});
    EXPECT_TRUE(ctx->textMatrix().isIdentity());
    auto drawn = platform::GraphicsContext::imageFromCurrentImageContext();
    platform::GraphicsContext::endImageContext();
    const int lineHeight = static_cast<int>(label->font().lineHeight());
    bool inkOnTopLine = false;
    // The image scale is 1, so pixels and points coincide. The search stops at the first pixel
    // more than half opaque, which keeps faint smoothing at glyph edges from counting as text.
    for (int y = 0; y < lineHeight && !inkOnTopLine; ++y)
        for (int x = 0; x < 100 && !inkOnTopLine; ++x) inkOnTopLine = drawn->pixelAt(x, y).alpha() > 0.5;
    EXPECT_TRUE(inkOnTopLine);

    using Cell = browser::RSSThumbnailPagePictureCell;
    // Scaled to a width of 200, the first picture is 400 high, twice the view, and gets an offset.
    // The second is 240 high, 1.2 times the view, and gets none. A picture of zero width gives 0
    // instead of a division by zero.
    EXPECT_NEAR(Cell::ratio(0.1, {0, 0, 200, 200}, {1000, 2000}), 0.15, 1e-12);
    EXPECT_EQ(Cell::ratio(0.1, {0, 0, 200, 200}, {1000, 1200}), 0);
    EXPECT_EQ(Cell::ratio(0.1, {0, 0, 200, 200}, {0, 1200}), 0);

    // The picture cell: a 10-point margin, the caption bar only with a title.
    auto item = article(7, 1, {0, 0, 300, 200}, {0, 0, 300, 200});
    auto picture = Cell::create({0, 0, 300, 200}, item);
    picture->layoutSubviews();
    EXPECT_EQ(picture->storyPicImageView()->frame(), Rect(10, 10, 280, 180));
    ASSERT_TRUE(picture->infoBackgroundView());
    // The bar is 30 high and sits on the picture's lower edge: 10 + 180 - 30 = 160.
    EXPECT_EQ(picture->infoBackgroundView()->frame(), Rect(10, 160, 280, 30));
    EXPECT_EQ(picture->titleLabel()->text(), "Title 7");
    // Without a title the caption bar is never created and its accessor gives null, so callers
    // have to test it before use.
    item->title = "";
    EXPECT_FALSE(Cell::create({0, 0, 300, 200}, item)->infoBackgroundView());

    // Once its picture is there, a layout pass moves a tall picture's shown band down from the middle;
    // a picture up to 1.25 times the cell's height stays centred.
    struct Crop {
        int width, height;
        Rect contents;
    };
    const Crop crops[] = {{1000, 2000, {0, -0.15, 1, 1}}, {1000, 1200, {0, 0, 1, 1}}};
    for (const Crop& c : crops) {
        SCOPED_TRACE(c.height);
        auto square = Cell::create({0, 0, 200, 200}, article(9, 1, {0, 0, 200, 200}, {0, 0, 200, 200}));
        // The crop is computed during layout from the picture's own size, so the image has to be
        // set before layoutSubviews is called.
        square->storyPicImageView()->setImage(platform::Image::blank(c.width, c.height));
        square->layoutSubviews();
        const Rect shown = square->storyPicImageView()->layer().contentsRect();
        EXPECT_EQ(shown.origin.x, c.contents.origin.x);
        EXPECT_NEAR(shown.origin.y, c.contents.origin.y, 1e-12);
        EXPECT_EQ(shown.size, c.contents.size);
    }

    // The bottom bar lays its line across its top edge.
    auto bar = browser::RSSThumbnailBottomBarView::create({0, 0, 584, 40});
    // The line is created without a frame and gets one from the bar's layout pass: the bar's full
    // width and a height of 3.
    bar->setLine(browser::SeparatorLine::create());
    bar->layoutSubviews();
    EXPECT_EQ(bar->line()->frame(), Rect(0, 0, 584, 3));
}

// The stand-alone picture story: picture and bar fill the view; the title takes what the date leaves, the
// date follows 10 points after it; a view too small keeps the caption's frames.
TEST_F(ThumbnailPageTest, PictureStoryCaption) {
    auto item = article(8, 1, {0, 0, 300, 200}, {0, 0, 300, 200});
    item->title = "A title long enough to be cut by the date beside it in a narrow caption bar";
    item->images = std::make_shared<browser::ArticleImageList>(browser::getRSSImage("*"));
    auto story = browser::RSSThumbnailPageCellStory::create({0, 0, 300, 200}, item);
    // No layout pass is run here: the story already has its frames after creation.
    EXPECT_EQ(story->storyPicImageView()->frame(), Rect(0, 0, 300, 200));
    EXPECT_EQ(story->infoBackgroundView()->frame(), Rect(0, 170, 300, 30));
    EXPECT_EQ(story->dateLabel()->text(), "2026/12/09 10:00:00");
    const double d = platform::sizeWithFont(story->dateLabel()->text(), story->dateLabel()->font()).width;
    // With a date 120 wide, the title gets 300 - 140 = 160 points and ends at 165. The date then
    // runs from 175 to 295, leaving 5 points at the right as there are at the left.
    EXPECT_EQ(story->titleLabel()->frame(), Rect(5, 5, 300 - (d + 20), 20));
    EXPECT_EQ(story->dateLabel()->frame(), Rect(5 + 300 - (d + 20) + 10, 5, d, 20));
    const Rect kept = story->titleLabel()->frame();
    // At this width the title would get d + 10 - (d + 20) = -10 points. The labels keep their old
    // frames instead of taking a negative width, while the bar behind them still follows the view.
    story->setThumbPageFrame({0, 0, d + 10, 200});
    EXPECT_EQ(story->titleLabel()->frame(), kept);
    EXPECT_EQ(story->infoBackgroundView()->frame(), Rect(0, 170, d + 10, 30));
}

TEST_F(ThumbnailPageTest, MicroblogCellScalesItsPartsFromTheTemplate) {
    using browser::WeiboThumbnailPageCell;
    auto post = article(7, 2, {0, 0, 384, 604}, {0, 0, 512, 374});
    post->articleType = 1;
    post->thumbnailText = "A post";
    auto& portrait = post->layout.portraitLayout;
    portrait.titleFrame = {11, 5, 361, 51};
    portrait.imageFrame = {11, 61, 361, 300};
    portrait.textFrame = {11, 371, 361, 225};
    auto& landscape = post->layout.landscapeLayout;
    landscape.titleFrame = {13, 7, 487, 51};
    landscape.imageFrame = {13, 63, 243, 300};
    landscape.textFrame = {263, 63, 237, 300};

    struct Case {
        const char* name;
        Rect frame;
        Rect title, image, text;
    };
    // In the second case the factor is 192 / 384 = 0.5 across and 1 down, so 11 becomes 5.5 and is
    // cut to 5, 361 becomes 180.5 and is cut to 180, and y and heights stay as stored.
    const Case cases[] = {
        {"template size", {0, 0, 384, 604}, {11, 5, 361, 51}, {11, 61, 361, 300}, {11, 371, 361, 225}},
        // Half as wide: every x and width halves, truncated toward zero.
        {"half as wide", {0, 0, 192, 604}, {5, 5, 180, 51}, {5, 61, 180, 300}, {5, 371, 180, 225}},
        // Wider than high: the landscape rectangles.
        {"landscape", {0, 0, 512, 374}, {13, 7, 487, 51}, {13, 63, 243, 300}, {263, 63, 237, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = WeiboThumbnailPageCell::create(c.frame, post);
        cell->layoutSubviews();
        EXPECT_EQ(cell->titleView()->frame(), c.title);
        EXPECT_EQ(cell->imageView()->frame(), c.image);
        EXPECT_EQ(cell->contentLabel()->frame(), c.text);
        EXPECT_EQ(cell->contentLabel()->text(), "A post");
        EXPECT_TRUE(cell->clipsToBounds());
    }

    // Inside a page, the page's orientation decides, not the cell's shape.
    auto group = browser::ArticleGroup::initWithArticles({post});
    auto page = RSSThumbnailPageView::create({0, 0, 1024, 748}, group);
    page->layoutSubviews();
    auto cell = std::dynamic_pointer_cast<WeiboThumbnailPageCell>(page->cellViews()[0]);
    ASSERT_TRUE(cell);
    // 512 x 700 is higher than wide, so a cell judging by its own shape would call itself
    // portrait. It is still inside the 1024 x 748 page and must follow that.
    cell->setFrame({0, 0, 512, 700});
    cell->layoutSubviews();
    EXPECT_TRUE(cell->isLandscape());
}

TEST_F(ThumbnailPageTest, MicroblogHeaderNamesThePosterAndPlacesTheTime) {
    using browser::WeiboThumbnailTitleView;
    auto profile = std::make_shared<microblog::WeiboUserProfile>();
    profile->name = "poster";
    struct Case {
        const char* name;
        std::optional<std::string> author;
        bool repost;
        bool withProfile;
        std::string shown;
    };
    // A filled author wins over the profile's name, except in a repost, where the profile's name
    // is shown even though an author is set. The reposted message is left empty because its mere
    // presence marks the repost.
    const Case cases[] = {
        {"author", "writer", false, true, "writer"},
        {"empty author: the profile's name", "", false, true, "poster"},
        {"repost: the reposting user", "writer", true, true, "poster  转发"},
        {"no author, no profile", std::nullopt, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = std::make_shared<Article>();
        item->author = c.author;
        if (c.withProfile) item->profile = profile;
        if (c.repost) item->retweet = std::make_shared<microblog::WeiboMessage>();
        auto header = WeiboThumbnailTitleView::create({0, 0, 400, 60});
        header->setArticle(item);
        EXPECT_EQ(header->nameLabel()->text(), c.shown);
    }

    // The time beside a short name; under a long one.
    auto item = std::make_shared<Article>();
    item->author = "short";
    item->created_date = "Tue May 31 17:46:55 +0800 2011";
    auto header = WeiboThumbnailTitleView::create({0, 0, 400, 60});
    header->setArticle(item);
    header->layoutSubviews();
    // The name's width depends on the font, so the time is checked against the measured frame. The
    // photo ends at 40 and the name starts 5 points later, and the time keeps the same gap after
    // the name.
    const Rect name = header->nameLabel()->frame();
    EXPECT_EQ(header->photoImageView()->frame(), Rect(0, 10, 40, 40));
    EXPECT_EQ(name.origin, platform::Point(45, 10));
    EXPECT_EQ(header->timeLabel()->text(), "05/31 17:46");
    EXPECT_EQ(header->timeLabel()->frame().origin, platform::Point(name.origin.x + name.size.width + 5, 10));
    // Forty letters leave no room for the time within 400 points, so it moves to a second row at
    // the name's x. The article is set again because the header has to take in the changed author
    // before the layout pass.
    item->author = std::string(40, 'n');
    header->setArticle(item);
    header->layoutSubviews();
    const Rect longName = header->nameLabel()->frame();
    EXPECT_EQ(header->timeLabel()->frame().origin, platform::Point(45, 10 + 5 + longName.size.height));
}

TEST_F(ThumbnailPageTest, MicroblogTimesShowMonthDayAndLocalTime) {
    using browser::WeiboThumbnailTitleView;
    struct Case {
        const char* zone;
        std::optional<std::string> given;
        std::optional<std::string> shown;
    };
    // The offset in the text is honoured and the result converted to the current zone: 17:46 at
    // +0800 is 09:46 in UTC. Seconds are dropped, not rounded, so 17:46:55 stays 17:46. Empty,
    // absent or differently formatted input gives no value instead of an empty string.
    const Case cases[] = {
        {"Asia/Shanghai", "Tue May 31 17:46:55 +0800 2011", "05/31 17:46"},
        {"UTC", "Tue May 31 17:46:55 +0800 2011", "05/31 09:46"},
        {"Asia/Shanghai", "Sat Dec 31 23:59:00 +0800 2005", "12/31 23:59"},
        {"Asia/Shanghai", "", std::nullopt},
        {"Asia/Shanghai", std::nullopt, std::nullopt},
        {"Asia/Shanghai", "2011-05-31 17:46:55", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or("(none)") + " in " + c.zone);
        // The zone is global state read at the time of conversion, so it must be set before
        // displayTime is called.
        platform::WallClock::setTimeZone(c.zone);
        EXPECT_EQ(WeiboThumbnailTitleView::displayTime(c.given), c.shown);
    }
}

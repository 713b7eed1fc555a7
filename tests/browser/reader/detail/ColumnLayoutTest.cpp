/*
 * Checks the path from parsed text to laid-out pages. A framesetter made from the text goes to a
 * column, which places its lines, may grow beyond the height it was given and asks a factory for
 * views over picture placeholders; a full page fills up to two such columns and reports the text
 * range it took. Line positions count upwards while view frames and snapshots count downwards, so
 * the drawing test converts between them. The factory and the line height are set before
 * buildFrame, which uses them. Further tests cover the picture view's loading, cutting and
 * release.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "browser/reader/detail/RSSColumnView.h"
#include "browser/reader/detail/RSSPageView.h"
#include "browser/reader/detail/RSSWeiboPageSetImageView.h"
#include "browser/shell/HIURLCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "tests/browser/reader/detail/DetailTestSupport.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::Rect;
using platform::Size;

class ColumnLayoutTest : public KesuTest {};

TEST_F(ColumnLayoutTest, LinesStepByFixedMetricsAndTheColumnTakesTheirHeight) {
    // 20 text lines; lines 0, 7 and 14 begin paragraphs (indented 36).
    std::vector<RSSLineMetrics> lines(20, {15, 4, 0});
    for (size_t i : {0u, 7u, 14u}) lines[i].originX = 36;
    std::vector<RSSLineRecord> records;
    // The numbers are the column height, the line height and the gap. Baselines come back in
    // records and count upwards, so the first is 600 - 19 = 581 and the later ones are smaller.
    double height = RSSColumnView::placeLines(lines, 600, 19, 10, records);
    ASSERT_EQ(records.size(), 20u);
    EXPECT_DOUBLE_EQ(records[0].kPositionY, 600 - 19);
    for (size_t i = 1; i < 20; ++i) {
        double step = lines[i].originX > 20 ? 39 : 29;
        EXPECT_DOUBLE_EQ(records[i - 1].kPositionY - records[i].kPositionY, step) << i;
        // Expected on unindented lines too, so it does not mark a line's own indent. In the second
        // set, whose first line is not indented, the first record has it false.
        EXPECT_TRUE(records[i].kIsHeader);
        EXPECT_FALSE(records[i].kIsPicture);
    }
    // 17 steps of 29 and 2 of 39, the first line's 19 and the gap before a paragraph start, and 4.
    EXPECT_DOUBLE_EQ(height, 17 * 29 + 2 * 39 + 19 + 20 + 4);

    // A picture line takes its height + 20 and 20 more after it; a column not starting a paragraph has the
    // smaller gap.
    std::vector<RSSLineMetrics> mixed = {{15, 4, 0}, {200, 0, 0}, {15, 4, 0}};
    height = RSSColumnView::placeLines(mixed, 500, 19, 10, records);
    EXPECT_FALSE(records[0].kIsHeader);
    EXPECT_TRUE(records[1].kIsPicture);
    EXPECT_DOUBLE_EQ(records[0].kPositionY - records[1].kPositionY, 10 + 224);
    EXPECT_DOUBLE_EQ(records[1].kPositionY - records[2].kPositionY, 10 + 20 + 19);
    // The baselines are 234 + 49 = 283 apart; 19 and the smaller gap of 10 make 312, and 4 more
    // make 316.
    EXPECT_DOUBLE_EQ(height, std::ceil(records[0].kPositionY - records[2].kPositionY + 19 + 10) + 4);

    // records still holds the lines of the call before, so finding it empty shows that placeLines
    // clears it even with nothing to place.
    EXPECT_EQ(RSSColumnView::placeLines({}, 500, 19, 10, records), 0);
    EXPECT_TRUE(records.empty());
}

TEST_F(ColumnLayoutTest, MeasuringTakesTheFirstLineTopToTheLastLineBottom) {
    RSSCTImageList none;
    auto text = bodyParser().parse(*detailArticle(chineseText(2000), {}), none, true, {400, 400}, {200, 200});
    auto framesetter = platform::Framesetter::create(text);
    // Lines stand from top to bottom in the text (y downwards); the height spans them with 4 above and below.
    auto spanned = [&](size_t pos, double width, double height) {
        // A length of 0 in the range means as much text as fits, not none; the check for more than
        // 10 lines below depends on it.
        auto frame = framesetter->createFrame({pos, 0}, {0, 0, width, height});
        const auto& lines = frame->lines();
        // Ascent and descent both come from the first line, also for the bottom edge of the last
        // one; the text is set in one font.
        const auto bounds = lines.front().typographicBounds();
        return std::make_pair(lines.size(),
                              std::ceil(lines.back().baselineOrigin().y - lines.front().baselineOrigin().y +
                                        bounds.ascent + bounds.descent + 8));
    };
    struct Case {
        size_t pos;
        double width, height;
    };
    // The third case starts five units before the end of the text, which leaves a single line.
    const Case cases[] = {{0, 400, 600}, {0, 200, 300}, {text.length() - 5, 400, 600}};
    for (const auto& c : cases) {
        auto [lineCount, expected] = spanned(c.pos, c.width, c.height);
        auto frame = framesetter->createFrame({c.pos, 0}, {0, 0, c.width, c.height});
        EXPECT_DOUBLE_EQ(RSSColumnView::getHeightOfFrame(*frame), expected) << c.pos << " " << c.width;
        // The width comes back as passed in; the height alone is measured.
        EXPECT_EQ(RSSColumnView::calculateSize(*framesetter, c.pos, c.width, c.height),
                  (Size{c.width, expected}));
        // The lines themselves fit the frame, so the measured height can pass it by no more than
        // the 8 points added around them.
        EXPECT_LE(expected, c.height + 8);
        if (lineCount == 1) {
            const auto b = frame->lines().front().typographicBounds();
            // With one line the two baselines coincide, and its own ascent and descent plus the 8
            // points remain.
            EXPECT_DOUBLE_EQ(expected, std::ceil(b.ascent + b.descent + 8));
        }
    }
    // Guards the table above: the cases have to cover both a column of many lines and one of a
    // single line.
    EXPECT_GT(spanned(0, 400, 600).first, 10u);
    EXPECT_EQ(spanned(text.length() - 5, 400, 600).first, 1u);

    auto empty = platform::Framesetter::create(platform::AttributedString(""));
    // Without lines the height is 0, not the bare 8 points of margin.
    EXPECT_EQ(RSSColumnView::calculateSize(*empty, 0, 300, 300), (Size{300, 0}));
}

TEST_F(ColumnLayoutTest, PicturesGetViewsOverTheirPlaceholdersInTheColumn) {
    // Two pictures inline: the second front picture is the first placeholder.
    std::string body = "<img a><img b>" + chineseText(600) + "<img c>" + chineseText(300);
    auto article = detailArticle(body, {{"http://127.0.0.1/a.jpg", {400, 300}},
                                        {"http://127.0.0.1/b.jpg", {400, 200}},
                                        {"http://127.0.0.1/c.jpg", {400, 100}}});
    RSSCTImageList images;
    auto text = bodyParser().parse(*article, images, true, {400, 400}, {200, 200});
    ASSERT_EQ(images.size(), 3u);
    // The front picture a is taken out of the text, so the placeholder of b becomes its first
    // unit.
    ASSERT_EQ(images[1]->offset(), 0);
    auto framesetter = platform::Framesetter::create(text);
    auto factory = std::make_shared<RecordingFactory>();

    auto column = RSSColumnView::create({0, 0, 400, 600});
    // Has to come before buildFrame, which asks the factory for the picture views.
    column->setFactory(factory);
    // Returns the range the column took; its end is where the next column starts reading.
    auto shown = column->buildFrame(framesetter, {0, 0}, images);
    ASSERT_GT(shown.length, 0u);
    ASSERT_EQ(factory->made.size(), 1u);
    EXPECT_EQ(factory->made[0].first, (Rect{0, 0, 200, 100}));  // line 0: y 0
    EXPECT_EQ(factory->made[0].second, "http://127.0.0.1/b.jpg");
    EXPECT_EQ(column->imgViews().size(), 1u);
    EXPECT_TRUE(column->arrayOfLineYs()[0].kIsPicture);
    // The growth over the 600 points the column was created with.
    EXPECT_DOUBLE_EQ(column->offsetLineY(), column->frame().size.height - 600);

    // A column that starts after the first placeholder gets no view for it; the third picture, once inside,
    // is placed over its placeholder below line 0.
    auto next = RSSColumnView::create({0, 0, 400, 2000});
    next->setFactory(factory);
    // Forgets the view made for b, so what is recorded from here on belongs to the second column.
    factory->made.clear();
    next->buildFrame(framesetter, {shown.end(), 0}, images);
    ASSERT_EQ(factory->made.size(), 1u);
    EXPECT_EQ(factory->made[0].second, "http://127.0.0.1/c.jpg");
    EXPECT_GT(factory->made[0].first.origin.y, 0);
    EXPECT_EQ(factory->made[0].first.size, (Size{200, 50}));

    // Rebuilding releases the earlier views through the factory.
    next->attachImages({});
    // One release, not two: the view for b belongs to the first column, which is left alone here.
    EXPECT_EQ(factory->released, 1);
    EXPECT_TRUE(next->imgViews().empty());
}

TEST_F(ColumnLayoutTest, APagesPictureViewsLoadInAGreyFramedBoxAndLettingThemGoCancelsTheirWork) {
    std::string body = "<img a>" + chineseText(40) + "<img b>" + chineseText(40);
    RSSCTImageList images;
    auto text =
        bodyParser().parse(*detailArticle(body, {{"http://127.0.0.1:9/front.jpg", {10, 10}},
                                                 {"http://127.0.0.1:9/never-served.jpg", {400, 200}}}),
                           images, true, {400, 400}, {200, 200});
    auto framesetter = platform::Framesetter::create(text);
    auto page = RSSFullPageView::create({8, 8, 1008, 752});
    page->buildFrame(framesetter, 0, text.length(), images, 0, nullptr);
    auto column = page->arrayColumnView()[0];
    ASSERT_EQ(column->imgViews().size(), 1u);
    // The test sets no factory here; the page sees to it that real picture views are made. The
    // pointer kept here also holds the view alive after the column drops it, so its state can
    // still be read at the end.
    auto picture = std::dynamic_pointer_cast<RSSWeiboPageSetImageView>(column->imgViews()[0]);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->strUrl(), "http://127.0.0.1:9/never-served.jpg");
    EXPECT_EQ(picture->contentMode(), platform::ContentMode::Center);
    // The cast selects the page's delegate base, so that both pointers are compared as the same
    // type.
    EXPECT_EQ(picture->delegate().lock().get(), static_cast<RSSWeiboPageSetImageViewDelegate*>(page.get()));
    EXPECT_EQ(picture->backgroundColor(), platform::Color(236 / 255.0, 236 / 255.0, 236 / 255.0, 1));
    EXPECT_EQ(picture->layer().borderWidth(), 3);
    EXPECT_EQ(picture->layer().borderColor(), platform::Color::whiteColor());
    ASSERT_TRUE(picture->activityView());
    EXPECT_TRUE(picture->activityView()->isAnimating());
    // Called directly, so the indicator's frame can be checked without waiting for a layout pass.
    picture->layoutSubviews();
    const Size box = picture->bounds().size;
    // Half the box less half of the indicator's 20 points: in a box of 200 x 100 it stands at 90,
    // 40.
    EXPECT_EQ(picture->activityView()->frame(), (Rect{box.width / 2 - 10, box.height / 2 - 10, 20, 20}));
    // The download has to exist here, or its absence after attachImages would prove nothing.
    ASSERT_TRUE(picture->connection());

    // Rebuilding the column gives the view up: its download stops and it no longer reports taps.
    column->attachImages({});
    EXPECT_FALSE(picture->connection());
    EXPECT_FALSE(picture->delegate().lock());
}

TEST_F(ColumnLayoutTest, FullPageGeometryFollowsTheOrientation) {
    // parse fills a list passed by reference. These tests have no pictures, so a temporary one
    // serves, which lives until the end of the whole statement.
    auto framesetter = platform::Framesetter::create(bodyParser().parse(*detailArticle(chineseText(8000), {}),
                                                                        *std::make_unique<RSSCTImageList>(),
                                                                        true, {400, 400}, {200, 200}));
    struct Case {
        Rect page;
        Rect columns;
        double width, x0, x1;
    };
    // For the first page, 1008 - 2 x 70 = 868 and 752 - 2 x 60 = 632. The columns share the width
    // less a gap of 40, (868 - 40) / 2 = 414, and the second starts at 70 + 414 + 40 = 524. The
    // portrait page has side margins of 30 instead. With columns of 414.5 the start at 524.5 is
    // rounded up to 525.
    const Case cases[] = {
        {{8, 8, 1008, 752}, {70, 60, 868, 632}, 414, 70, 524},
        {{8, 8, 752, 1008}, {30, 60, 692, 888}, 326, 30, 396},
        // A column width with a fraction: the next column starts at the next whole point.
        {{8, 8, 1009, 752}, {70, 60, 869, 632}, 414.5, 70, 525},
        // A square page has the landscape margins.
        {{8, 8, 800, 800}, {70, 60, 660, 680}, 310, 70, 420},
    };
    for (const auto& c : cases) {
        auto page = RSSFullPageView::create(c.page);
        // The 3 is the index of the next picture and comes back as the start of rangeImage; as no
        // pictures are passed, that range stays empty.
        auto result =
            page->buildFrame(framesetter, 0, framesetter->attributedString().length(), {}, 3, nullptr);
        EXPECT_EQ(page->rectColumns(), c.columns);
        ASSERT_EQ(page->countOfVisibleColumn(), 2u);
        EXPECT_DOUBLE_EQ(page->arrayColumnView()[0]->frame().size.width, c.width);
        EXPECT_DOUBLE_EQ(page->arrayColumnView()[0]->frame().origin.x, c.x0);
        EXPECT_DOUBLE_EQ(page->arrayColumnView()[1]->frame().origin.x, c.x1);
        EXPECT_TRUE(page->decorationLine()->isHidden());
        EXPECT_EQ(result.rangeText.location, 0u);
        EXPECT_GT(result.rangeText.length, 0u);
        EXPECT_EQ(result.rangeImage, (platform::Utf16Range{3, 0}));
    }
    // The widths follow from side margins of 70 in both orientations: (1024 - 140 - 40) / 2 = 422
    // and (768 - 140 - 40) / 2 = 294. The heights are the page's less 160.
    EXPECT_EQ(RSSFullPageView::suggestedCTImageSizeWithPage(1024, 768), (Size{422, 608}));
    EXPECT_EQ(RSSFullPageView::suggestedCTImageSizeWithPage(768, 1024), (Size{294, 864}));
}

TEST_F(ColumnLayoutTest, ShortTextLeavesTheSecondColumnHiddenAndShowsTheDecorationLine) {
    auto framesetter = platform::Framesetter::create(bodyParser().parse(*detailArticle(chineseText(100), {}),
                                                                        *std::make_unique<RSSCTImageList>(),
                                                                        true, {400, 400}, {200, 200}));
    auto page = RSSFullPageView::create({8, 8, 1008, 752});
    auto result = page->buildFrame(framesetter, 0, framesetter->attributedString().length(), {}, 0, nullptr);
    EXPECT_EQ(result.rangeText, (platform::Utf16Range{0, 100}));
    EXPECT_EQ(page->countOfVisibleColumn(), 1u);
    EXPECT_FALSE(page->decorationLine()->isHidden());
    // 70 + 434 is the middle of the column area, so the line stands 120 to the right of it, at
    // 624, in the space the second column leaves free.
    EXPECT_DOUBLE_EQ(page->decorationLine()->frame().origin.x, std::ceil(70 + 868 * 0.5 + 120));
    EXPECT_DOUBLE_EQ(page->decorationLine()->frame().origin.y, 12);
}

TEST_F(ColumnLayoutTest, PagesThatCannotTakeTextEnd) {
    // A picture taller than a column: the page passes its placeholder over and shows what follows.
    std::string body = "<img a>" + chineseText(40) + "<img b>" + chineseText(40);
    RSSCTImageList images;
    // The bound for later pictures is as large as b itself, so b keeps its 300 x 5000 and cannot
    // fit a column 632 high.
    auto text = bodyParser().parse(
        *detailArticle(body, {{"http://127.0.0.1/a.jpg", {10, 10}}, {"http://127.0.0.1/b.jpg", {300, 5000}}}),
        images, true, {400, 400}, {300, 5000});
    auto framesetter = platform::Framesetter::create(text);
    size_t placeholder = static_cast<size_t>(images[1]->offset());
    auto page = RSSFullPageView::create({8, 8, 1008, 752});
    auto result = page->buildFrame(framesetter, placeholder, text.length(), images, 0, nullptr);
    // The text is 40 units, a break, the placeholder at 41, a break and 40 more, 83 in all, so the
    // range is {42, 41}. It starts past the requested position: the next page has to begin at the
    // end of this range, since 41 + 41 would fall one unit short.
    EXPECT_EQ(result.rangeText, (platform::Utf16Range{placeholder + 1, text.length() - placeholder - 1}));

    // A page lower than one line takes nothing.
    auto low = RSSFullPageView::create({0, 0, 1008, 130});
    // Less 60 above and below, a height of 130 leaves columns 10 high, too low for a line of 18
    // point text.
    EXPECT_EQ(low->buildFrame(framesetter, 0, text.length(), images, 0, nullptr).rangeText.length, 0u);
}

TEST_F(ColumnLayoutTest, ALengthLimitUsedUpByAColumnEndsThePage) {
    auto framesetter = platform::Framesetter::create(bodyParser().parse(*detailArticle(chineseText(8000), {}),
                                                                        *std::make_unique<RSSCTImageList>(),
                                                                        true, {400, 400}, {200, 200}));
    size_t total = framesetter->attributedString().length();
    auto page = RSSFullPageView::create({8, 8, 1008, 752});
    // buildFrameInternal is called without buildFrame, so the column area has to be set by hand
    // first.
    page->setRectColumns({70, 60, 868, 632});
    auto first = page->buildFrameInternal(framesetter, 0, 0, total, {});
    // Taken from the unlimited build, before the calls below lay the page out again.
    size_t perColumn = page->arrayColumnView()[0]->frmCT()->visibleStringRange().length;
    ASSERT_GT(first.length, perColumn);  // no limit: both columns filled

    // The limit is used up exactly at the end of the first column. The 0 units left must not be
    // passed on as the second column's limit, because 0 means no limit here.
    auto limited = page->buildFrameInternal(framesetter, 0, perColumn, total, {});
    EXPECT_EQ(limited.length, perColumn);
    EXPECT_EQ(page->countOfVisibleColumn(), 1u);

    // Ten units are less than a column holds, so here the limit ends the page within its first
    // column.
    auto shorter = page->buildFrameInternal(framesetter, 0, 10, total, {});
    EXPECT_EQ(shorter.length, 10u);
    EXPECT_EQ(page->countOfVisibleColumn(), 1u);
}

TEST_F(ColumnLayoutTest, ADoubleTapOnAFullPageGoesBack) {
    auto page = RSSFullPageView::create({0, 0, 1008, 752});
    int posted = 0;
    // No sender is given as a filter, so the block checks for itself that the notification comes
    // from this page.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        RSS_onClick_detailView_backDetailView, nullptr, [&](const platform::Notification& n) {
            EXPECT_EQ(n.sender, page.get());
            ++posted;
        });
    page->touchesBegan(tapsOf(1), nullptr);
    EXPECT_EQ(posted, 0);
    page->touchesBegan(tapsOf(2), nullptr);
    EXPECT_EQ(posted, 1);
    // The block refers to locals of this test, so it must not stay registered in the shared center
    // after they are gone.
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(ColumnLayoutTest, ThePictureViewCutsWhatItIsGivenAndStopsTurningWhenItArrives) {
    auto cache = browser::HIURLCache::sharedHIURLCache();
    // The pictures below are handed in directly, or found in the cache.
    const std::string cutUrl = "http://127.0.0.1:9/cut-already.jpg";
    const Size box{300, 200};
    cache->storeData(platform::Image::blank(300, 200, 1, platform::Color::blueColor())->jpegData(1.0),
                     browser::WeiboPageSetImageView::cutKey(cutUrl, box));
    // The stored cut has to be in place before a view looks for it, or the cached case would
    // depend on timing.
    cache->waitUntilIdle();
    struct Case {
        const char* name;
        bool scale;
        bool fromCache;    // the box's cut is in the cache already
        Size shownAtOnce;  // {0, 0}: nothing until the cut is done
        Size shownAtLast;
    };
    const Case cases[] = {
        {"scaled", true, false, {0, 0}, box},
        {"as it came", false, false, {900, 300}, {900, 300}},
        {"scaled, cut found in the cache", true, true, {0, 0}, box},
    };
    for (const auto& c : cases) {
        auto view = RSSWeiboPageSetImageView::create({0, 0, box.width, box.height});
        // The choice has to stand before the address is set, because a cached cut can be found
        // from that moment on.
        view->setBNeedScale(c.scale);
        if (c.fromCache) {
            view->setStrUrl(cutUrl);
        } else {
            view->setStrUrl("no-such-picture.jpg");  // no download: the picture is handed in below
            ASSERT_TRUE(view->activityView()) << c.name;
            EXPECT_TRUE(view->activityView()->isAnimating()) << c.name;
            // At 900 x 300 the picture has another shape than the 300 x 200 box, so an even
            // scaling alone would not give the box's size.
            view->showImage(platform::Image::blank(900, 300, 1, platform::Color::redColor()));
        }
        // The picture has arrived: no indicator, and taps reach the delegate.
        EXPECT_FALSE(view->activityView()) << c.name;
        EXPECT_TRUE(view->isUserInteractionEnabled()) << c.name;
        if (c.shownAtOnce == Size{0, 0}) {
            // A cut is delivered later, even one found in the cache, so nothing may show before
            // the loop has run.
            EXPECT_FALSE(view->image()) << c.name;
        } else {
            ASSERT_TRUE(view->image()) << c.name;
            EXPECT_EQ(view->image()->size(), c.shownAtOnce) << c.name;
        }
        view->waitUntilCutsAreDone();
        // The finished cut reaches the view while the loop runs, so waiting for the cuts is not
        // enough by itself.
        ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; })) << c.name;
        EXPECT_EQ(view->image()->size(), c.shownAtLast) << c.name;
    }
    // The cache is shared between tests, so work still queued there is finished before the fixture
    // goes down.
    cache->waitUntilIdle();
}

TEST_F(ColumnLayoutTest, AGrownColumnDrawsTheLinesAfterAPictureHalfTheGrowthHigher) {
    std::string body = "<img a>" + chineseText(20) + "<img b>" + chineseText(300);
    RSSCTImageList images;
    auto text = bodyParser().parse(*detailArticle(body, {{"http://127.0.0.1:9/a.jpg", {10, 10}},
                                                         {"http://127.0.0.1:9/b.jpg", {200, 100}}}),
                                   images, true, {400, 400}, {200, 200});
    auto column = RSSColumnView::create({0, 0, 400, 400});
    // The plain views of this factory keep downloads and loading indicators out of the picture
    // that is examined below.
    column->setFactory(std::make_shared<RecordingFactory>());
    column->setHeightOfLine(60);  // taller than the text layout's lines: the column grows
    column->buildFrame(platform::Framesetter::create(text), {0, 0}, images);
    const double grown = column->offsetLineY();
    const double height = column->frame().size.height;
    const auto& lines = column->arrayOfLineYs();
    // Half of this is the shift to be seen. Above 40 it exceeds 20 rows, so the rows counted at
    // the shifted and the unshifted baseline do not overlap.
    ASSERT_GT(grown, 40);
    ASSERT_GE(lines.size(), 3u);
    ASSERT_FALSE(lines[0].kIsPicture);
    ASSERT_TRUE(lines[1].kIsPicture);
    auto image = column->snapshotImage();
    // Dark pixels in the 16 rows above a baseline at y (the view's own, downwards).
    auto inkAbove = [&](double baseline) {
        // The alpha test keeps clear background from counting as dark, since a transparent pixel
        // may have a red value of 0.
        int n = 0;
        for (int y = static_cast<int>(baseline) - 16; y <= static_cast<int>(baseline); ++y)
            for (int x = 0; x < 400; ++x)
                if (image->pixelAt(x, y).alpha() > 0.5 && image->pixelAt(x, y).red() < 0.5) ++n;
        return n;
    };
    // The line before the picture stands at its own place; the line after it moves up by half the growth.
    EXPECT_GT(inkAbove(height - (lines[0].kPositionY + grown)), 50);
    // Positions count up from the bottom of the original 400 points, so the growth is added before
    // turning them to count downwards. With a growth of 60 and a height of 460, a baseline at 200
    // would be on row 200, and half the growth more puts it on row 170.
    EXPECT_GT(inkAbove(height - (lines[2].kPositionY + grown * 1.5)), 50);
    EXPECT_EQ(inkAbove(height - (lines[2].kPositionY + grown)), 0);
}

/*
 * Checks how an article becomes the reader's front page: which page kind is chosen, where the
 * head, pictures and text columns stand, and which ranges of text and pictures the page uses up. A
 * layout manager made from the article gives the image bounds, the parser turns the article into
 * text and an image list, and buildFrame lays both out on the page, so the steps must run in that
 * order. Expected positions inside a page count from its own corner, and the page is its slot
 * inset by 8 on every side. The closing tests send touches or control events to built pages and
 * watch what comes out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "browser/reader/detail/DialogViewController.h"
#include "browser/reader/detail/RSSDetailLayoutManager.h"
#include "browser/reader/detail/RSSFrontPageView.h"
#include "browser/reader/views/SimpleWebViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/DateHelper.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/browser/reader/detail/DetailTestSupport.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::Rect;
using platform::Size;

namespace {

// Keeps the image list and the consumed ranges beside the page, so a test can compare picture
// offsets and sizes with the layout made from them. The article is not held here; a test that
// needs it after the build keeps its own pointer.
struct Built {
    std::shared_ptr<RSSFrontPageView> page;
    _BuildFrame_Result_Range result;
    RSSCTImageList images;
    size_t length = 0;
};

// Runs the whole chain for one slot. The same manager supplies the multi-photo flag, both image
// bounds and the page, so parser and page agree on one layout. The parse has to come before
// buildFrame because it fills the image list and yields the text that the framesetter is made
// from.
Built buildFront(const std::shared_ptr<Article>& article, Rect slot) {
    Built b;
    auto manager = RSSDetailLayoutManager::initWithRSS(article);
    auto text = bodyParser().parse(*article, b.images, !manager->isMultiPhotoMode(),
                                   manager->getImageBoundsForFrontPageWithFrame(slot),
                                   manager->getImageBoundsForFullPageWithFrame(slot));
    b.length = text.length();
    auto framesetter = platform::Framesetter::create(text);
    b.page = manager->createFrontPageWithFrame(slot);
    // Both zeros are starting points, since the front page is the first consumer of the text and
    // of the image list. The returned ranges tell how far it got in each.
    b.result = b.page->buildFrame(framesetter, 0, b.length, b.images, 0, article.get());
    return b;
}

// Numbers the file names by position, so a test can tell from strUrl which picture ended up in a
// cell even after sorting.
std::vector<std::pair<std::string, Size>> pictures(std::vector<Size> sizes) {
    std::vector<std::pair<std::string, Size>> out;
    for (size_t i = 0; i < sizes.size(); ++i)
        out.push_back({"http://127.0.0.1:9/p" + std::to_string(i) + ".jpg", sizes[i]});
    return out;
}

}  // namespace

class FrontPageTest : public KesuTest {};

TEST_F(FrontPageTest, KindAndBoundsFollowThePictures) {
    struct Case {
        std::vector<std::string> urls;
        const char* kind;
    };
    // The number of usable pictures selects the kind: 0 gives "none", 1 or 2 give "single", 3 give
    // "wall". An entry "*" does not count, so the list a, *, b, * has four entries but two usable
    // ones and stays "single".
    const Case cases[] = {
        {{}, "none"},
        {{"*", "*"}, "none"},
        {{"a"}, "single"},
        {{"a", "b"}, "single"},
        {{"a", "*", "b", "*"}, "single"},
        {{"a", "b", "c"}, "wall"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, Size>> pics;
        // All pictures get the same size, so only their URLs can make a difference between the
        // cases.
        for (const auto& u : c.urls) pics.push_back({u, {100, 100}});
        auto manager = RSSDetailLayoutManager::initWithRSS(detailArticle("text", pics));
        auto page = manager->createFrontPageWithFrame({0, 0, 1024, 768});
        // The first cast that succeeds names the kind. A page of some other type becomes "?",
        // which matches no case and therefore fails the comparison.
        std::string kind = std::dynamic_pointer_cast<RSSFrontPageViewForMultiPhotos>(page)   ? "wall"
                           : std::dynamic_pointer_cast<RSSFrontPageViewForNoPhoto>(page)     ? "none"
                           : std::dynamic_pointer_cast<RSSFrontPageViewForSinglePhoto>(page) ? "single"
                                                                                             : "?";
        EXPECT_EQ(kind, c.kind) << c.urls.size();
        EXPECT_EQ(page->frame(), (Rect{8, 8, 1008, 752}));
        // The second slot starts at 768, and the inset of 8 is added to that: 776.
        EXPECT_EQ(manager->createFullPageWithFrame({0, 768, 1024, 768})->frame(), (Rect{8, 776, 1008, 752}));
    }
    // The kind follows the usable pictures counted when the article was made.
    auto counted = detailArticle("text", pictures({{100, 100}, {100, 100}, {100, 100}}));
    // Cuts the list to one picture after the article was made. The page is still expected to be a
    // wall, so the kind must not be worked out again from the current list.
    counted->images = std::make_shared<ArticleImageList>(ArticleImageList{counted->images->front()});
    EXPECT_TRUE(std::dynamic_pointer_cast<RSSFrontPageViewForMultiPhotos>(
        RSSDetailLayoutManager::initWithRSS(counted)->createFrontPageWithFrame({0, 0, 1024, 768})));

    auto single = RSSDetailLayoutManager::initWithRSS(detailArticle("t", pictures({{1, 1}})));
    // The picture is only 1 by 1, yet the bounds are large: they follow the slot and the mode, not
    // the picture. Here the width is four tenths of 1024 and the height is 768 less 80; in
    // portrait the width is half of 768.
    EXPECT_EQ(single->getImageBoundsForFrontPageWithFrame({0, 0, 1024, 768}), (Size{409.6, 688}));
    Size portrait = single->getImageBoundsForFrontPageWithFrame({0, 0, 768, 1024});
    EXPECT_DOUBLE_EQ(portrait.width, 384);
    // A tolerance is used because 574.4 has no exact binary form and the last digits depend on how
    // it was calculated.
    EXPECT_NEAR(portrait.height, 574.4, 1e-9);
    auto wall = RSSDetailLayoutManager::initWithRSS(detailArticle("t", pictures({{1, 1}, {1, 1}, {1, 1}})));
    // In wall mode the front page bounds are the whole slot, while the full pages keep a smaller
    // box.
    EXPECT_EQ(wall->getImageBoundsForFrontPageWithFrame({0, 0, 1024, 768}), (Size{1024, 768}));
    EXPECT_EQ(wall->getImageBoundsForFullPageWithFrame({0, 0, 1024, 768}), (Size{422, 608}));
}

// The same article is built in both orientations. In landscape the photo stands left of the head
// and the text; in portrait the title comes first, then the photo across the width, then the text.
TEST_F(FrontPageTest, SinglePhotoLandscapeAndPortraitGeometry) {
    auto article = detailArticle("<img a>" + chineseText(3000), pictures({{400, 300}}));
    article->link = "http://127.0.0.1:9/article";
    auto b = buildFront(article, {0, 0, 1024, 768});
    auto page = std::static_pointer_cast<RSSFrontPageViewForSinglePhoto>(b.page);
    // The 400 by 300 picture is enlarged to the bound of 409.6: its height becomes 300 * 409.6 /
    // 400 = 307.2, and both sides drop their fraction.
    ASSERT_EQ(b.images[0]->size(), (Size{409, 307}));
    EXPECT_FALSE(page->vFramedImage()->isHidden());
    // The photo is centred in the page height of 752: (752 - 307) / 2 = 222.5, which becomes 223.
    // The head then starts 70 to the right of the photo, at 50 + 409 + 70 = 529.
    EXPECT_EQ(page->vFramedImage()->frame(), (Rect{50, 223, 409, 307}));
    EXPECT_EQ(page->lblTitle()->frame().origin, (platform::Point{529, 88}));
    EXPECT_EQ(page->rectColumns().origin.x, 529);
    EXPECT_EQ(page->rectColumns().size.width, 404);
    EXPECT_FALSE(page->btnLink()->isHidden());
    EXPECT_FALSE(page->imgVSeparateLine()->isHidden());
    // The source line, the button 20 to its right, the separator below; the text below the separator.
    Rect author = page->lblAuthor()->frame();
    EXPECT_DOUBLE_EQ(page->btnLink()->frame().origin.x, author.origin.x + author.size.width + 20);
    double titleBottom = page->lblTitle()->frame().origin.y + page->lblTitle()->frame().size.height;
    EXPECT_DOUBLE_EQ(author.origin.y, titleBottom + 20);
    // Derived from the measured title and button instead of fixed numbers, so the check survives a
    // font with other line heights.
    double separatorY = titleBottom + page->btnLink()->frame().size.height + 40;
    EXPECT_EQ(page->imgVSeparateLine()->frame(), (Rect{529, separatorY, 404, 1}));
    // The text starts 31 below the top of the separator, and its height is what remains of the 752
    // high page after a margin of 60 at the bottom.
    EXPECT_EQ(page->rectColumns(), (Rect{529, separatorY + 31, 404, 752 - (separatorY + 31) - 60}));
    EXPECT_EQ(page->arrayColumnView().size(), 1u);
    // One picture was used up, the one in the photo frame, so the pages that follow continue with
    // index 1.
    EXPECT_EQ(b.result.rangeImage, (platform::Utf16Range{0, 1}));
    EXPECT_EQ(b.result.rangeText.location, 0u);
    EXPECT_GT(b.result.rangeText.length, 0u);

    // Without a picture tag the photo stays hidden and the head takes the right half.
    auto none = buildFront(detailArticle(chineseText(3000), pictures({{400, 300}})), {0, 0, 1024, 768});
    auto nonePage = std::static_pointer_cast<RSSFrontPageViewForSinglePhoto>(none.page);
    EXPECT_TRUE(nonePage->vFramedImage()->isHidden());
    EXPECT_EQ(nonePage->rectColumns().origin.x, 504);
    EXPECT_EQ(nonePage->rectColumns().size.width, 504);
    EXPECT_EQ(none.result.rangeImage, (platform::Utf16Range{0, 0}));
    EXPECT_TRUE(nonePage->btnLink()->isHidden());  // no link

    // Parses again with the portrait bounds, so the picture size has to be read from this build's
    // list and not from the landscape one.
    auto tall = buildFront(article, {0, 0, 768, 1024});
    auto tallPage = std::static_pointer_cast<RSSFrontPageViewForSinglePhoto>(tall.page);
    EXPECT_EQ(tallPage->lblTitle()->frame().origin, (platform::Point{30, 59}));
    // The page is 752 wide and keeps 30 free on both sides: 752 - 60 = 692. The photo frame takes
    // this full width but keeps the picture's own height.
    EXPECT_EQ(tallPage->rectColumns().size.width, 692);
    EXPECT_EQ(tallPage->arrayColumnView().size(), 2u);
    Rect photo = tallPage->vFramedImage()->frame();
    EXPECT_EQ(photo.origin.x, 30);
    EXPECT_EQ(photo.size.width, 692);
    EXPECT_EQ(photo.size.height, tall.images[0]->size().height);
    EXPECT_EQ(tallPage->rectColumns().origin.y, photo.origin.y + photo.size.height + 30);
}

// The first picture goes to the photo frame and leaves no placeholder in the text, so the second
// picture's placeholder is the first one there. The front page never draws it, whether it opens
// the text or comes later.
TEST_F(FrontPageTest, TheSecondPicturesPlaceholderEndsTheFrontText) {
    // Its placeholder opens the text: the front page starts after it.
    auto first =
        buildFront(detailArticle("<img a><img b>" + chineseText(200), pictures({{400, 300}, {400, 300}})),
                   {0, 0, 1024, 768});
    // Offset 0 confirms that the first picture left nothing in the text; the expected start of 1
    // is then the position right after this placeholder.
    ASSERT_EQ(first.images[1]->offset(), 0);
    EXPECT_EQ(first.result.rangeText.location, 1u);
    for (const auto& column : first.page->arrayColumnView()) EXPECT_TRUE(column->imgViews().empty());

    // Later in the text: the front page ends right before it.
    auto later = buildFront(detailArticle("<img a>" + chineseText(20) + "<img b>" + chineseText(2000),
                                          pictures({{400, 300}, {400, 300}})),
                            {0, 0, 1024, 768});
    EXPECT_EQ(later.result.rangeText,
              (platform::Utf16Range{0, static_cast<size_t>(later.images[1]->offset())}));
}

TEST_F(FrontPageTest, NoPhotoAndWallGeometry) {
    // Without pictures the head spans the page with margins of 70: 1008 - 140 = 868. The text
    // begins 21 below the separator, leaves 80 free at the bottom and is set in two columns.
    auto none = buildFront(detailArticle(chineseText(3000), {}), {0, 0, 1024, 768});
    EXPECT_EQ(none.page->lblTitle()->frame().origin, (platform::Point{70, 30}));
    Rect separator = none.page->imgVSeparateLine()->frame();
    EXPECT_EQ(separator.size.width, 868);
    EXPECT_EQ(none.page->rectColumns(),
              (Rect{70, separator.origin.y + 21, 868, 752 - separator.origin.y - 21 - 80}));
    EXPECT_EQ(none.page->countOfVisibleColumn(), 2u);

    auto wall = buildFront(detailArticle("<img a>x<img b>y<img c>" + chineseText(3000),
                                         pictures({{400, 300}, {400, 500}, {400, 400}})),
                           {0, 0, 1024, 768});
    auto wallPage = std::static_pointer_cast<RSSFrontPageViewForMultiPhotos>(wall.page);
    double titleBottom = wallPage->lblTitle()->frame().origin.y + wallPage->lblTitle()->frame().size.height;
    EXPECT_EQ(wallPage->lblTitle()->frame().origin, (platform::Point{40, 40}));
    EXPECT_DOUBLE_EQ(wallPage->lblAuthor()->frame().origin.y, titleBottom + 5);
    double wallY = titleBottom + wallPage->btnLink()->frame().size.height + 40;
    // The wall keeps 8 free on both sides, 1008 - 16 = 992, and is 340 high. The text starts 380
    // below its top, which is that height and a gap of 40.
    EXPECT_EQ(wallPage->vWall()->frame(), (Rect{8, wallY, 992, 340}));
    EXPECT_EQ(wallPage->rectColumns(), (Rect{40, wallY + 380, 928, 752 - (wallY + 380) - 40}));
    EXPECT_TRUE(wallPage->imgVSeparateLine()->isHidden());
    // All three pictures count as used, since the wall shows them together.
    EXPECT_EQ(wall.result.rangeImage, (platform::Utf16Range{0, 3}));
    // Tallest first.
    ASSERT_EQ(wallPage->vWall()->arrayOfImagesView().size(), 3u);
    // The heights are 300, 500 and 400, so the second picture, p1, leads.
    EXPECT_EQ(wallPage->vWall()->arrayOfImagesView()[0]->strUrl(), "http://127.0.0.1:9/p1.jpg");
}

// The limit counts characters, not bytes: twelve Chinese characters take 36 bytes in UTF-8 and are
// still shown whole. The thirteenth triggers the cut, after which twelve characters and three dots
// remain. An absent author gets a fixed text instead.
TEST_F(FrontPageTest, AuthorsAreCutAfterTwelveCharacters) {
    struct Case {
        std::optional<std::string> author;
        std::string shown;
    };
    const Case cases[] = {
        {"一二三四五六七八九十一二", "一二三四五六七八九十一二"},
        {"一二三四五六七八九十一二三", "一二三四五六七八九十一二..."},
        {"abcdefghijklmnop", "abcdefghijkl..."},
        {std::nullopt, "未知"},
    };
    for (const auto& c : cases) {
        auto article = detailArticle("t", {});
        article->author = c.author;
        EXPECT_EQ(frontPageAuthor(*article), c.shown);
    }
    auto article = detailArticle("t", {});
    article->author = "编辑";
    article->pubDate = platform::Date(0);
    auto b = buildFront(article, {0, 0, 1024, 768});
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The date that follows is compared in the test of fonts and colours.
    EXPECT_EQ(b.page->lblAuthor()->text().rfind("来源: 编辑   ", 0), 0u) << b.page->lblAuthor()->text();
    EXPECT_EQ(b.page->btnLink()->titleLabel()->text(), "查看原文");
}

TEST_F(FrontPageTest, WallKeepsTheTallestPicturesInCellsAcrossTheWidth) {
    // Varies only the picture heights and the wall's width; the other arguments are equal for
    // every entry, so order and selection can come from the heights alone. The cells are read
    // after reloadData, which has to follow the setter.
    auto wallOf = [](std::vector<double> heights, double width) {
        RSSCTImageList list;
        for (size_t i = 0; i < heights.size(); ++i)
            list.push_back(RSSCTImage::initWithRSSImage(
                ArticleImage::create("http://127.0.0.1:9/w" + std::to_string(i) + ".jpg",
                                     {100, static_cast<float>(heights[i])}),
                0, 100, 100));
        auto wall = RSSImagesWallView::create({8, 100, width, 340});
        wall->setArrayOfImageInfo(list);
        wall->reloadData();
        return wall;
    };
    std::vector<double> twenty;
    // Heights 301 to 320 are all above 300, so nothing but the upper limit of eight cells cuts the
    // list.
    for (int i = 0; i < 20; ++i) twenty.push_back(301 + i);
    EXPECT_EQ(wallOf(twenty, 992)->arrayOfImagesView().size(), 8u);

    // None is taller than 300, so the three tallest remain: 300, 250 and 200, which are entries 1,
    // 2 and 4.
    auto low = wallOf({100, 300, 250, 50, 200}, 992);
    ASSERT_EQ(low->arrayOfImagesView().size(), 3u);
    EXPECT_EQ(low->arrayOfImagesView()[0]->strUrl(), "http://127.0.0.1:9/w1.jpg");
    EXPECT_EQ(low->arrayOfImagesView()[1]->strUrl(), "http://127.0.0.1:9/w2.jpg");
    EXPECT_EQ(low->arrayOfImagesView()[2]->strUrl(), "http://127.0.0.1:9/w4.jpg");
    // Cells ceil((992 - 8) / 3) = 328 wide, the last ending at the right edge.
    EXPECT_EQ(low->arrayOfImagesView()[0]->frame(), (Rect{0, 0, 328, 340}));
    // The 8 taken off the width is two gaps of 4, so the third cell starts at 2 * (328 + 4) = 664
    // and ends at 664 + 328 = 992.
    EXPECT_EQ(low->arrayOfImagesView()[2]->frame(), (Rect{664, 0, 328, 340}));

    // Pictures of 300 are not taller than 300: only the first three stay.
    EXPECT_EQ(wallOf({300, 300, 300, 300, 300, 100}, 992)->arrayOfImagesView().size(), 3u);

    auto one = wallOf({400}, 992);
    ASSERT_EQ(one->arrayOfImagesView().size(), 1u);
    EXPECT_EQ(one->arrayOfImagesView()[0]->frame(), (Rect{0, 0, 992, 340}));
    // A fractional width is rounded up, so a single cell covers the last half point too.
    EXPECT_EQ(wallOf({400}, 992.5)->arrayOfImagesView()[0]->frame(), (Rect{0, 0, 993, 340}));
    EXPECT_TRUE(wallOf({}, 992)->arrayOfImagesView().empty());
}

// Does the steps of buildFront by hand, because fonts and colours must be set between creating the
// page and buildFrame, which lays out the head with them.
TEST_F(FrontPageTest, TheHeadShowsTheArticleInTheGivenFontsAndColours) {
    auto article = detailArticle("<img a>" + chineseText(300), pictures({{400, 300}}));
    article->link = "http://127.0.0.1:9/article";
    article->author = "编辑";
    article->pubDate = platform::Date(86400 * 365);
    auto manager = RSSDetailLayoutManager::initWithRSS(article);
    RSSCTImageList images;
    auto text = bodyParser().parse(*article, images, true,
                                   manager->getImageBoundsForFrontPageWithFrame({0, 0, 1024, 768}),
                                   manager->getImageBoundsForFullPageWithFrame({0, 0, 1024, 768}));
    auto page = manager->createFrontPageWithFrame({0, 0, 1024, 768});
    page->fontNameTitle = "STHeitiSC-Medium";
    page->fontSizeTitle = 30;
    page->colorTitle = platform::Color::redColor();
    page->fontNameTranscript = "STHeitiSC-Light";
    page->fontSizeTranscript = 13;
    page->colorTranscript = platform::Color::blueColor();
    page->buildFrame(platform::Framesetter::create(text), 0, text.length(), images, 0, article.get());

    EXPECT_EQ(page->lblTitle()->text(), "A title");
    EXPECT_EQ(page->lblTitle()->font().pointSize(), 30);
    EXPECT_EQ(page->lblTitle()->textColor(), platform::Color::redColor());
    // The expected date goes through the same helper as in the page, so the test does not depend
    // on the time zone of the machine.
    EXPECT_EQ(page->lblAuthor()->text(),
              "来源: 编辑   " + DateHelper::stringWithFormat(*article->pubDate, "yyyy-MM-dd HH:mm"));
    EXPECT_EQ(page->lblAuthor()->font().pointSize(), 13);
    EXPECT_EQ(page->lblAuthor()->textColor(), platform::Color::blueColor());
    EXPECT_EQ(page->btnLink()->titleLabel()->font().pointSize(), 13);
    EXPECT_EQ(page->btnLink()->titleColorForState(platform::ControlStateNormal),
              std::optional(platform::Color::rgb255(60, 177, 210)));
    EXPECT_EQ(page->urlLink(), "http://127.0.0.1:9/article");
    // The button stands one point above the source line.
    const double titleBottom = page->lblTitle()->frame().origin.y + page->lblTitle()->frame().size.height;
    EXPECT_DOUBLE_EQ(page->btnLink()->frame().origin.y, titleBottom + 19);
    EXPECT_EQ(page->imgVSeparateLine()->contentMode(), platform::ContentMode::TopLeft);
    EXPECT_TRUE(page->imgVSeparateLine()->clipsToBounds());
}

// Follows one press from the button to the dialog and into the counters. The user setting and the
// key window with its root controller are in place before the press, since the dialog is expected
// on that root although the test never adds the page to the window.
TEST_F(FrontPageTest, TheLinkButtonOpensTheArticlesWebPageAndIsCounted) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, kUserAgreeUserExperienceProgramKey);
    auto window = platform::Window::create({0, 0, 1024, 768});
    auto root = platform::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto article = detailArticle(chineseText(100), {});
    article->link = "http://127.0.0.1:9/article";
    auto b = buildFront(article, {0, 0, 1024, 768});
    b.page->btnLink()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto dialog = std::dynamic_pointer_cast<DialogViewController>(root->presentedViewController());
    // Stops here on a null pointer, because the next line dereferences the dialog.
    ASSERT_TRUE(dialog);
    auto web = std::dynamic_pointer_cast<SimpleWebViewController>(dialog->viewControllers().front());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), "http://127.0.0.1:9/article");
    const auto& counts = ModuleOperationStatistics::getInstance()->rootStatisticsDict();
    EXPECT_EQ(counts[ModuleOperationStatistics::todayKey()]["142"]["05"]["00"].integerValue(), 1);
}

namespace {
// Stores the URL as the optional it arrives as, so a tap without a URL differs from an empty one,
// and a tap reported twice shows up as a second entry.
struct TapRecorder : RSSPageViewDelegate {
    std::vector<std::optional<std::string>> urls;
    void imageClickedInImageView(RSSPageView&, const std::optional<std::string>& url) override {
        urls.push_back(url);
    }
};
}  // namespace

TEST_F(FrontPageTest, TapsOnThePhotoOrTheWallReachThePagesDelegate) {
    struct Case {
        const char* name;
        int pictures;
        // The wall reports no URL even though the tapped cell has one of its own.
        std::optional<std::string> url;  // what the delegate hears
    };
    const Case cases[] = {
        {"photo", 1, "http://127.0.0.1:9/p0.jpg"},
        {"wall", 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Size> sizes(static_cast<size_t>(c.pictures), Size{400, 300});
        std::string body;
        for (int i = 0; i < c.pictures; ++i) body += "<img>" + chineseText(50);
        auto b = buildFront(detailArticle(body, pictures(sizes)), {0, 0, 1024, 768});
        // The local pointer keeps the recorder alive until after the tap, however the page holds
        // its delegate.
        auto recorder = std::make_shared<TapRecorder>();
        b.page->setPageViewdelegate(recorder);
        std::shared_ptr<RSSWeiboPageSetImageView> tapped;
        if (auto single = std::dynamic_pointer_cast<RSSFrontPageViewForSinglePhoto>(b.page))
            tapped = single->vFramedImage();
        else if (auto wall = std::dynamic_pointer_cast<RSSFrontPageViewForMultiPhotos>(b.page))
            tapped = wall->vWall()->arrayOfImagesView().at(1);
        ASSERT_TRUE(tapped);
        tapped->touchesEnded(tapsOf(1), nullptr);
        ASSERT_EQ(recorder->urls.size(), 1u);
        EXPECT_EQ(recorder->urls[0], c.url);
    }
}

// The observer listens to this page only. The single tap goes first, so a final count of 1 shows
// both that it posted nothing and that the double tap posted once.
TEST_F(FrontPageTest, ADoubleTapOnTheFrontPageGoesBack) {
    auto b = buildFront(detailArticle(chineseText(100), {}), {0, 0, 1024, 768});
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        RSS_onClick_detailView_backDetailView, b.page.get(),
        [&](const platform::Notification&) { ++posted; });
    b.page->touchesBegan(tapsOf(1), nullptr);
    b.page->touchesBegan(tapsOf(2), nullptr);
    EXPECT_EQ(posted, 1);
    // The callback refers to a local counter, so it must be gone before the test returns.
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

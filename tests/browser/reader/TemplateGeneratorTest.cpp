/*
 * Runs the article layout generators on made-up text sizes and compares the title, picture and
 * text frames they compute with worked examples, for feed articles and microblog posts, in
 * portrait and landscape. Both generators of the fixture share one fake measurer, and a test must
 * enter its special sizes there before it asks for a layout that depends on them. Whole layouts
 * are read back from the article or group, while single steps return a changed layout. Calls
 * through the manager are given no measurer, and the last test measures with the platform's real
 * font.
 */
#include <cmath>
#include <map>

#include "browser/reader/TemplateGenerator.h"
#include "browser/reader/WeiboTemplateGenerator.h"
#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"
#include "tests/support/KesuTest.h"

using browser::Article;
using browser::ArticleGroup;
using browser::LayoutRect;
using browser::TemplateGenerator;

namespace {

// Titles measure 300 x 30 unless listed; the title font's line height is 34.5; texts measure as listed.
struct FakeMeasurer : browser::TemplateTextMeasurer {
    // Keyed by the text itself and shared by titles and contents. The width and height limits
    // passed to the two size methods are ignored, so a listed size comes back whatever the frame
    // is.
    std::map<std::string, browser::ArticleImageSize> sizes;
    browser::ArticleImageSize titleSize(const std::string& title, float, float) const override {
        auto it = sizes.find(title);
        return it == sizes.end() ? browser::ArticleImageSize{300, 30} : it->second;
    }
    float titleLineHeight() const override { return 34.5f; }
    browser::ArticleImageSize contentSize(const std::string& text, float, float) const override {
        auto it = sizes.find(text);
        return it == sizes.end() ? browser::ArticleImageSize{300, 50} : it->second;
    }
};

void expectRect(const LayoutRect& actual, const LayoutRect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01) << what;
    EXPECT_NEAR(actual.width, expected.width, 0.01) << what;
    EXPECT_NEAR(actual.height, expected.height, 0.01) << what;
}

// A missing teaser (nullopt) and an empty one are different inputs, and the two generators treat
// the empty one differently. Without a picture the thumbnail image stays unset.
std::shared_ptr<Article> feed(std::optional<std::string> title,
                              std::optional<browser::ArticleImageSize> picture,
                              std::optional<std::string> teaser) {
    auto article = std::make_shared<Article>();
    article->title = std::move(title);
    if (picture) article->thumbnailImage = browser::ArticleImage::create("u", *picture);
    article->thumbnailText = std::move(teaser);
    return article;
}

std::shared_ptr<Article> weiboPost(std::optional<browser::ArticleImageSize> picture,
                                   std::optional<std::string> text) {
    auto article = feed(std::nullopt, picture, std::move(text));
    // The type of a group's first article decides which generator the manager uses: 1 leads to the
    // microblog templates, and 2 to none.
    article->articleType = 1;
    article->weibo_id = "1";
    return article;
}

std::shared_ptr<ArticleGroup> groupOf(std::vector<std::shared_ptr<Article>> articles) {
    return ArticleGroup::initWithArticles(std::move(articles));
}

}  // namespace

class TemplateGeneratorTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order of their declaration, and
    // both generators are created with this measurer.
    std::shared_ptr<FakeMeasurer> measurer = std::make_shared<FakeMeasurer>();
    std::shared_ptr<browser::RSSIntelligentTemplateGenerator> rss =
        browser::RSSIntelligentTemplateGenerator::create(measurer);
    std::shared_ptr<browser::WeiboIntelligentTemplateGenerator> weibo =
        browser::WeiboIntelligentTemplateGenerator::create(measurer);
};

TEST_F(TemplateGeneratorTest, FeedArticlesFollowTheExamples) {
    // The frame of this title comes out 89 high: two lines of 34.5 plus 20 of padding. A default
    // title of 30 gives 30 + 20 = 50.
    measurer->sizes["long title"] = {704, 120};
    // Total and index pick the template cell. For the panorama in cell 0, the areas of picture and
    // text are joined to 704 x 262; 1000 x 200 at full width is 140.8 high, and the text starts 16
    // below it at 82 + 140.8 + 16 = 238.8. In landscape the height would be 387 / 5 = 77.4, so it
    // is raised to the minimum of 100. The portrait-shaped picture likewise gets a width of 100
    // instead of 77.6.
    struct Cell {
        const char* what;
        std::shared_ptr<Article> article;
        int total, index;
        LayoutRect title, image, text;            // portrait
        std::optional<LayoutRect> lImage, lText;  // landscape, when the example gives it
    } cells[] = {
        {"three 400x300, cell 0",
         feed("t", browser::ArticleImageSize{400, 300}, "teaser"),
         3,
         0,
         {16, 16, 704, 50},
         {16, 82, 349.333f, 262},
         {381.333f, 82, 338.667f, 262},
         LayoutRect{16, 82, 387, 290.25f},
         LayoutRect{16, 388.25f, 387, 207.75f}},
        {"three 400x300, cell 1",
         feed("t", browser::ArticleImageSize{400, 300}, "teaser"),
         3,
         1,
         {16, 16, 388, 50},
         {16, 82, 388, 228},
         {16, 326, 388, 144},
         {},
         {}},
        {"panorama",
         feed("t", browser::ArticleImageSize{1000, 200}, "teaser"),
         3,
         0,
         {16, 16, 704, 50},
         {16, 82, 704, 140.8f},
         {16, 238.8f, 704, 105.2f},
         LayoutRect{16, 82, 387, 100},
         LayoutRect{16, 198, 387, 398}},
        {"portrait-shaped",
         feed("t", browser::ArticleImageSize{200, 1000}, "teaser"),
         3,
         1,
         {16, 16, 388, 50},
         {16, 82, 100, 388},
         {132, 82, 272, 388},
         {},
         {}},
        {"picture only",
         feed("t", browser::ArticleImageSize{400, 300}, std::nullopt),
         3,
         0,
         {16, 16, 704, 50},
         {16, 82, 704, 262},
         {},
         LayoutRect{16, 82, 387, 514},
         LayoutRect{}},
        {"teaser only, four cell 2",
         feed("t", std::nullopt, "teaser"),
         4,
         2,
         {16, 16, 385, 50},
         {},
         {16, 82, 385, 327},
         LayoutRect{},
         LayoutRect{16, 82, 466, 255}},
        {"four cell 1, aspects differ",
         feed("t", browser::ArticleImageSize{400, 300}, "teaser"),
         4,
         1,
         {16, 16, 394, 50},
         {16, 82, 394, 325},
         {},
         {},
         {}},
        {"120-high title",
         feed("long title", std::nullopt, std::nullopt),
         4,
         0,
         {16, 16, 266, 89},
         {16, 121, 266, 142.5f},
         {16, 279.5f, 266, 127.5f},
         {},
         {}},
        {"empty teaser counts as none",
         feed("t", std::nullopt, ""),
         3,
         2,
         {16, 16, 284, 50},
         {16, 82, 284, 228},
         {16, 326, 284, 151},
         {},
         {}},
    };
    // With just a picture or just a teaser, that one takes the joined area. With neither, as in
    // the last two cells, the template's two areas remain separate.
    for (const Cell& cell : cells) {
        rss->intelligentLayoutGroupGenerate(*cell.article, cell.total, cell.index);
        const auto& p = cell.article->layout.portraitLayout;
        const auto& l = cell.article->layout.landscapeLayout;
        expectRect(p.titleFrame, cell.title, std::string(cell.what) + " title");
        expectRect(p.imageFrame, cell.image, std::string(cell.what) + " image");
        expectRect(p.textFrame, cell.text, std::string(cell.what) + " text");
        // An unset landscape rectangle skips the check, whereas an explicit LayoutRect{} demands a
        // zero frame.
        if (cell.lImage) expectRect(l.imageFrame, *cell.lImage, std::string(cell.what) + " landscape image");
        if (cell.lText) expectRect(l.textFrame, *cell.lText, std::string(cell.what) + " landscape text");
        EXPECT_EQ(p.titleFontSize, 30) << cell.what;
        EXPECT_EQ(p.style, 0) << cell.what;
        EXPECT_EQ(l.style, 0) << cell.what;
    }
}

TEST_F(TemplateGeneratorTest, FeedStepsOnTheirOwn) {
    // A 40-high title frame (limit 20) with a title that fits no line count: only the font size changes.
    browser::_tagArticleLayout layout{};
    layout.titleFrame = {16, 16, 300, 40};
    layout.imageFrame = {16, 72, 100, 100};
    measurer->sizes["wide"] = {300, 69};
    // The measured 69 is not below the limit of 20, and neither is a single line of 34.5, so the
    // frames keep their size and place.
    const auto fitted = rss->layoutArticle(layout, std::string("wide"));
    EXPECT_EQ(fitted.titleFrame, layout.titleFrame);
    EXPECT_EQ(fitted.imageFrame, layout.imageFrame);
    EXPECT_EQ(fitted.titleFontSize, 30);

    // Similar aspects beside the text: 284 x 262 frame, 400 x 300 picture.
    browser::_tagArticleLayout beside{};
    // At the frame's height of 262 the picture is 262 × 4 / 3 = 349.333 wide. The text then starts
    // at 16 + 349.333 + 16 = 381.333 and keeps its right edge at 720, which leaves it 338.667.
    beside.imageFrame = {16, 82, 284, 262};
    beside.textFrame = {316, 82, 404, 262};
    const auto grown = TemplateGenerator::layoutArticle(beside, browser::ArticleImage("u", {400, 300}));
    expectRect(grown.imageFrame, {16, 82, 349.333f, 262}, "similar image");
    expectRect(grown.textFrame, {381.333f, 82, 338.667f, 262}, "similar text");
    // A picture of size 0 x 0 is not fitted (fitted, its width would come out as 0 / 0).
    browser::_tagArticleLayout below{};
    below.imageFrame = {16, 82, 388, 228};
    below.textFrame = {16, 326, 388, 144};
    const auto unsized = TemplateGenerator::layoutArticle(below, browser::ArticleImage("u", {0, 0}));
    EXPECT_EQ(unsized.imageFrame, below.imageFrame);
    EXPECT_EQ(unsized.textFrame, below.textFrame);
    // One side of zero is fitted like any other picture: it fills the joint area's height, no width.
    const auto sliver = TemplateGenerator::layoutArticle(beside, browser::ArticleImage("u", {0, 300}));
    // This step does not apply the 100-point minimum, so a width of 0 stays 0. The text begins
    // after the gap at 16 + 0 + 16 = 32 and reaches 720, which makes 688.
    expectRect(sliver.imageFrame, {16, 82, 0, 262}, "zero-wide image");
    expectRect(sliver.textFrame, {32, 82, 688, 262}, "zero-wide text");

    // A picture is scaled to fit the area; when it had to shrink a lot, its short side is doubled
    // if that still fits. 2000 x 100 becomes 300 x 15 and then 300 x 30. Shape alone does not
    // decide: 600 x 200 stays at 300 x 100, while 3000 x 1000 becomes 300 x 200. For 3000 x 1500
    // the doubled 300 would exceed the height of 200, so 150 stays.
    struct Fit {
        LayoutRect area;
        browser::ArticleImageSize picture, expected;
    } fits[] = {
        {{0, 0, 300, 200}, {2000, 100}, {300, 30}},
        {{0, 0, 300, 200}, {400, 300}, {266.667f, 200}},
        {{0, 0, 300, 200}, {600, 200}, {300, 100}},
        {{0, 0, 300, 200}, {100, 2000}, {20, 200}},
        {{0, 0, 300, 200}, {3000, 1000}, {300, 200}},
        {{0, 0, 300, 200}, {3000, 1500}, {300, 150}},
        // Twice the fitted width would not fit: the picture keeps the single scale.
        {{0, 0, 15, 200}, {100, 2000}, {10, 200}},
    };
    for (const Fit& fit : fits) {
        const auto size = TemplateGenerator::sizeFit(fit.area, fit.picture);
        EXPECT_NEAR(size.width, fit.expected.width, 0.01) << fit.picture.width << "x" << fit.picture.height;
        EXPECT_NEAR(size.height, fit.expected.height, 0.01) << fit.picture.width << "x" << fit.picture.height;
    }
}

TEST_F(TemplateGeneratorTest, FeedRulesTheTemplateCellsDoNotReach) {
    // Fields not passed in stay zero, so a title font size found later was set by the step under
    // test.
    auto layoutWith = [](LayoutRect title, LayoutRect image, LayoutRect text) {
        browser::_tagArticleLayout layout{};
        layout.titleFrame = title;
        layout.imageFrame = image;
        layout.textFrame = text;
        return layout;
    };
    auto expectAreas = [](const browser::_tagArticleLayout& layout, const std::string& what, LayoutRect title,
                          LayoutRect image, LayoutRect text) {
        expectRect(layout.titleFrame, title, what + " title");
        expectRect(layout.imageFrame, image, what + " image");
        expectRect(layout.textFrame, text, what + " text");
    };

    // Title fitting: a 74-high title frame gives up 24 points to the areas below it.
    measurer->sizes["69"] = {300, 69};
    // The title frame shrinks from 74 to 30 + 20 = 50. An area below it moves up by the 24 points
    // and grows by as much, so its bottom edge stays: 96 + 100 and 72 + 124 are both 196. An area
    // that starts at 0 is not below the title and stays where it is.
    struct TitleCase {
        const char* what;
        const char* title;
        LayoutRect titleFrame, image, text;
        LayoutRect titleAfter, imageAfter, textAfter;
    } titles[] = {
        {"no picture: the text rises",
         "t",
         {16, 16, 300, 74},
         {},
         {16, 96, 300, 100},
         {16, 16, 300, 50},
         {},
         {16, 72, 300, 124}},
        {"no picture, text at the top: nothing rises",
         "t",
         {16, 16, 300, 74},
         {},
         {16, 0, 300, 100},
         {16, 16, 300, 50},
         {},
         {16, 0, 300, 100}},
        {"no text: the picture rises",
         "t",
         {16, 16, 300, 74},
         {16, 96, 300, 100},
         {},
         {16, 16, 300, 50},
         {16, 72, 300, 124},
         {}},
        {"no text, picture at the top: nothing rises",
         "t",
         {16, 16, 300, 74},
         {16, 0, 300, 100},
         {},
         {16, 16, 300, 50},
         {16, 0, 300, 100},
         {}},
        {"text above the picture: only the text rises",
         "t",
         {16, 16, 300, 74},
         {16, 200, 300, 100},
         {16, 96, 300, 90},
         {16, 16, 300, 50},
         {16, 200, 300, 100},
         {16, 72, 300, 114}},
        // Limit 69: a title measuring 69 is not below it, nor are two lines of 34.5; one line is.
        {"limit reached exactly", "69", {16, 16, 300, 89}, {}, {}, {16, 16, 300, 54.5f}, {}, {}},
    };
    // In the last case the limit is 89 - 20 = 69. Sizes must be strictly below it, so one line
    // remains and the frame becomes 34.5 + 20 = 54.5.
    for (const TitleCase& c : titles) {
        const auto fitted =
            rss->layoutArticle(layoutWith(c.titleFrame, c.image, c.text), std::string(c.title));
        expectAreas(fitted, c.what, c.titleAfter, c.imageAfter, c.textAfter);
        EXPECT_EQ(fitted.titleFontSize, 30) << c.what;
    }

    // Picture fitting with similar aspects, and the minimum picture size.
    struct PictureCase {
        const char* what;
        LayoutRect image, text;
        browser::ArticleImageSize picture;
        LayoutRect imageAfter, textAfter;
    } pictures[] = {
        {"narrower beside the text: the text takes the width given up",
         {16, 82, 300, 200},
         {332, 82, 300, 200},
         {200, 200},
         {16, 82, 200, 200},
         {232, 82, 400, 200}},
        {"narrower above the text: full width for 0.175 of the text's height",
         {16, 82, 300, 200},
         {16, 298, 300, 400},
         {200, 180},
         {16, 82, 300, 270},
         {16, 368, 300, 330}},
        {"shorter without text: the space below becomes a text area",
         {16, 82, 300, 420},
         {},
         {200, 200},
         {16, 82, 300, 300},
         {16, 398, 300, 120}},
        {"shorter without text by exactly 100: nothing changes",
         {16, 82, 300, 400},
         {},
         {200, 200},
         {16, 82, 300, 400},
         {}},
    };
    for (const PictureCase& c : pictures) {
        const auto fitted = TemplateGenerator::layoutArticle(layoutWith({}, c.image, c.text),
                                                             browser::ArticleImage("u", c.picture));
        expectAreas(fitted, c.what, {}, c.imageAfter, c.textAfter);
    }
    // The picture grows to 100 towards the text, which gives up the difference, and its far edge
    // stays put. In the first case the left edge moves from 300 to 280 and the text narrows from
    // 268 to 248, with the picture's right edge still at 380. In the second the top moves from 300
    // to 260 and the bottom stays at 360.
    struct MinimumCase {
        const char* what;
        LayoutRect image, text, imageAfter, textAfter;
    } minimums[] = {
        {"narrow picture right of the text grows left",
         {300, 82, 80, 150},
         {16, 82, 268, 150},
         {280, 82, 100, 150},
         {16, 82, 248, 150}},
        {"low picture below the text grows upwards",
         {16, 300, 200, 60},
         {16, 82, 200, 200},
         {16, 260, 200, 100},
         {16, 82, 200, 160}},
    };
    for (const MinimumCase& c : minimums)
        expectAreas(TemplateGenerator::layoutArticlePicture(layoutWith({}, c.image, c.text)), c.what, {},
                    c.imageAfter, c.textAfter);

    // An article without a title keeps the template's title frame and no font size.
    auto untitled = feed(std::nullopt, std::nullopt, std::nullopt);
    rss->intelligentLayoutGroupGenerate(*untitled, 3, 0);
    // The template's own height of 64 shows here because no title was fitted; a 30-high title
    // would have cut it to 50 and let the picture area rise.
    EXPECT_EQ(untitled->layout.portraitLayout.titleFrame, (LayoutRect{16, 16, 704, 64}));
    EXPECT_EQ(untitled->layout.portraitLayout.imageFrame, (LayoutRect{16, 96, 284, 248}));
    EXPECT_EQ(untitled->layout.portraitLayout.titleFontSize, 0);
}

TEST_F(TemplateGeneratorTest, GroupsTakeTheirTemplateLinesAndKeepPortraitStyle) {
    // The last article takes the last cell of the template chosen by the group's size.
    struct Case {
        int size, lines, firstLineType;
        float referWidth;
        LayoutRect lastCell;
    } cases[] = {
        {1, 2, 4, 768, {16, 0, 736, 360}},    {2, 2, 4, 768, {16, 360, 420, 486}},
        {3, 2, 4, 768, {436, 360, 316, 486}}, {4, 3, 3, 748, {433, 423, 307, 425}},
        {5, 4, 3, 768, {365, 621, 387, 226}},
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<Article>> articles;
        for (int i = 0; i < c.size; ++i)
            articles.push_back(feed("t", browser::ArticleImageSize{400, 300}, "x"));
        // Set before the layout to show that the manager keeps a style the portrait layout already
        // has, while the landscape style ends as 0.
        articles[0]->layout.portraitLayout.style = 1;
        auto group = groupOf(articles);
        browser::TemplateGeneratorManger::templateGeneratorlayout(*group);
        EXPECT_EQ(group->layout.linesCount, c.lines);
        EXPECT_EQ(group->layout.portraitLines[0].lineType, c.firstLineType);
        // The entry after the last used line has type 0, so the array needs room for one more than
        // linesCount.
        EXPECT_EQ(group->layout.portraitLines[c.lines].lineType, 0);
        EXPECT_EQ(articles[0]->layout.portraitLayout.style, 1);
        EXPECT_EQ(articles[0]->layout.landscapeLayout.style, 0);
        // The width of the reference frame goes with the template: 748 for four articles and 768
        // for the other sizes. In landscape it is 1024 x 612 for every size.
        EXPECT_EQ(articles.back()->layout.portraitLayout.frame.referFrame.width, c.referWidth);
        EXPECT_EQ(articles.back()->layout.portraitLayout.frame.frame, c.lastCell) << c.size;
        EXPECT_EQ(articles.back()->layout.landscapeLayout.frame.referFrame, (LayoutRect{0, 0, 1024, 612}));
    }
    // The three-article lines, portrait and the transposed landscape set.
    auto group = groupOf({feed("t", std::nullopt, std::nullopt)});
    rss->templateGenerate(*group);
    EXPECT_EQ(group->layout.portraitLines[1].frame, (LayoutRect{430, 435, 10, 550}));
    EXPECT_EQ(group->layout.landscapeLines[0].frame, (LayoutRect{9, 420, 745, 10}));
}

TEST_F(TemplateGeneratorTest, MicroblogPostsFollowTheExamples) {
    // Makes this text too high to count as short in post 2's landscape cell but not in its
    // portrait cell. The text "t50" is not listed and measures the default 300 x 50.
    measurer->sizes["t200"] = {200, 200};
    auto post0 = weiboPost(browser::ArticleImageSize{400, 300}, "t50");
    auto post1 = weiboPost(browser::ArticleImageSize{400, 300}, std::nullopt);
    auto post2 = weiboPost(std::nullopt, "t200");
    auto group = groupOf({post0, post1, post2});
    weibo->templateGenerate(*group);
    // The text area is inset by a sixth on every side, with the results rounded up. A short text
    // also gets the narrower width, as in post 2 in portrait: 284 × 2 / 3 gives 190. In landscape
    // the same text is not short, so the width stays 542 and just the height shrinks. Post 1 has
    // no text, so its picture takes the joined area.
    struct Cell {
        const char* what;
        const browser::_tagArticleLayout& layout;
        LayoutRect title, image, text;
    } cells[] = {
        {"post 0 portrait",
         post0->layout.portraitLayout,
         {16, 16, 704, 40},
         {16, 72, 284, 272},
         {384, 118, 270, 182}},
        {"post 0 landscape",
         post0->layout.landscapeLayout,
         {16, 349, 387, 40},
         {16, 16, 387, 317},
         {81, 437, 258, 128}},
        {"post 1 portrait", post1->layout.portraitLayout, {16, 16, 388, 40}, {16, 72, 388, 398}, {}},
        {"post 1 landscape", post1->layout.landscapeLayout, {16, 16, 542, 40}, {16, 72, 542, 259}, {}},
        {"post 2 portrait", post2->layout.portraitLayout, {16, 16, 284, 40}, {}, {64, 140, 190, 270}},
        {"post 2 landscape", post2->layout.landscapeLayout, {16, 16, 542, 40}, {}, {16, 102, 542, 118}},
    };
    for (const Cell& cell : cells) {
        expectRect(cell.layout.titleFrame, cell.title, std::string(cell.what) + " title");
        expectRect(cell.layout.imageFrame, cell.image, std::string(cell.what) + " image");
        expectRect(cell.layout.textFrame, cell.text, std::string(cell.what) + " text");
        // The author line is not fitted like a feed title, so no font size is set and its height
        // stays 40.
        EXPECT_EQ(cell.layout.titleFontSize, 0);
    }
    // The microblog generator itself gives this first post its portrait style, as weiboPost sets
    // none; the landscape style is 0.
    EXPECT_EQ(post0->layout.portraitLayout.style, 2);
    EXPECT_EQ(post0->layout.landscapeLayout.style, 0);
    EXPECT_EQ(group->layout.linesCount, 2);

    // The first article decides: a feed article after a post is laid out with the microblog templates.
    auto news = feed("t", browser::ArticleImageSize{400, 300}, "x");
    auto mixed = groupOf({weiboPost(browser::ArticleImageSize{400, 300}, "t50"), news});
    browser::TemplateGeneratorManger::templateGeneratorlayout(*mixed);
    // Microblog cell 1: the shrunk text leaves the picture above it, so the author line moves below the
    // picture.
    EXPECT_EQ(news->layout.portraitLayout.titleFrame, (LayoutRect{16, 236, 388, 40}));
    // The same shrinking as for a post: 388 × 2 / 3 = 258.67 gives 259, and the left edge is 16 +
    // 388 / 6 = 80.67, hence 81. The article's title above is the author line, moved to 16 + 204 +
    // 16 = 236.
    EXPECT_EQ(news->layout.portraitLayout.textFrame, (LayoutRect{81, 322, 259, 119}));
    EXPECT_EQ(news->layout.portraitLayout.style, 0);
    EXPECT_EQ(news->layout.portraitLayout.titleFontSize, 0);

    // A post's empty text still counts as text: the areas are not merged and the text area shrinks.
    measurer->sizes[""] = {0, 0};
    auto emptyText = weiboPost(browser::ArticleImageSize{400, 300}, "");
    weibo->intelligentLayoutGroupGenerate(*emptyText, 3, 1);
    // The picture stays at 72 although it lies above the text: laying out a single article does
    // not move the author line, unlike the group layout above, where the same cell had it moved.
    EXPECT_EQ(emptyText->layout.portraitLayout.imageFrame, (LayoutRect{16, 72, 388, 204}));
    EXPECT_EQ(emptyText->layout.portraitLayout.textFrame, (LayoutRect{81, 322, 259, 119}));

    // A first article of another kind: no generator lays the group out.
    auto other = feed("t", browser::ArticleImageSize{400, 300}, "x");
    // The second article is a post and could be laid out on its own, yet it gets no frame either,
    // since the first one decides for the whole group.
    other->articleType = 2;
    auto otherGroup = groupOf({other, weiboPost(std::nullopt, "t50")});
    browser::TemplateGeneratorManger::templateGeneratorlayout(*otherGroup);
    EXPECT_EQ(otherGroup->layout.linesCount, 0);
    EXPECT_TRUE(other->layout.portraitLayout.frame.frame.isZero());
    EXPECT_TRUE(otherGroup->articles()[1]->layout.portraitLayout.textFrame.isZero());
}

TEST_F(TemplateGeneratorTest, MicroblogTextShrinkAndAuthorLineBoundaries) {
    measurer->sizes["118"] = {300, 118};
    measurer->sizes["119"] = {300, 119};
    browser::_tagArticleLayout layout{};
    layout.titleFrame = {16, 16, 388, 40};
    layout.textFrame = {16, 292, 388, 178};
    // A text is short when 1.5 times its height is below the area's height. Here 1.5 × 118 = 177
    // is below 178, so the width shrinks to 259. With 119 it is 178.5, so the text keeps the width
    // of 388 and just the height and top change.
    expectRect(weibo->layoutArticleContentFrame(layout, "118").textFrame, {81, 322, 259, 119}, "118 high");
    expectRect(weibo->layoutArticleContentFrame(layout, "119").textFrame, {16, 322, 388, 119}, "119 high");
    // A text of exactly two thirds of the area's height is not short: 1.5 × 118 = 177 is not below 177.
    layout.textFrame = {16, 292, 388, 177};
    expectRect(weibo->layoutArticleContentFrame(layout, "118").textFrame, {16, 322, 388, 118}, "177 area");

    // The author line moves if picture and text lie strictly one above the other. In the second
    // case the picture ends at 72 + 219 = 291, above the text's 292, so it goes up to 16 and the
    // line to 16 + 219 + 16 = 251. One point more makes the edges meet and nothing moves. In the
    // third the line ends where the picture ended: 430 + 40 = 292 + 178. Without text there is
    // nothing to move for.
    struct Move {
        LayoutRect image, text;
        float imageY, titleY;
    } moves[] = {
        {{16, 72, 388, 220}, {16, 292, 388, 178}, 72, 16},
        {{16, 72, 388, 219}, {16, 292, 388, 178}, 16, 251},
        {{16, 292, 388, 178}, {16, 72, 388, 204}, 16, 430},
        // The text's bottom on the picture's top is not above it.
        {{16, 292, 388, 178}, {16, 72, 388, 220}, 292, 16},
        {{16, 72, 388, 219}, {}, 72, 16},
    };
    for (const Move& move : moves) {
        layout.imageFrame = move.image;
        layout.textFrame = move.text;
        // The result is a separate layout, so the title frame set at the top of the test serves
        // every case unchanged.
        const auto moved = browser::WeiboIntelligentTemplateGenerator::changeTitleViewFrame(layout);
        EXPECT_EQ(moved.imageFrame.y, move.imageY) << move.image.height;
        EXPECT_EQ(moved.titleFrame.y, move.titleY) << move.image.height;
    }
}

TEST(TemplateTextMeasurement, RealTitleFontLines) {
    const auto measurer = browser::TemplateTextMeasurer::platformMeasurer();
    const float line = measurer->titleLineHeight();
    // Ties the fake measurer to the real font: if this height changed, the worked examples built
    // on 34.5 would no longer match what the reader shows.
    EXPECT_NEAR(line, 34.5, 0.1);
    const auto one = measurer->titleSize("Reader", 704, 500);
    EXPECT_NEAR(one.height, line, 0.01);
    const auto three =
        measurer->titleSize("A headline long enough to wrap onto more than one line", 266, 500);
    // The exact number of lines depends on how the text wraps, so the test asks for at least two
    // and for a height that is a whole number of lines.
    const float lines = std::round(three.height / line);
    EXPECT_GE(lines, 2);
    EXPECT_NEAR(three.height, lines * line, 0.01);
    // An empty title takes no height at all, not that of one line.
    EXPECT_EQ(measurer->titleSize("", 300, 500).height, 0);
}

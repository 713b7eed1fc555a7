/*
 * Checks how an article body with image tags becomes attributed text plus a list of fitted
 * pictures. articleWith builds the input and parser a fixed style; parse then returns the text and
 * fills the caller's image list, where a picture's offset ties it to a UTF-16 position in that
 * text, or is -1 for a front picture left out of it. The mixed flag separates inline placeholders
 * from a mode that collects pictures and leaves no placeholder. Later tests fit single pictures
 * directly through RSSCTImage and read the log through a capture, which has to exist before the
 * logging call.
 */
#include <gtest/gtest.h>

#include "browser/reader/Article.h"
#include "browser/reader/detail/RSSArticleParser.h"
#include "platform/base/Log.h"
#include "platform/base/Utf16.h"

using namespace browser;
using platform::Size;

namespace {

// Leaves images null when no pictures are given, so such cases reach the parser without a list at
// all, not with an empty one.
std::shared_ptr<Article> articleWith(const std::string& body,
                                     std::vector<std::pair<std::string, Size>> pictures) {
    auto article = std::make_shared<Article>();
    article->body = body;
    if (!pictures.empty()) {
        article->images = std::make_shared<ArticleImageList>();
        for (auto& [url, size] : pictures)
            article->images->push_back(
                ArticleImage::create(url, {static_cast<float>(size.width), static_cast<float>(size.height)}));
    }
    return article;
}

// The parsed text with U+FFFC shown as "#".
std::string shown(const platform::AttributedString& s) {
    std::string out = s.string();
    // Searches from the start again after a replacement; this ends because "#" does not contain
    // the three-byte marker.
    for (size_t at; (at = out.find("\xEF\xBF\xBC")) != std::string::npos;) out.replace(at, 3, "#");
    return out;
}

RSSArticleParser parser() {
    RSSArticleParser p;
    p.fontNameArticle = "STHeitiSC-Light";
    p.fontSizeArticle = 18;
    p.linespace = 12;
    p.lineheadIndent = 36;
    return p;
}

}  // namespace

TEST(ArticleParserTest, TextAndPlaceholdersFollowTheTags) {
    const Size pic{100, 50};
    struct Case {
        const char* name;
        std::string body;
        // How many pictures the article offers, whatever tags the body has; -1 stands for one
        // picture with the address "*", which the parser is expected to treat as missing.
        int pictures;
        bool mixed;
        std::string text;
        // Expected UTF-16 offsets, one per picture kept. With "Intro" and "More" before the
        // placeholder, each with its break, 6 + 5 units give 11. The emoji is a surrogate pair, so
        // 2 units, x, a break, y and a break give 6.
        std::vector<long> offsets;
    };
    const std::vector<Case> cases = {
        {"no tags", "First paragraph.\nSecond.", 0, true, "First paragraph.\nSecond.", {}},
        {"a tag first", "<img src=a>\nText after.", 1, true, "Text after.", {-1}},
        {"two pictures first", "<IMG a><img\nb>Text", 2, true, "#\nText", {-1, 0}},
        {"newline runs around a placeholder",
         "Intro\n<img a>More\n<img b>\n\nEnd",
         2,
         true,
         "Intro\nMore\n#\nEnd",
         {-1, 11}},
        {"\\n\\n after \\n", "One\n<img a>\n\n<img b>Two", 2, false, "One\nTwo", {4, 4}},
        {"one blank between tags", "A<img a> <img b>B", 2, false, "A\nB", {2, 2}},
        {"two blanks between tags", "A<img a>  <img b>B", 2, false, "A\n  \nB", {2, 5}},
        {"a missing picture leaves its break", "A<img a>B", -1, true, "A\nB", {}},
        {"surplus tags are removed", "A<img a>B<img b>C", 1, true, "A\nBC", {-1}},
        {"multi-photo only collects",
         "Head<img a>Mid<img b>Tail<img c>",
         3,
         false,
         "Head\nMid\nTail\n",
         {5, 9, 14}},
        {"emoji counts two units", "😀x<img a>y<img b>z", 2, true, "😀x\ny\n#\nz", {-1, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, Size>> pics;
        if (c.pictures < 0) pics.push_back({"*", pic});
        for (int i = 0; i < c.pictures; ++i)
            pics.push_back({"http://127.0.0.1/p" + std::to_string(i) + ".jpg", pic});
        RSSCTImageList images;
        // The last two arguments are the bounds for the front picture and for the others: 100 x 50
        // becomes 400 x 200 in front and 200 x 100 elsewhere.
        auto text = parser().parse(*articleWith(c.body, pics), images, c.mixed, {400, 400}, {200, 200});
        EXPECT_EQ(shown(text), c.text);
        std::vector<long> offsets;
        for (const auto& i : images) offsets.push_back(i->offset());
        EXPECT_EQ(offsets, c.offsets);
        // Placeholders carry only a run delegate sized to their picture and referring to it.
        for (const auto& i : images) {
            // An offset of -1 would turn into a huge index. In multi-photo mode an offset can
            // equal the text length, as the 14 after "Head", "Mid" and "Tail" with their breaks
            // does, so it cannot be looked up either.
            if (!c.mixed || i->offset() < 0) continue;
            const auto& a = text.attributesAtIndex(static_cast<size_t>(i->offset()));
            ASSERT_TRUE(a.runDelegate);
            EXPECT_EQ(a.runDelegate->reference.get(), i.get());
            EXPECT_DOUBLE_EQ(a.runDelegate->ascent, i->size().height);
            EXPECT_DOUBLE_EQ(a.runDelegate->width, i->size().width);
            // With no descent the whole picture height stands above the baseline, which is why the
            // ascent equals the height.
            EXPECT_DOUBLE_EQ(a.runDelegate->descent, 0);
            EXPECT_FALSE(a.font);
        }
        if (!c.mixed) {
            EXPECT_EQ(text.string().find("\xEF\xBF\xBC"), std::string::npos);
        }
    }
}

TEST(ArticleParserTest, TextPiecesCarryTheParagraphStyleAndLineBreaksDoNot) {
    RSSCTImageList images;
    auto text = parser().parse(*articleWith("Intro<img a>After", {{"http://127.0.0.1/a.jpg", {10, 10}}}),
                               images, true, {400, 400}, {200, 200});
    ASSERT_EQ(shown(text), "Intro\nAfter");
    const auto& intro = text.attributesAtIndex(0);
    ASSERT_TRUE(intro.paragraphStyle);
    EXPECT_EQ(intro.paragraphStyle->firstLineHeadIndent, 36);
    EXPECT_EQ(intro.paragraphStyle->lineSpacing, 12);
    EXPECT_EQ(intro.paragraphStyle->paragraphSpacingBefore, 0);
    EXPECT_EQ(intro.paragraphStyle->alignment, platform::TextAlignment::Left);
    EXPECT_EQ(intro.paragraphStyle->lineBreakMode, platform::LineBreakMode::WordWrap);
    ASSERT_TRUE(intro.font);
    EXPECT_EQ(intro.font->pointSize(), 18);
    // Index 5 is the break that replaced the tag, right after the five letters of "Intro".
    const auto& lineBreak = text.attributesAtIndex(5);
    EXPECT_FALSE(lineBreak.paragraphStyle);
    EXPECT_TRUE(lineBreak.font);
}

TEST(ArticleParserTest, SurplusTagsAreLogged) {
    platform::log::Capture capture;
    RSSCTImageList images;
    // Two tags share one picture, so the second finds none left and causes the message.
    parser().parse(*articleWith("A<img a>B<img b>", {{"http://127.0.0.1/a.jpg", {10, 10}}}), images, true,
                   {400, 400}, {200, 200});
    EXPECT_TRUE(capture.contains("WARNING: NO enough image in this rss (1/1)"));
}

TEST(ArticleParserTest, PicturesAreFittedIntoTheirBound) {
    struct Case {
        Size recorded, bound, shown;
    };
    // One factor serves both sides and may enlarge: 400 x 300 in 409.6 x 688 grows by 1.024 to
    // 409.6 x 307.2 and loses its fractions. A size with a zero side comes back as recorded.
    const Case cases[] = {
        {{0, 0}, {400, 400}, {0, 0}},          {{100, 50}, {400, 400}, {400, 200}},
        {{1000, 500}, {400, 400}, {400, 200}}, {{400, 300}, {409.6, 688}, {409, 307}},
        {{0, 50}, {400, 400}, {0, 50}},        {{300, 300}, {422, 608}, {422, 422}},
        {{50, 0}, {400, 400}, {50, 0}},
    };
    for (const auto& c : cases) {
        auto image = RSSCTImage::initWithRSSImage(
            ArticleImage::create(
                "u", {static_cast<float>(c.recorded.width), static_cast<float>(c.recorded.height)}),
            3, c.bound.width, c.bound.height);
        EXPECT_EQ(image->size(), c.shown) << c.recorded.width << "x" << c.recorded.height;
        EXPECT_EQ(image->origSize(), c.recorded);
    }
}

TEST(ArticleParserTest, FittingLogsOffsetAddressBoundAndSize) {
    // The message is looked for at debug level, so the level is set before the picture is made.
    platform::log::setLevel(platform::log::Level::Debug);
    platform::log::Capture capture;
    RSSCTImage::initWithRSSImage(ArticleImage::create("http://127.0.0.1/a.jpg", {400, 300}), 7, 409.6, 688);
    EXPECT_TRUE(capture.contains(
        "RSSCTImage.init 7, http://127.0.0.1/a.jpg, [409.600000, 688.000000], [409.000000, 307.000000]"));
    // EXPECT does not leave the test on a mismatch, so this reset is still reached and later tests
    // do not inherit the debug level.
    platform::log::reset();
}

TEST(ArticleParserTest, MultiPhotoModeFitsTheFirstToTheFrontBound) {
    RSSCTImageList images;
    auto text = parser().parse(
        *articleWith("Text<img a>More<img b>",
                     {{"http://127.0.0.1/a.jpg", {100, 50}}, {"http://127.0.0.1/b.jpg", {100, 50}}}),
        images, false, {400, 400}, {200, 200});
    // Stops the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->size(), (Size{400, 200}));
    EXPECT_EQ(images[1]->size(), (Size{200, 100}));
    EXPECT_EQ(images[0]->offset(), 5);  // after "Text" and the line break before the picture
    EXPECT_EQ(images[0]->url(), "http://127.0.0.1/a.jpg");
}

TEST(ArticleParserTest, MalformedBodiesStayText) {
    struct Case {
        const char* name;
        std::string body;
        std::string text;
        // Pictures expected in the list. The article offers one in every case; a body without a
        // complete tag leaves it unused.
        size_t pictures;
    };
    const std::vector<Case> cases = {
        {"an unclosed tag stays text", "A<img src=x B", "A<img src=x B", 0},
        {"a tag name that only starts alike", "A<imgx>B", "A\nB", 1},
        {"a tag over line ends", "A<img\nsrc=\"x\"\n>B", "A\nB", 1},
        {"a lone \"<\" at the end", "A<", "A<", 0},
        {"invalid UTF-8 is replaced", "A\xFF<img a>\xC3", "A\xEF\xBF\xBD\n\xEF\xBF\xBD", 1},
        {"an empty body", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RSSCTImageList images;
        auto text = parser().parse(*articleWith(c.body, {{"http://127.0.0.1/a.jpg", {10, 10}}}), images,
                                   false, {400, 400}, {200, 200});
        // Compares the raw string: U+FFFD for a bad byte must stay distinct from the placeholder
        // U+FFFC, which differs in its last byte alone.
        EXPECT_EQ(text.string(), c.text);
        // Length counts UTF-16 units, not bytes: the repaired invalid UTF-8 case has 8 bytes but 4
        // units.
        EXPECT_EQ(text.length(), platform::utf16Length(text.string()));
        EXPECT_EQ(images.size(), c.pictures);
    }
}

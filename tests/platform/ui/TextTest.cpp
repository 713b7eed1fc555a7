/*
 * Checks text from font lookup through measurement and attributed strings to laid-out frames and
 * drawn glyphs. Many expectations are computed from the font's own metrics instead of fixed
 * numbers, so measuring, line breaking and frame layout are held to agree with one another.
 * Attributed strings feed a framesetter, which produces frames of lines and runs whose ranges
 * count UTF-16 units. The last test repeats measuring and layout on several threads against
 * results taken beforehand on the main one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/StringDrawing.h"

using namespace platform;

TEST(FontTest, MappedNamesGiveMetricCompatibleFaces) {
    struct Case {
        const char* name;
        const char* family;
        bool bold;
    } cases[] = {
        {"Helvetica", "Liberation Sans", false},          {"Helvetica-Bold", "Liberation Sans", true},
        {"Arial-BoldMT", "Liberation Sans", true},        {"HelveticaNeue-Light", "Liberation Sans", false},
        {"TimesNewRomanPSMT", "Liberation Serif", false}, {"STHeitiSC-Light", "WenQuanYi Zen Hei", false},
        {"STHeitiSC-Medium", "WenQuanYi Zen Hei", false}, {"Courier", "Liberation Mono", false},
    };
    for (const auto& c : cases) {
        Font f = Font::fontWithName(c.name, 12);
        EXPECT_EQ(f.familyName(), c.family) << c.name;
        EXPECT_EQ(f.isBold(), c.bold) << c.name;
        // The font goes on reporting the name it was asked for, even though another family
        // supplies the glyphs.
        EXPECT_EQ(f.fontName(), c.name);
    }
    EXPECT_EQ(Font::boldSystemFontOfSize(14).familyName(), "Liberation Sans");
    EXPECT_TRUE(Font::boldSystemFontOfSize(14).isBold());
}

TEST(FontTest, ArialBold30LineIs34AndAHalf) {
    Font f = Font::fontWithName("Arial-BoldMT", 30);
    // Ascent plus descent come to 27.158 + 6.357 = 33.515, so a line is about 0.985 taller than
    // its glyphs. Code that stacks lines must use lineHeight and not the sum of the two. The
    // descender is negative because it lies below the baseline.
    EXPECT_DOUBLE_EQ(f.lineHeight(), 34.5);
    EXPECT_NEAR(f.ascender(), 27.158, 0.01);
    EXPECT_NEAR(f.descender(), -6.357, 0.01);
    EXPECT_GT(f.capHeight(), f.xHeight());
    EXPECT_GT(f.xHeight(), 0);
    // Lines stack at the font's line height: two lines are 69 points.
    Size two = sizeWithFont("Wide word another word", f, Size{150, 69}, LineBreakMode::WordWrap);
    EXPECT_DOUBLE_EQ(two.height, 69);
    // A third line would need 3 × 34.5 = 103.5 points, which is more than 80, so the result falls
    // back to two lines and not to the cap itself.
    Size capped = sizeWithFont("Wide word another word and more words still", f, Size{150, 80},
                               LineBreakMode::WordWrap);
    EXPECT_DOUBLE_EQ(capped.height, 69);  // a height cap keeps only the lines that fit
}

TEST(StringDrawingTest, MeasuresWrapsAndTruncates) {
    Font f = Font::systemFontOfSize(17);
    Size one = sizeWithFont("Hello World", f);
    EXPECT_NEAR(one.width, 87.55, 0.1);
    EXPECT_DOUBLE_EQ(one.height, f.lineHeight());
    EXPECT_EQ(sizeWithFont("", f).height, 0);

    // Word wrap: a long sentence in 100 points takes several lines, none wider than 100.
    Size wrapped = sizeWithFont("the quick brown fox jumps over the lazy dog", f, Size{100, 1e9});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GE(wrapped.height, 3 * f.lineHeight());
    // The height must be a whole number of line heights. A sum even slightly short of a multiple
    // would leave a remainder close to a full line and fail.
    EXPECT_DOUBLE_EQ(std::fmod(wrapped.height, f.lineHeight()), 0);

    // A long word breaks across lines rather than overflowing.
    Size longWord = sizeWithFont("Supercalifragilisticexpialidocious", f, Size{80, 1e9});
    EXPECT_LE(longWord.width, 80);
    EXPECT_GE(longWord.height, 2 * f.lineHeight());

    // Truncation on one line keeps within the width; clipping a single line keeps one line.
    for (LineBreakMode m :
         {LineBreakMode::TailTruncation, LineBreakMode::HeadTruncation, LineBreakMode::MiddleTruncation}) {
        Size t = sizeWithFont("the quick brown fox jumps over the lazy dog", f, 120, m);
        EXPECT_LE(t.width, 120);
        // The lower bound catches a truncation that throws away far more text than the 120 points
        // require.
        EXPECT_GT(t.width, 80);
        EXPECT_DOUBLE_EQ(t.height, f.lineHeight());
    }
    // Multi-line tail truncation: the lines that fit, the last one truncated.
    Size multi = sizeWithFont("the quick brown fox jumps over the lazy dog again and again", f,
                              Size{100, 2 * f.lineHeight()}, LineBreakMode::TailTruncation);
    EXPECT_DOUBLE_EQ(multi.height, 2 * f.lineHeight());
    EXPECT_LE(multi.width, 100);

    // Shrinking: the first size from 30 down that fits.
    double actual = 0;
    Font big = Font::fontWithName("Arial-BoldMT", 30);
    // Here 10 is the smallest size allowed, 180 is the width to fit, and the size that was chosen
    // comes back through actual.
    Size fitted = sizeWithFont("Headline text", big, 10, &actual, 180, LineBreakMode::TailTruncation);
    EXPECT_LT(actual, 30);
    EXPECT_GE(actual, 10);
    EXPECT_LE(fitted.width, 180);
    // One point larger no longer fits, so the search may not stop more than a point below the
    // largest size that does.
    EXPECT_GT(sizeWithFont("Headline text", big.withSize(actual + 1)).width, 180);
}

TEST(StringDrawingTest, ChineseTextUsesTheCjkFace) {
    Font f = Font::fontWithName("STHeitiSC-Light", 16);
    Size s = sizeWithFont("中文测试", f);
    // Four ideographs at size 16 give 4 × 16 = 64.
    EXPECT_NEAR(s.width, 64, 1);  // full-width ideographs are one em each
}

TEST(AttributedStringTest, RangesAreUtf16AndRunsSplitAndMerge) {
    AttributedString s("a😀b");
    // The emoji takes two UTF-16 units, so "a" is at 0, the emoji at 1 and 2, and "b" at 3.
    EXPECT_EQ(s.length(), 4u);
    s.setForegroundColor(Color::redColor(), {1, 2});
    Utf16Range r;
    // Index 2 is the second half of the emoji's surrogate pair. The lookup still finds the run and
    // reports its full extent through r.
    EXPECT_EQ(s.attributesAtIndex(2, &r).foregroundColor, Color::redColor());
    EXPECT_EQ(r, (Utf16Range{1, 2}));
    EXPECT_FALSE(s.attributesAtIndex(3).foregroundColor.has_value());

    // The replacement takes over the attributes of the text it replaces, so "y" at index 2 is red
    // as well.
    s.replaceCharacters({1, 2}, "xy");
    EXPECT_EQ(s.string(), "axyb");
    EXPECT_EQ(s.attributesAtIndex(2).foregroundColor, Color::redColor());
    s.appendString("!");
    EXPECT_EQ(s.string(), "axyb!");
    EXPECT_FALSE(s.attributesAtIndex(4).foregroundColor.has_value());
    s.deleteCharacters({0, 3});
    EXPECT_EQ(s.string(), "b!");
    // With the coloured part gone, "b" and "!" carry equal attributes and have to merge into one
    // run.
    EXPECT_EQ(s.runs().size(), 1u);
    AttributedString sub = AttributedString("hello world").attributedSubstring({6, 5});
    EXPECT_EQ(sub.string(), "world");
}

namespace {
// Builds the text by UTF-16 position: "Go 😀\n" fills 0 to 5, the placeholder is at 6, its newline
// at 7, and the closing sentence starts at 8. The ranges expected in the test that uses it follow
// from this layout.
AttributedString articleWithPicture() {
    // An emoji (two UTF-16 units) then a placeholder on its own line, then text.
    TextAttributes body;
    body.font = Font::systemFontOfSize(19);
    AttributedString s("Go 😀\n", body);
    AttributedString placeholder("\xEF\xBF\xBC");  // U+FFFC
    auto delegate = std::make_shared<RunDelegate>();
    delegate->ascent = 120;
    delegate->descent = 0;
    delegate->width = 200;
    // The range is relative to the placeholder string, so it is {0, 1} here and becomes {6, 1}
    // once appended.
    placeholder.setRunDelegate(delegate, {0, 1});
    s.append(placeholder);
    s.append(AttributedString("\nAfter the picture.", body));
    return s;
}
}  // namespace

TEST(FramesetterTest, PlaceholderAfterEmojiHasUtf16RangeAndItsOwnMetrics) {
    Framesetter fs(articleWithPicture());
    // A range of length 0 means from the location to the end of the text.
    auto frame = fs.createFrame({0, 0}, Rect(0, 0, 400, 1000));
    ASSERT_EQ(frame->lines().size(), 3u);
    EXPECT_EQ(frame->lines()[0].stringRange(), (Utf16Range{0, 6}));  // "Go 😀\n" with its newline
    const TextLine& pictureLine = frame->lines()[1];
    // The line owns the placeholder and the newline after it, while the placeholder's run covers
    // just the first of the two.
    EXPECT_EQ(pictureLine.stringRange(), (Utf16Range{6, 2}));
    const TextRun* placeholder = nullptr;
    for (const auto& run : pictureLine.glyphRuns())
        if (run.isPlaceholder()) placeholder = &run;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->stringRange(), (Utf16Range{6, 1}));
    EXPECT_DOUBLE_EQ(placeholder->typographicBounds().width, 200);
    EXPECT_DOUBLE_EQ(placeholder->typographicBounds().ascent, 120);
    EXPECT_DOUBLE_EQ(pictureLine.typographicBounds().ascent, 120);
    EXPECT_EQ(frame->visibleStringRange(), (Utf16Range{0, fs.attributedString().length()}));
    // Origins are y-up from the frame's bottom; the picture line lies below the first.
    auto origins = frame->lineOrigins();
    // These origins grow upward, whereas baselineOrigin, used in the tests below, grows downward.
    // Mixing the two flips the sign of a line distance.
    EXPECT_GT(origins[0].y, origins[1].y);
    // The distance between the baselines is what the first line has below its baseline, lineHeight
    // minus ascender, plus the picture's ascent of 120.
    EXPECT_NEAR(origins[0].y - origins[1].y,
                Font::systemFontOfSize(19).lineHeight() - Font::systemFontOfSize(19).ascender() + 120, 0.2);
    // Offsets: the caret after "Go " sits at the width of "Go ".
    EXPECT_NEAR(frame->lines()[0].offsetForStringIndex(3),
                sizeWithFont("Go ", Font::systemFontOfSize(19)).width, 0.05);
    EXPECT_EQ(frame->lines()[0].stringIndexForPosition(1000), 5u);  // the end of the line, before its newline
}

TEST(FramesetterTest, FitsOnlyTheLinesThatFitAndContinuesFromARange) {
    TextAttributes attrs;
    attrs.font = Font::systemFontOfSize(20);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
    Framesetter fs{AttributedString(text, attrs)};
    double lh = Font::systemFontOfSize(20).lineHeight();
    // The extra point leaves no doubt that three lines fit, yet is far too little for a fourth.
    auto frame = fs.createFrame({0, 0}, Rect(0, 0, 200, lh * 3 + 1));
    ASSERT_EQ(frame->lines().size(), 3u);
    Utf16Range visible = frame->visibleStringRange();
    EXPECT_GT(visible.length, 0u);
    EXPECT_LT(visible.length, fs.attributedString().length());
    // Continues where the first frame stopped. Both frames together must cover the text without a
    // gap or an overlap.
    auto next = fs.createFrame({visible.end(), 0}, Rect(0, 0, 200, 1e6));
    EXPECT_EQ(next->visibleStringRange().location, visible.end());
    EXPECT_EQ(next->visibleStringRange().end(), fs.attributedString().length());

    Utf16Range fit;
    Size suggested = fs.suggestFrameSize({0, 0}, Size{200, 1e6}, &fit);
    EXPECT_EQ(fit.length, fs.attributedString().length());
    // The suggestion for the whole text must equal the lines of both frames added up, so splitting
    // the text into frames may not change where lines break at the same width.
    EXPECT_NEAR(suggested.height, lh * (frame->lines().size() + next->lines().size()), 0.01);
}

TEST(FramesetterTest, ParagraphStyleIndentsOnlyParagraphStartsAndCountsSpacing) {
    ParagraphStyle style;
    style.firstLineHeadIndent = 38;
    style.paragraphSpacing = 10;
    style.lineSpacing = 4;
    TextAttributes attrs;
    attrs.font = Font::systemFontOfSize(19);
    attrs.paragraphStyle = style;
    std::string para = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod";
    Framesetter fs{AttributedString(para + "\n" + para, attrs)};
    auto frame = fs.createFrame({0, 0}, Rect(0, 0, 300, 1e5));
    const auto& lines = frame->lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_DOUBLE_EQ(lines[0].baselineOrigin().x, 38);
    EXPECT_DOUBLE_EQ(lines[1].baselineOrigin().x, 0);
    double lh = Font::systemFontOfSize(19).lineHeight();
    // Within a paragraph the baselines are one line height plus the line spacing of 4 apart.
    EXPECT_NEAR(lines[1].baselineOrigin().y - lines[0].baselineOrigin().y, lh + 4, 1e-6);
    // Find the first line of the second paragraph.
    size_t second = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].baselineOrigin().x == 38) second = i;
    ASSERT_GT(second, 0u);
    // Between paragraphs the spacing of 10 takes the place of the line spacing: the step is the
    // line height plus 10, not plus 14.
    EXPECT_NEAR(lines[second].baselineOrigin().y - lines[second - 1].baselineOrigin().y, lh + 10, 1e-6);
}

TEST(FramesetterTest, FrameFromInsideAParagraphContinuesItWithoutIndent) {
    ParagraphStyle style;
    style.firstLineHeadIndent = 36;
    style.paragraphSpacingBefore = 15;
    style.lineSpacing = 12;
    TextAttributes attrs;
    attrs.font = Font::systemFontOfSize(18);
    attrs.paragraphStyle = style;
    std::string para;
    for (int i = 0; i < 30; ++i) para += "word" + std::to_string(i) + " ";
    Framesetter fs{AttributedString(para + "\n" + para, attrs)};
    auto first = fs.createFrame({0, 0}, Rect(0, 0, 200, 100));
    ASSERT_FALSE(first->lines().empty());
    EXPECT_DOUBLE_EQ(first->lines()[0].baselineOrigin().x, 36);
    size_t mid = first->visibleStringRange().end();
    // The first frame must end inside the first paragraph, or the test would not exercise a
    // continuation. Comparing a UTF-16 offset with a byte count works because the text is ASCII.
    ASSERT_LT(mid, para.size());
    auto rest = fs.createFrame({mid, 0}, Rect(0, 0, 200, 1e5));
    ASSERT_FALSE(rest->lines().empty());
    EXPECT_DOUBLE_EQ(rest->lines()[0].baselineOrigin().x, 0);
    // The first baseline sits exactly one ascent down, so the 15 points of space before a
    // paragraph are not applied to a continued one either.
    EXPECT_DOUBLE_EQ(rest->lines()[0].baselineOrigin().y, Font::systemFontOfSize(18).ascender());
    // The paragraph that follows still begins indented.
    size_t indented = 0;
    for (const auto& l : rest->lines())
        if (l.baselineOrigin().x == 36) ++indented;
    EXPECT_EQ(indented, 1u);
    // A frame starting right after a line break begins a paragraph.
    auto next = fs.createFrame({para.size() + 1, 0}, Rect(0, 0, 200, 1e5));
    EXPECT_DOUBLE_EQ(next->lines()[0].baselineOrigin().x, 36);
}

TEST(FramesetterTest, LineSpacingCountsWhileLinesAreFitted) {
    std::string para;
    // The text has to overfill the 600-point frame, otherwise the counts would depend on its
    // length and not on the spacing.
    for (int i = 0; i < 200; ++i) para += "word" + std::to_string(i) + " ";
    auto linesIn = [&](double spacing) {
        ParagraphStyle style;
        style.lineSpacing = spacing;
        TextAttributes attrs;
        attrs.font = Font::systemFontOfSize(18);
        attrs.paragraphStyle = style;
        Framesetter fs{AttributedString(para, attrs)};
        return fs.createFrame({0, 0}, Rect(0, 0, 300, 600))->lines().size();
    };
    // n lines fit when (n - 1) line advances and one line's ascent and descent fit.
    Font font = Font::systemFontOfSize(18);
    auto expected = [&](double spacing) {
        double glyphs = font.ascender() - font.descender();
        // Solves (n - 1) × (lineHeight + spacing) + glyphs <= 600 for the largest n. Spacing after
        // the last line is not charged, which is why one line is set apart from the division and
        // added back as 1.
        return static_cast<size_t>(std::floor((600 - glyphs) / (font.lineHeight() + spacing))) + 1;
    };
    EXPECT_EQ(linesIn(0), expected(0));
    EXPECT_EQ(linesIn(12), expected(12));
    EXPECT_LT(linesIn(12), linesIn(0));
}

TEST(FramesetterTest, SingleLineGlyphsHaveWidthsAndDrawOneByOneUpright) {
    TextAttributes attrs;
    attrs.font = Font::fontWithName("Helvetica", 19);
    attrs.foregroundColor = Color::whiteColor();
    TextLine line = Framesetter::createLine(AttributedString("1:23:45", attrs));
    ASSERT_EQ(line.glyphRuns().size(), 1u);
    const TextRun& run = line.glyphRuns().front();
    ASSERT_EQ(run.glyphCount(), 7u);
    double sum = 0;
    for (size_t i = 0; i < run.glyphCount(); ++i) sum += run.glyphWidth(i);
    // Glyph widths must add up to the line's width, so a caller can place glyphs one at a time and
    // end where the whole line would.
    EXPECT_NEAR(sum, line.typographicBounds().width, 1e-6);
    EXPECT_NEAR(sum, sizeWithFont("1:23:45", Font::fontWithName("Helvetica", 19)).width, 0.01);

    // In a flipped context (y up) the glyph still stands upright above its baseline.
    auto ctx = GraphicsContext::bitmap({40, 40});
    ctx->setFillColor(Color::blackColor());
    ctx->fillRect(Rect(0, 0, 40, 40));
    // Moving down by 40 and then flipping y puts the origin at the bottom left. The baseline at y
    // 10 therefore lands on pixel row 40 - 10 = 30, which the loop uses to split the ink.
    ctx->translate(0, 40);
    ctx->scaleBy(1, -1);
    run.drawGlyph(*ctx, 0, {10, 10});  // the "1", baseline 10 points above the bottom
    auto img = ctx->makeImage();
    int inkAbove = 0, inkBelow = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (img->pixelAt(x, y).red() > 0.5) (y < 30 ? inkAbove : inkBelow)++;
    EXPECT_GT(inkAbove, 10);
    EXPECT_EQ(inkBelow, 0);
}

TEST(StringDrawingTest, MeasuringOnSeveralThreadsAgreesWithTheMainThread) {
    Font f = Font::fontWithName("Helvetica", 15);
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back("text number " + std::to_string(i) + " 中文 wraps here and there");
    std::vector<Size> expected;
    // The reference sizes are complete before a thread starts, so the workers just read them.
    for (auto& t : texts) expected.push_back(sizeWithFont(t, f, Size{120, 1e9}));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            // All four threads go through the same 40 texts, so the same strings are likely to be
            // measured at the same time. Differences are counted in an atomic and checked after
            // the join.
            for (size_t i = 0; i < texts.size(); ++i) {
                if (sizeWithFont(texts[i], f, Size{120, 1e9}) != expected[i]) ++mismatches;
                Framesetter fs{AttributedString(texts[i])};
                if (fs.createFrame({0, 0}, Rect(0, 0, 120, 1000))->lines().empty()) ++mismatches;
            }
        });
    // The workers hold references to locals of this test, so they must finish before it returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, 0);
}

/*
 * Feeds hand-written JSON posts and plain strings to two header views, a signature strip and a
 * compact text label, and reads back their labels, hidden flags, widths and text attributes. Each
 * post goes through the JSON parser and the message model before it reaches the strip, so a change
 * in the model can fail these tests too. The compact label takes its strings directly. Expected
 * widths are summed from the label frames measured during the run, so they don't depend on font
 * metrics.
 */
#include <gtest/gtest.h>

#include "browser/microblog/WeiboModels.h"
#include "browser/microblog/views/WeiboHeaderViews.h"
#include "browser/reader/views/UrlImageView.h"
#include "platform/base/Json.h"
#include "platform/ui/Label.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

// Text that doesn't parse fails the test and prints itself, but the helper still goes on with an
// empty value instead of stopping.
std::shared_ptr<WeiboMessage> post(const char* text) {
    auto value = platform::Json::parse(text);
    EXPECT_TRUE(value) << text;
    return WeiboMessage::initWithDictionary(value.value_or(platform::Value()));
}

class WeiboHeaderViewsTest : public KesuTest {};

TEST_F(WeiboHeaderViewsTest, SignatureNamesTheRetweetedAuthorAndHidesAllWithoutItsProfile) {
    auto view = WeiboSignatureView::create({0, 0, 600, 24});
    view->setWeiboMessage(post(R"({"text":"mine","created_at":"Tue May 31 17:46:55 +0800 2011",
        "user":{"name":"Reposter"},"retweeted_status":{"text":"orig","user":{"name":"Author"}}})"));
    EXPECT_EQ(view->nameLabel()->text(), "Author");
    EXPECT_FALSE(view->nameLabel()->isHidden());

    // The same view is reused on purpose: its parts were showing a moment ago, so this message has
    // to hide them again. The reposter's own name must not step in for the missing author.
    view->setWeiboMessage(post(R"({"text":"mine","user":{"name":"Reposter"},
        "retweeted_status":{"text":"deleted"}})"));
    const std::vector<platform::View*> parts = {view->nameLabel().get(),      view->statusLabel().get(),
                                                view->timeLabel().get(),      view->photo().get(),
                                                view->horizontalView().get(), view->spliteView().get()};
    for (platform::View* part : parts) EXPECT_TRUE(part->isHidden());

    view->setWeiboMessage(nullptr);  // ignored
    // Null doesn't clear the view; the message set before it stays.
    EXPECT_TRUE(view->weiboMessage());
}

TEST_F(WeiboHeaderViewsTest, TurningTheTimeOffNarrowsBySeparatorTimeAndTenPoints) {
    for (bool line : {true, false}) {
        SCOPED_TRACE(line ? "with line" : "without line");
        auto view = WeiboSignatureView::create({0, 0, 600, 24});
        view->setShowNameLabelLine(line);
        view->setWeiboMessage(post(R"({"text":"t","created_at":"Tue May 31 17:46:55 +0800 2011",
            "user":{"name":"Ann"}})"));
        // Read while the time is still shown, since the difference below needs the width the label
        // had then.
        const double timeWidth = view->timeLabel()->frame().size.width;
        ASSERT_GT(timeWidth, 0);
        const double withTime = view->sizeThatFits({600, 24}).width;
        view->setShowTimeLabel(false);
        const double without = view->sizeThatFits({600, 24}).width;
        // The 1 is the separator and the 10 the spacing that leaves with it.
        EXPECT_DOUBLE_EQ(withTime - without, timeWidth + 1 + 10);
        // The line adds its 40 points only when it is on; the other terms are the same in both
        // rounds.
        EXPECT_DOUBLE_EQ(without, 10 + view->statusLabel()->frame().size.width + (line ? 40 : 0) + 24 +
                                      view->nameLabel()->frame().size.width + 5);
        EXPECT_TRUE(view->timeLabel()->isHidden());
        // The line follows its own switch, so turning the time off must not hide it.
        EXPECT_EQ(view->horizontalView()->isHidden(), !line);
    }
}

TEST_F(WeiboHeaderViewsTest, CompactLabelRuns) {
    struct Case {
        std::string content;
        std::string expected;  // after the placeholder
    };
    const std::string word = weiboForwardWord();
    const Case cases[] = {
        {"nice", "Bob  " + word + " nice  | 05/31"}, {word, "Bob   " + word + "  | 05/31"},  // the word once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        auto label = WeiboCompactLabel::create({0, 0, 400, 60});
        label->setWeiboContent(c.content, "Bob", "05/31", {34, 8});
        const auto text = label->attributedText();
        // These three bytes are U+FFFC in UTF-8, one character that holds the place of the
        // picture. Counting it as index 0, "Bob" takes 1 to 3 and the two spaces after it 4 and 5,
        // which is why the colours are probed at 1 and 5.
        EXPECT_EQ(text.string(), "\xEF\xBF\xBC" + c.expected);
        const auto& first = text.attributesAtIndex(0);
        ASSERT_TRUE(first.runDelegate);
        EXPECT_EQ(first.runDelegate->width, 34);
        // The height of 8 passed in is split around the baseline: 5 above and 3 below.
        EXPECT_EQ(first.runDelegate->ascent, 5);
        EXPECT_EQ(first.runDelegate->descent, 3);
        EXPECT_EQ(text.attributesAtIndex(1).foregroundColor, platform::Color::rgb255(45, 186, 211));
        EXPECT_EQ(text.attributesAtIndex(5).foregroundColor, platform::Color::rgb255(56, 56, 57));
        EXPECT_EQ(text.attributesAtIndex(text.length() - 1).foregroundColor,
                  platform::Color::rgb255(155, 155, 155));
        EXPECT_TRUE(label->attributedTextWithLinks().string() == text.string());
    }
}

}  // namespace

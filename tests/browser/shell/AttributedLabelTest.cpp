// The attributed-text label: automatic and custom links, their styles, finding a link by index and by
// point, touches, vertical placement and sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "browser/shell/utilities/RTAttributedStringStyles.h"
#include "platform/base/Utf16.h"
#include "platform/ui/Button.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/Image.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace browser;
using namespace platform;

namespace {

class AttributedLabelTest : public UiTest {};

Utf16Range rangeOf(const std::string& text, const std::string& part) {
    return utf16RangeOfString(text, part);
}

TEST_F(AttributedLabelTest, AutomaticLinksFollowThePattern) {
    const std::string shortLink = std::string(RTAttributedLabel::kShortLinkPrefix) + "Ab3dE";
    struct Case {
        std::string text;
        std::vector<std::string> links;
    } cases[] = {
        {"See www.example.com/a/b. Next", {"www.example.com/a/b"}},
        {"example.org is first", {"example.org"}},
        {"mail me@example.com now", {}},
        {"go to http://a.b.com:8080/x?y=1, ok", {"http://a.b.com:8080/x?y=1"}},
        {"path https://x.io/a..b!c end", {"https://x.io/a..b!c"}},
        {"unknown top level site.xyz and ftp://files.host.de/pub", {"ftp://files.host.de/pub"}},
        {"访问www.site.cn/页面", {"www.site.cn/"}},
        {"short " + shortLink + " link", {shortLink}},
        {"Two: a.com (b.net)", {"a.com", "b.net"}},
    };
    for (const auto& c : cases) {
        auto label = RTAttributedLabel::create(Rect(0, 0, 400, 100));
        label->setText(c.text);
        std::vector<std::string> found;
        for (const auto& link : label->automaticLinks()) {
            found.push_back(link.url);
            EXPECT_EQ(link.range, rangeOf(c.text, link.url)) << c.text;
        }
        EXPECT_EQ(found, c.links) << c.text;
    }
}

TEST_F(AttributedLabelTest, LinkStylesAndLookupByIndex) {
    const std::string text = "me@mail.com, see news.example.com/today. Or the map";
    auto label = RTAttributedLabel::create(Rect(0, 0, 600, 40));
    label->setText(text);
    label->addCustomLink("geo:1,2", rangeOf(text, "map"));
    auto styled = label->attributedTextWithLinks();
    size_t automatic = rangeOf(text, "news").location;
    size_t custom = rangeOf(text, "map").location;
    size_t mention = rangeOf(text, "mail").location;
    EXPECT_EQ(styled.attributesAtIndex(automatic).underlineStyle, UnderlineStyle::Thick);
    EXPECT_EQ(styled.attributesAtIndex(automatic).foregroundColor, Color::blueColor());
    EXPECT_EQ(styled.attributesAtIndex(custom).underlineStyle, UnderlineStyle::Single);
    EXPECT_NE(styled.attributesAtIndex(mention).foregroundColor, Color::blueColor())
        << "a name after @ stays plain";
    EXPECT_FALSE(label->linkAtCharacterIndex(mention));
    ASSERT_TRUE(label->linkAtCharacterIndex(automatic));
    EXPECT_EQ(label->linkAtCharacterIndex(automatic)->url, "news.example.com/today");
    EXPECT_FALSE(label->linkAtCharacterIndex(rangeOf(text, ". Or").location)) << "the full stop is not in it";
    EXPECT_EQ(label->linkAtCharacterIndex(custom)->url, "geo:1,2");

    // Links plus phone numbers: no automatic links at all, custom ones still.
    label->setAutomaticallyAddLinksForType(RTAttributedLabel::kCheckingTypeLink |
                                           RTAttributedLabel::kCheckingTypePhoneNumber);
    EXPECT_FALSE(label->linkAtCharacterIndex(automatic));
    EXPECT_EQ(label->attributedTextWithLinks().attributesAtIndex(automatic).underlineStyle, std::nullopt);
    EXPECT_EQ(label->linkAtCharacterIndex(custom)->url, "geo:1,2");
    // A new attributed text drops the custom links.
    label->setAttributedText(AttributedString("plain map"));
    EXPECT_TRUE(label->customLinks().empty());
}

// The label's plain settings reach the text it draws, and a delegate may colour a link and change its
// underline.
TEST_F(AttributedLabelTest, PlainSettingsAndDelegateColoursReachTheDrawnText) {
    const std::string text = "see www.example.com now";
    auto label = RTAttributedLabel::create(Rect(0, 0, 400, 40));
    label->setText(text);
    label->setFont(Font::fontWithName("Helvetica", 20));
    label->setTextColor(Color::grayColor());
    label->setTextAlignment(TextAlignment::Right);
    label->setFlineSpacing(6);
    label->setFParagraphSpacing(3);
    auto plain = label->attributedText().attributesAtIndex(0);
    ASSERT_TRUE(plain.font);
    EXPECT_EQ(plain.font->pointSize(), 20);
    EXPECT_EQ(plain.foregroundColor, Color::grayColor());
    ASSERT_TRUE(plain.paragraphStyle);
    EXPECT_EQ(plain.paragraphStyle->alignment, TextAlignment::Right);
    EXPECT_EQ(plain.paragraphStyle->lineSpacing, 6);
    EXPECT_EQ(plain.paragraphStyle->paragraphSpacing, 3);

    struct Colouring : RTAttributedLabelDelegate {
        std::optional<Color> colorForLink(const RTLinkResult&, int& underlineStyle) override {
            underlineStyle = 1;
            return Color::greenColor();
        }
        std::optional<Color> colorForUnderlineForLink(const RTLinkResult&) override {
            return Color::redColor();
        }
    };
    auto delegate = std::make_shared<Colouring>();
    label->setDelegate(delegate);
    auto styled = label->attributedTextWithLinks();
    auto link = styled.attributesAtIndex(rangeOf(text, "example").location);
    EXPECT_EQ(link.foregroundColor, Color::greenColor());
    EXPECT_EQ(link.underlineStyle, UnderlineStyle::Single);
    EXPECT_EQ(link.underlineColor, Color::redColor());
    EXPECT_EQ(styled.attributesAtIndex(0).foregroundColor, Color::grayColor());
}

struct LinkDelegate : RTAttributedLabelDelegate {
    std::vector<std::optional<RTLinkResult>> followed;
    bool attributedLabelShouldFollowLink(RTAttributedLabel&,
                                         const std::optional<RTLinkResult>& link) override {
        followed.push_back(link);
        return true;
    }
};

TEST_F(AttributedLabelTest, TouchesOnLinksAndPassThroughElsewhere) {
    auto beneath = Button::create(Rect(0, 0, 768, 200));
    int beneathTaps = 0;
    beneath->addTarget(
        this, [&](Control&, Event*) { ++beneathTaps; }, ControlEventTouchUpInside);
    window->addSubview(beneath);
    auto label = RTAttributedLabel::create(Rect(20, 50, 600, 60));
    label->setLineBreakMode(LineBreakMode::WordWrap);
    const std::string text = "Read www.example.com today";
    label->setText(text);
    window->addSubview(label);
    auto delegate = std::make_shared<LinkDelegate>();
    label->setDelegate(delegate);

    // Where the link's characters are drawn.
    Font f = label->font();
    double linkX = 20 + sizeWithFont("Read ", f).width + sizeWithFont("www.ex", f).width;
    double lineY = 0;
    std::optional<RTLinkResult> hit;
    for (double y = 50; y < 110 && !hit; y += 2) {
        if ((hit = label->linkAtPoint({linkX - 20, y - 50}))) lineY = y;
    }
    ASSERT_TRUE(hit) << "the link is found under its characters";
    EXPECT_EQ(hit->url, "www.example.com");
    EXPECT_FALSE(label->linkAtPoint({sizeWithFont("Re", f).width, lineY - 50})) << "plain text";

    auto before = label->snapshotImage();
    window->injectTouch(1, TouchPhase::Began, {linkX, lineY});
    ASSERT_TRUE(label->activeLink());
    auto pressed = label->snapshotImage();
    int changed = 0;
    for (int y = 0; y < before->pixelHeight(); ++y)
        for (int x = 0; x < before->pixelWidth(); ++x)
            if (!(before->pixelAt(x, y) == pressed->pixelAt(x, y))) ++changed;
    EXPECT_GT(changed, 50) << "the active link is highlighted";
    window->injectTouch(1, TouchPhase::Moved, {700, 150});
    window->injectTouch(1, TouchPhase::Ended, {700, 150});
    ASSERT_EQ(delegate->followed.size(), 1u) << "reported though the finger left the link";
    EXPECT_EQ(delegate->followed[0]->url, "www.example.com");
    EXPECT_FALSE(label->activeLink());
    EXPECT_EQ(beneathTaps, 0);

    window->tap({20 + sizeWithFont("Re", f).width, lineY});
    EXPECT_EQ(beneathTaps, 1) << "plain text lets the touch through";
    label->setOnlyCatchTouchesOnLinks(false);
    window->tap({20 + sizeWithFont("Re", f).width, lineY});
    EXPECT_EQ(beneathTaps, 1);
    ASSERT_EQ(delegate->followed.size(), 2u);
    EXPECT_FALSE(delegate->followed[1]) << "a touch that began off a link reports none";
}

TEST_F(AttributedLabelTest, TextTrimmingPlacementAndSizes) {
    auto label = RTAttributedLabel::create(Rect(0, 0, 300, 40));
    for (const char* text : {"\r\n  Hello\r\nworld \r\n", "\u3000\r\nHello\r\nworld\u00a0\u2028"}) {
        label->setText(text);
        EXPECT_EQ(label->text(), "Hello\nworld");
        EXPECT_EQ(label->attributedText().string(), "Hello\nworld");
    }

    // A bottom extension grows the layout by 10 even for a text exactly as tall as the label.
    label->setLineBreakMode(LineBreakMode::WordWrap);
    Size suggested = Framesetter(label->attributedText()).suggestFrameSize({0, 0}, {300, 1e7});
    label->setFrame(Rect(0, 0, 300, std::ceil(suggested.height)));
    label->setExtendBottomToFit(true);
    label->snapshotImage();
    EXPECT_EQ(label->drawingRect(), Rect(0, -10, 300, std::ceil(suggested.height) + 10));
    label->setExtendBottomToFit(false);
    label->setCenterVertically(true);
    label->setFrame(Rect(0, 0, 300, 200));
    label->snapshotImage();
    EXPECT_DOUBLE_EQ(label->drawingRect().y(), -(200 - suggested.height) / 2);

    Size fits = label->sizeThatFits({300, 1e7});
    EXPECT_EQ(fits, (Size{std::floor(suggested.width + 1), std::floor(suggested.height + 1)}));
    EXPECT_EQ(RTAttributedLabel::create()->sizeThatFits({100, 100}), Size{});

    // Fitting: a maximum that already fits is kept; a tight height shrinks the font.
    label->setText("Short");
    Size at20 = label->sizeToFitWithFont(std::nullopt, 20, {300, 100});
    EXPECT_EQ(label->font().pointSize(), 20);
    EXPECT_EQ(label->font().fontName(), "STHeitiSC-Light");
    EXPECT_DOUBLE_EQ(at20.height, Font::fontWithName("STHeitiSC-Light", 20).lineHeight());
    label->setFlineSpacing(4);
    Size tight = label->sizeToFitWithFont("Helvetica", 30, {300, 20});
    EXPECT_LT(label->font().pointSize(), 30);
    EXPECT_LE(tight.height, 20);
    EXPECT_DOUBLE_EQ(tight.height, label->font().lineHeight() + 4);
}

TEST(AttributedStringStylesTest, AlignmentMappingAndStyleSetters) {
    const std::pair<int, int> alignments[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 4}, {7, 4}, {-1, 4}};
    for (auto [label, layout] : alignments)
        EXPECT_EQ(RTAttributedString::LabelTextAlignmentToCoreText(label), layout);

    AttributedString s("bold and plain");
    RTAttributedString::setFontName(s, "Helvetica", 14);
    RTAttributedString::setTextBold(s, true, {0, 4});
    EXPECT_TRUE(s.attributesAtIndex(0).font->isBold());
    EXPECT_EQ(s.attributesAtIndex(0).font->pointSize(), 14);
    EXPECT_FALSE(s.attributesAtIndex(5).font->isBold());
    RTAttributedString::setTextBold(s, false, {0, 2});
    EXPECT_FALSE(s.attributesAtIndex(0).font->isBold());
    EXPECT_TRUE(s.attributesAtIndex(3).font->isBold());
    RTAttributedString::setFontName(s, "", 14, {0, 4});  // no name: nothing changes
    EXPECT_TRUE(s.attributesAtIndex(3).font->isBold());
    RTAttributedString::setTextIsUnderlined(s, true, {9, 5});
    EXPECT_EQ(s.attributesAtIndex(10).underlineStyle, UnderlineStyle::Single);
    RTAttributedString::setTextAlignment(s, 2, 3, LineBreakMode::CharacterWrap, 5);
    auto style = *s.attributesAtIndex(0).paragraphStyle;
    EXPECT_EQ(style.alignment, TextAlignment::Center);
    EXPECT_EQ(style.lineBreakMode, LineBreakMode::CharacterWrap);
    EXPECT_EQ(style.lineSpacing, 3);
    EXPECT_EQ(style.paragraphSpacing, 5);
    EXPECT_FALSE(RTAttributedString::attributedStringWithString(std::nullopt));
}

}  // namespace

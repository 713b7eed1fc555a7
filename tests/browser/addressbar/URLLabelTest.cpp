// The URL label: which parts of an address it draws, in which colours, and how it follows the certificate
// lists.
#include <gtest/gtest.h>

#include <set>

#include "browser/tabs/LMWebHost.h"
#include "browser/addressbar/LMURLLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"

using browser::LMURLLabel;

namespace {

class URLLabelTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        label = LMURLLabel::create(platform::Rect(0, 0, 600, 30));
    }
    static platform::URL url(const char* text) { return *platform::URL::URLWithString(text); }
    // The darkest pixel of a rectangle of the rendered label.
    platform::Color darkestIn(const platform::Rect& r) {
        auto image = label->snapshotImage();
        platform::Color best{1, 1, 1, 0};
        double lightness = 10;
        for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x) {
                platform::Color c = image->pixelAt(x, y);
                if (c.alpha() < 0.5) continue;
                double l = c.red() + c.green() + c.blue();
                if (l < lightness) lightness = l, best = c;
            }
        return best;
    }
    std::shared_ptr<LMURLLabel> label;
};

TEST_F(URLLabelTest, AddressesAreCutIntoTheirDrawnParts) {
    struct Case {
        const char* address;
        bool drawScheme;
        const char* host;
        const char* path;
        const char* query;
        const char* fragment;
    };
    const Case cases[] = {
        {"http://example.com/a/b?x=1#top", false, "example.com", "/a/b", "x=1", "top"},
        {"https://example.com/", true, "example.com", "/", "", ""},
        {"ftp://files.example.com/f", true, "files.example.com", "/f", "", ""},
        {"http://127.0.0.1:8765/index.html", false, "127.0.0.1:8765", "/index.html", "", ""},
        // UTF-8, GB 18030, and neither: the raw escapes.
        {"http://example.com/s?wd=%E4%BD%A0%E5%A5%BD", false, "example.com", "/s", "wd=你好", ""},
        {"http://example.com/s?wd=%C4%E3%BA%C3", false, "example.com", "/s", "wd=你好", ""},
        {"http://example.com/s?wd=%FF%FF#%E4%BD%A0", false, "example.com", "/s", "wd=%FF%FF", "你"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto parts = LMURLLabel::partsOf(url(c.address));
        EXPECT_EQ(parts.drawScheme, c.drawScheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.query, c.query);
        EXPECT_EQ(parts.fragment, c.fragment);
    }
}

TEST_F(URLLabelTest, RectanglesFollowOneAnotherAndMissingPartsTakeThePreviousOne) {
    label->setUrl(url("http://example.com/path?q#f"));
    const auto& r = label->urlRanges();
    EXPECT_TRUE(r.schemeRect.isEmpty());
    EXPECT_DOUBLE_EQ(r.hostRect.x(), 0);
    EXPECT_DOUBLE_EQ(r.pathRect.x(), r.hostRect.maxX());
    EXPECT_DOUBLE_EQ(r.querySignRect.x(), r.pathRect.maxX());
    EXPECT_DOUBLE_EQ(r.queryRect.x(), r.querySignRect.maxX());
    EXPECT_DOUBLE_EQ(r.fragmentRect.x(), r.fragmentSignRect.maxX());
    EXPECT_GT(r.hostRect.width(), 0);

    label->setUrl(url("https://example.com"));
    const auto& s = label->urlRanges();
    EXPECT_DOUBLE_EQ(s.colonRect.x(), s.schemeRect.maxX());
    EXPECT_DOUBLE_EQ(s.hostRect.x(), s.doubleSlashRect.maxX());
    EXPECT_EQ(s.pathRect.x(), s.hostRect.x());  // no path: a copy of the host's
    EXPECT_TRUE(s.querySignRect.isEmpty());
    EXPECT_EQ(s.fragmentRect.x(), s.queryRect.x());
}

// The page registry's lists are process-wide and never emptied: each address here is used by this case only.
TEST_F(URLLabelTest, TheHttpsSchemeColourFollowsTheCertificateLists) {
    using browser::LMWebHost;
    const platform::Color grey = platform::Color::grayColor();
    const platform::Color untrusted = LMURLLabel::untrustedSchemeColor();

    label->setUrl(url("https://never.example/"));
    EXPECT_TRUE(label->isHttpsSafe());
    EXPECT_EQ(label->schemeColor(), grey);

    LMWebHost::addChallengedUrl(url("https://bad.example/"));
    label->setUrl(url("https://bad.example/"));
    EXPECT_FALSE(label->isHttpsSafe());
    EXPECT_EQ(label->schemeColor(), untrusted);
    // Drawn: the scheme in the untrusted colour, the host black.
    platform::Color scheme = darkestIn(label->urlRanges().schemeRect);
    EXPECT_NEAR(scheme.green(), untrusted.green(), 0.15);
    EXPECT_GT(scheme.green(), scheme.red() + 0.2);
    platform::Color host = darkestIn(label->urlRanges().hostRect);
    EXPECT_LT(host.red() + host.green() + host.blue(), 0.4);

    // The user's acceptance makes the scheme grey.
    LMWebHost::addCertifiedUrl(url("https://bad.example/"));
    EXPECT_TRUE(label->isHttpsSafe());
    EXPECT_EQ(label->schemeColor(), grey);

    // On an address that was never challenged, another address's challenge changes nothing; its own does.
    label->setUrl(url("https://never.example/"));
    LMWebHost::addChallengedUrl(url("https://other.example/"));
    EXPECT_TRUE(label->isHttpsSafe());
    EXPECT_EQ(label->schemeColor(), grey);
    LMWebHost::addChallengedUrl(url("https://never.example/"));
    EXPECT_EQ(label->schemeColor(), untrusted);
}

TEST_F(URLLabelTest, TheSameAddressAgainDoesNothingAndHttpIsNotDrawn) {
    label->setUrl(url("http://example.com/grey"));
    int prepared = label->preparedCount();
    label->setUrl(url("http://example.com/grey"));
    EXPECT_EQ(label->preparedCount(), prepared);
    // Nothing left of the host: the scheme is not drawn, the host starts at the left edge.
    const auto& r = label->urlRanges();
    platform::Color host = darkestIn(r.hostRect);
    platform::Color path = darkestIn(r.pathRect);
    EXPECT_LT(host.red(), 0.2);
    EXPECT_GT(path.red(), 0.35);
    EXPECT_LT(path.red(), 0.75);
}

}  // namespace

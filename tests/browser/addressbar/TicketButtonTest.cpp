// The ticket-refresh button on the booking site's entry pages (a loopback stand-in for the site): shown
// while the feature is off with its tip once per run outside full screen, hidden when the feature is on,
// and following the tab in front.
#include <gtest/gtest.h>

#include "browser/addressbar/LM12306HelperViewController.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "platform/foundation/Bundle.h"
#include "tests/browser/addressbar/AddressBarFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using browser::LMWebHost;

namespace {

class TicketButtonTest : public AddressBarFixture {
protected:
    void SetUp() override {
        AddressBarFixture::SetUp();
        site.route("/",
                   fakes::HTTPResponse::text(
                       200, "<html><head><title>tickets</title></head><body>q</body></html>", "text/html"));
        platform::UserDefaults::standardUserDefaults()->setString(site.url("/otn/"), "LMTicketSiteEntryHttp");
    }
    // Loads the path into the page in front; `button` is whether the page should end with the button,
    // which the load's end decides a moment after the page settled (later on a loaded machine).
    std::shared_ptr<browser::LMWeb> load(const std::string& path, bool button) {
        auto web = LMWebHost::sharedInstance()->visibleWeb();
        web->loadUrl(*platform::URL::URLWithString(site.url(path)));
        EXPECT_TRUE(runUntil(
            [&] { return web->location().href == site.url(path) && !web->uiWebView()->isLoading(); }));
        runUntil([&] { return bar->enable12306Button()->isHidden() != button; });
        return web;
    }
    bool tipShown() const {
        auto popover = browser::LMSettingGridViewManager::sharedInstance()->manager()->popoverController();
        return popover && std::dynamic_pointer_cast<browser::LM12306HelperViewController>(
                              popover->contentViewController());
    }
    fakes::FakeHTTPServer site;
};

TEST_F(TicketButtonTest, FeatureOffShowsTheButtonAndTheTipOnce) {
    load("/otn/index", true);
    EXPECT_FALSE(bar->enable12306Button()->isHidden());
    EXPECT_TRUE(tipShown());
    EXPECT_FALSE(LMWebHost::sharedInstance()->show12306ButtonTipDue());
    auto manager = browser::LMSettingGridViewManager::sharedInstance()->manager();
    auto firstTip = manager->popoverController();
    // The tip: the icon, a green title and a grey wrapped detail, each with its key's text; upright only.
    auto tip = std::dynamic_pointer_cast<browser::LM12306HelperViewController>(firstTip->contentViewController());
    ASSERT_TRUE(tip && tip->iconView() && tip->labelTitle() && tip->labelDetail());
    auto bundle = platform::Bundle::mainBundle();
    EXPECT_EQ(tip->iconView()->frame(), platform::Rect(12, 35, 47, 47));
    EXPECT_TRUE(tip->iconView()->image());
    EXPECT_EQ(tip->labelTitle()->frame(), platform::Rect(74, 20, 230, 20));
    EXPECT_EQ(tip->labelTitle()->text(), bundle->localizedStringForKey("KLPlugin_OpenRefreshTickets"));
    EXPECT_EQ(tip->labelTitle()->font(), platform::Font::boldSystemFontOfSize(17));
    EXPECT_EQ(tip->labelTitle()->textColor(), platform::Color::rgba(0.1211, 0.5898, 0.0039, 1));
    EXPECT_EQ(tip->labelDetail()->frame(), platform::Rect(74, 47, 300, 60));
    EXPECT_EQ(tip->labelDetail()->text(), bundle->localizedStringForKey("KLPlugin_OpenRefreshTickets_Tips"));
    EXPECT_EQ(tip->labelDetail()->numberOfLines(), 0);
    EXPECT_EQ(tip->labelDetail()->font(), platform::Font::boldSystemFontOfSize(14));
    EXPECT_EQ(tip->labelDetail()->textColor(), platform::Color::rgba(0.5586, 0.5820, 0.6094, 1));
    EXPECT_TRUE(tip->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
    for (auto turned : {platform::InterfaceOrientation::PortraitUpsideDown,
                        platform::InterfaceOrientation::LandscapeLeft, platform::InterfaceOrientation::LandscapeRight})
        EXPECT_FALSE(tip->shouldAutorotateToInterfaceOrientation(turned));
    manager->setPopoverController(nullptr);

    load("/elsewhere", false);
    EXPECT_TRUE(bar->enable12306Button()->isHidden());
    load("/otn/again", true);
    EXPECT_FALSE(bar->enable12306Button()->isHidden());
    EXPECT_FALSE(tipShown());  // no second tip in this run
    firstTip->dismissPopoverAnimated(false);
}

TEST_F(TicketButtonTest, InFullScreenTheTipWaits) {
    controller->setFullScreen(true);
    load("/otn/index", true);
    EXPECT_FALSE(bar->enable12306Button()->isHidden());
    EXPECT_FALSE(tipShown());
    EXPECT_TRUE(LMWebHost::sharedInstance()->show12306ButtonTipDue());
}

TEST_F(TicketButtonTest, FeatureOnShowsNoButtonAndTheButtonFollowsTheTabInFront) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, "keyRefreshTicketsPlugin");
    load("/otn/index", false);
    EXPECT_TRUE(bar->enable12306Button()->isHidden());

    platform::UserDefaults::standardUserDefaults()->setBool(false, "keyRefreshTicketsPlugin");
    auto ticketPage = load("/otn/index", true);
    EXPECT_FALSE(bar->enable12306Button()->isHidden());
    auto host = LMWebHost::sharedInstance();
    auto other = host->openNewWeb(*platform::URL::URLWithString(site.url("/plain")), true);
    EXPECT_TRUE(runUntil([&] { return bar->enable12306Button()->isHidden(); }, 10));
    host->showWeb(ticketPage);
    EXPECT_FALSE(bar->enable12306Button()->isHidden());

    // The button itself switches the feature on.
    bar->on12306ButtonClick();
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("keyRefreshTicketsPlugin"));
}

}  // namespace

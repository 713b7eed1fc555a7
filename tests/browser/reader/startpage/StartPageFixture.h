#pragma once
// The reader's start page over a faked channel store: the browser's window, a catalogue with as many
// selected channels as a test asks for, and a touch-script runner for taps on the screen.
#include <memory>
#include <string>

#include "browser/reader/LMPluginReader.h"
#include "browser/reader/startpage/AggregatorReaderView.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelData.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/ui/HeadlessRunner.h"
#include "tests/fakes/FakeReaderServer.h"
#include "tests/browser/tabs/BrowserFixture.h"

class StartPageFixture : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        browser::LMPluginReader::setCachePath(home());
        // The channel service stays on the loopback.
        server = std::make_unique<fakes::FakeReaderServer>();
        browser::LMPluginBridge::sharedInstance()->setReaderServerInfo({server->baseURL(), "3.1", "1"});
    }
    void TearDown() override {
        server.reset();
        BrowserFixture::TearDown();
    }

    // The store's catalogue with only the selected channels "c1".."cN" titled "Channel N" (type 1, classification 16), then the unselected "u".
    std::shared_ptr<browser::CategoryCollection> catalogue(int selected) {
        auto store = browser::StartViewDataCache::sharedCacheManager();
        store->initChannelList();
        auto collection = store->channelList(browser::kChannelTypeAll);
        // Only the test's channels are selected, not the package's default ones.
        const auto defaults = collection->allSelectedChannels();
        for (const auto& channel : defaults) collection->unselectChannel(channel->key);
        collection->addCategory("News");
        for (int i = 1; i <= selected; ++i)
            collection->addChannel("c" + std::to_string(i), 1, "Channel " + std::to_string(i), "", "", "News",
                                   true, "c", 16);
        collection->addChannel("u", 1, "Unselected", "", "", "News", false, "u", 3);
        return collection;
    }

    // A start view laid out at the size.
    std::shared_ptr<browser::AggregatorReaderView> startView(double width, double height) {
        auto view = std::dynamic_pointer_cast<browser::AggregatorReaderView>(
            browser::LMPluginReader::readerStartView());
        view->setFrame(platform::Rect(0, 0, width, height));
        view->layoutIfNeeded();
        return view;
    }

    void tap(const platform::View& view) {
        platform::Rect r = view.convertRectToView(view.bounds(), window.get());
        std::string error;
        auto commands = platform::parseTouchScript("tap " + std::to_string(static_cast<int>(r.midX())) + " " +
                                                       std::to_string(static_cast<int>(r.midY())) + "\n",
                                                   &error);
        ASSERT_TRUE(commands) << error;
        platform::HeadlessRunner::perform(*commands);
    }

    std::unique_ptr<fakes::FakeReaderServer> server;
};

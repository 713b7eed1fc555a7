#pragma once
// A reader test: the sandbox home is the reader's cache folder, the host's reader-server settings point at
// a loopback fake, and the screen and device are a 768 x 1024 tablet.
#include <gtest/gtest.h>

#include <memory>

#include "browser/reader/LMPluginReader.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "tests/fakes/FakeReaderServer.h"
#include "tests/support/KesuTest.h"

class ReaderFixture : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        server = std::make_unique<fakes::FakeReaderServer>();
        browser::LMPluginBridge::sharedInstance()->setReaderServerInfo({server->baseURL(), "3.1", "1"});
        // After the host, which gives the reader its own folder when it starts.
        browser::LMPluginReader::setCachePath(home());
        platform::Device::currentDevice()->setModel("iPad Simulator");
        platform::Device::currentDevice()->setUniqueIdentifier("device-1");
        platform::Screen::mainScreen()->setSize({768, 1024});
        platform::Screen::mainScreen()->setScale(1);
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    }
    void TearDown() override {
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        server.reset();
        KesuTest::TearDown();
    }

    std::unique_ptr<fakes::FakeReaderServer> server;
};

/*
 * Tests the DNS cache on two levels: on a cache the fixture owns, and through ResolveHostName with
 * the engine's services installed. AddHost queues a name, a background thread resolves it through
 * the scripted resolver, and FindHost is polled until it answers 0. Closing the resolver's gate
 * holds a look-up back, so a test can observe the time before the answer. The resolver's call
 * counts then show whether a name was resolved again or answered from the stored address.
 */
#include <arpa/inet.h>

#include <memory>
#include <string>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/net/DNSCache.h"
#include "p2p/engine/NetServicesSetup.h"
#include "tests/p2p/fakes/ScriptedResolver.h"
#include "tests/p2p/net/NetTestSupport.h"

namespace {

class DNSCacheTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Changes a copy of the settings that NetTest::SetUp installed, so the loopback bind
        // address and the virtual clock stay in force.
        EngineSettings settings = *GetEngineSettings();
        // The lambda shares ownership of the resolver, so the resolver lives as long as a copy of
        // these settings does.
        auto r = resolver;
        settings.resolver = [r](const std::string& host) { return r->Resolve(host); };
        SetEngineSettings(settings);
    }
    void TearDown() override {
        // A test that ends early may leave the gate shut with a look-up held behind it, so it is
        // opened before the cache is destroyed.
        resolver->Gate(true);
        cache.reset();
        NetTest::TearDown();
    }
    // Polls FindHost until it answers 0.
    bool Found(const char* host, uint32_t* address) {
        return Eventually([&] { return cache->FindHost(host, address) == 0; });
    }

    std::shared_ptr<ScriptedResolver> resolver = std::make_shared<ScriptedResolver>();
    std::unique_ptr<CDNSCache> cache = std::make_unique<CDNSCache>();
};

TEST_F(DNSCacheTest, ResolvesInTheBackground) {
    resolver->Set("tracker.example", Loopback(5));
    resolver->Gate(false);
    EXPECT_EQ(cache->AddHost("tracker.example"), 1);
    uint32_t address = 0;
    EXPECT_EQ(cache->FindHost("tracker.example", &address), 1);  // the thread has not run yet
    // A name still being resolved and one never added give the same answer, 1.
    EXPECT_EQ(cache->FindHost("never.added", &address), 1);
    resolver->Gate(true);
    ASSERT_TRUE(Found("tracker.example", &address));
    EXPECT_EQ(address, Loopback(5));
    // Found again without resolving again.
    EXPECT_EQ(cache->FindHost("tracker.example", &address), 0);
    EXPECT_EQ(resolver->Calls("tracker.example"), 1);
}

TEST_F(DNSCacheTest, AFailureIsReportedOnceThenForgotten) {
    cache->AddHost("missing.example");
    // Starts at a non-zero value, so the 0 expected below proves that FindHost wrote it.
    uint32_t address = 1;
    ASSERT_TRUE(Found("missing.example", &address));
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(cache->FindHost("missing.example", &address), 1);
    // A later AddHost tries again, and the name may resolve now.
    resolver->Set("missing.example", Loopback(6));
    cache->AddHost("missing.example");
    ASSERT_TRUE(Found("missing.example", &address));
    EXPECT_EQ(address, Loopback(6));
    EXPECT_EQ(resolver->Calls("missing.example"), 2);
}

TEST_F(DNSCacheTest, AResolvedAddressIsKeptForTheLifeOfTheCache) {
    resolver->Set("server.example", Loopback(7));
    cache->AddHost("server.example");
    uint32_t address = 0;
    ASSERT_TRUE(Found("server.example", &address));

    // Queued again: resolved again, but the stored address stays.
    resolver->Set("server.example", Loopback(8));
    cache->AddHost("server.example");
    // The call count alone could reach 2 before the cache has dealt with the answer, so the queue
    // must be empty as well.
    ASSERT_TRUE(Eventually([&] { return resolver->Calls("server.example") == 2 && cache->PendingCount() == 0; }));
    EXPECT_EQ(cache->FindHost("server.example", &address), 0);
    EXPECT_EQ(address, Loopback(7));

    // However long after, the look-up answers the stored address and resolves nothing.
    Advance(24u * 3600u * 1000u);
    EXPECT_EQ(cache->FindHost("server.example", &address), 0);
    EXPECT_EQ(address, Loopback(7));
    EXPECT_EQ(cache->PendingCount(), 0u);
    EXPECT_EQ(resolver->Calls("server.example"), 2);
}

TEST_F(DNSCacheTest, EngineResolutionGoesThroughTheInstalledCache) {
    // The fixture's own cache goes first, so the one examined below through Instance() is the one
    // InstallNetServices sets up.
    cache.reset();
    InstallNetServices();
    resolver->Set("stun.example", Loopback(9));
    EXPECT_EQ(ResolveHostName("stun.example"), Loopback(9));
    EXPECT_EQ(ResolveHostName("127.0.0.3"), Loopback(3));  // literals need no resolver
    uint32_t address = 0;
    ASSERT_NE(CDNSCache::Instance(), nullptr);
    EXPECT_EQ(CDNSCache::Instance()->FindHost("stun.example", &address), 0);
    EXPECT_EQ(address, Loopback(9));
    UninstallNetServices();
}

TEST_F(DNSCacheTest, EngineResolutionOfAFailingNameEndsAtTheCachesAnswer) {
    cache.reset();
    InstallNetServices();
    // With this many attempts, waiting them all out would outlast the test's time-out.
    EngineSettings settings = *GetEngineSettings();
    settings.resolveAttempts = 1000000;
    SetEngineSettings(settings);
    resolver->Set("nowhere.example", 0);
    EXPECT_EQ(ResolveHostName("nowhere.example"), 0u);
    // A single call shows that the failure itself ended the wait, with no second resolution.
    EXPECT_EQ(resolver->Calls("nowhere.example"), 1);
    UninstallNetServices();
}

}  // namespace

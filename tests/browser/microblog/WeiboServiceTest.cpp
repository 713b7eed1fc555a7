/*
 * Checks which calls on a WeiboService reach its delegate, using requests to a loopback server. A
 * second timeline call replaces the first, and only the later one may report. After that, two
 * failing replies must pass in silence, because the delegate opts in to data alone.
 */
#include <gtest/gtest.h>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/WeiboService.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

class DataOnly : public WeiboServiceDelegate {
public:
    bool respondsToWeiboServiceDidReceiveData() const override { return true; }
    void weiboServiceDidReceiveData(WeiboService&, const SinaWeiboResult& data) override { received.push_back(data); }
    // Never called: the delegate does not implement failures.
    void weiboServiceDidFailWithError(WeiboService&, const std::string&) override { ++failures; }
    std::vector<SinaWeiboResult> received;
    int failures = 0;
};

class WeiboServiceTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::UserDefaults::standardUserDefaults()->setString(fake.apiBase(), MicroblogSettings::kAPIBaseKey);
    }
    fakes::FakeMicroblogService fake;
};

TEST_F(WeiboServiceTest, OnlyTheLatestCallReports) {
    // Numbers the replies, while the 0.1 s delay below keeps the first call unanswered when the
    // second is made.
    int served = 0;
    fake.server().route("/2/statuses/friends_timeline.json", [&served](const fakes::HTTPRequest&) {
        auto response = fakes::HTTPResponse::text(200, "[{\"id\":" + std::to_string(++served) + "}]");
        response.delay = 0.1;
        return response;
    });
    auto delegate = std::make_shared<DataOnly>();
    auto service = WeiboService::create();
    service->setDelegate(delegate);
    service->friendTimeline(std::nullopt, std::nullopt, 1, 20);
    auto first = service->weiboRequest();
    service->friendTimeline(std::nullopt, std::nullopt, 1, 20);
    EXPECT_NE(service->weiboRequest(), first);
    // The replaced request has lost its delegate, so a late reply to it has nobody to report to.
    EXPECT_EQ(first->delegate(), nullptr);
    ASSERT_TRUE(runUntil([&] { return !delegate->received.empty(); }));
    // The condition is never true, so this runs for the full 0.3 s, longer than the reply delay,
    // to give an unwanted second report time to appear.
    runUntil([] { return false; }, 0.3);
    ASSERT_EQ(delegate->received.size(), 1u);

    fake.setJSON("favorites/create.json", R"({"error_code":20704})", 400);
    const std::size_t before = fake.requests().size();
    service->postFavoritesCreatetoSina(1);
    // Waits until the server has the request, because the next call on the same service would
    // replace it.
    ASSERT_TRUE(fake.server().waitForRequestCount(before + 1, 5));
    fake.setReply("statuses/update.json", fakes::HTTPResponse::text(503, ""));
    service->publishMesseageToSina("x", nullptr, std::nullopt);
    ASSERT_TRUE(fake.server().waitForRequestCount(before + 2, 5));
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate->failures, 0);
    EXPECT_EQ(delegate->received.size(), 1u);
}

}  // namespace

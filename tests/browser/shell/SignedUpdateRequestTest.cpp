// The signed update-server request: the signature and its fallback, the address and headers, and the
// synchronous exchange with a loopback update server that rejects wrong time slots.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>

#include "browser/shell/DataDownloader.h"
#include "browser/shell/SignedUpdateRequest.h"
#include "browser/shell/UpdateServiceSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeUpdateServer.h"
#include "tests/support/KesuTest.h"

using browser::DataDownloader;
using browser::SignedUpdateRequest;

namespace {

// 2026-12-09 10:00 in Shanghai, on a five-minute boundary.
constexpr double kNowMs = 1796781600000.0;
constexpr long long kSlot = 5989272;

class SignedUpdateRequestTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setVirtualDate(platform::Date(kNowMs / 1000));
    }

    void showWindow(double width, double height) {
        window = platform::Window::create({0, 0, width, height});
        window->makeKeyWindow();
    }

    // The test's own signing texts, known to the fake, so the built-in ones are not what is checked.
    fakes::FakeUpdateServer& startServer() {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("test-signing-txt", browser::kUpdateSigningTextKey);
        defaults->setString("sfx", browser::kUpdateSigningSuffixKey);
        server.emplace("test-signing-txt", "sfx");
        server->setClock([] { return kNowMs; });
        defaults->setString(server->baseURL(), browser::kUpdateServerURLKey);
        return *server;
    }

    std::shared_ptr<platform::Window> window;
    std::optional<fakes::FakeUpdateServer> server;
};

struct NilCounter : browser::DataDownloaderDelegate {
    int nilCalls = 0;
    void dataDownloaderFinishedWithData(DataDownloader&, const std::optional<platform::Data>& data) override {
        if (!data) ++nilCalls;
    }
};

// Runs the blocking exchange on a worker thread, as its callers do.
std::optional<std::string> exchange(DataDownloader& downloader) {
    return std::async(std::launch::async, [&] { return downloader.downloadSynForString(); }).get();
}

TEST_F(SignedUpdateRequestTest, SignatureGoldenAndFallback) {
    // Five hex digits or more: r is the first five; the MD5 part starts at its sixth digit.
    EXPECT_EQ(SignedUpdateRequest::signature(0x1a2b3c4d, 1024, 768, kSlot), "1a2b380bc81cda4684992c964f871bfa");
    // Four hex digits: the fixed text stands for r.
    EXPECT_EQ(SignedUpdateRequest::signature(0xabcd, 0, 0, kSlot), "k5e7u2d237897ed11bf95bbc661ed8de");
    EXPECT_EQ(SignedUpdateRequest::signature(0x7fffffff, 1, 1, 0).size(), 32u);

    EXPECT_EQ(SignedUpdateRequest::timeSlot(kNowMs, 0), kSlot);
    EXPECT_EQ(SignedUpdateRequest::timeSlot(kNowMs - 1, 0), kSlot - 1);
    EXPECT_EQ(SignedUpdateRequest::timeSlot(kNowMs, 7 * 60000), kSlot + 1);

    for (int i = 0; i < 50; ++i) EXPECT_LE(SignedUpdateRequest::randomNumber(), 0x7fffffffULL);
}

TEST_F(SignedUpdateRequestTest, AddressAndHeaders) {
    int width = -1;
    int height = -1;
    SignedUpdateRequest::keyWindowSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    platform::URLRequest bare = SignedUpdateRequest::request("http://127.0.0.1:9/u", "t", "sig");
    EXPECT_EQ(bare.URL(), "http://127.0.0.1:9/u/m?uid=-1&s=0x0&option=clientsource");

    showWindow(1024, 768);
    SignedUpdateRequest::keyWindowSize(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    platform::URLRequest request = SignedUpdateRequest::request("http://127.0.0.1:9/a b", "ios_x", "sig");
    EXPECT_EQ(request.URL(), "http://127.0.0.1:9/a%20b/m?uid=-1&s=1024x768&option=clientsource");
    EXPECT_EQ(request.HTTPMethod(), "GET");
    EXPECT_TRUE(request.HTTPBody().length() == 0);
    std::vector<std::string> names;
    for (const auto& field : request.allHTTPHeaderFields().fields()) names.push_back(field.first);
    EXPECT_EQ(names, (std::vector<std::string>{"x-os", "x-type", "x-sstr", "x-Platform-UA", "x-Phone-UA",
                                               "x-App-Version", "x-Channel-ID"}));
    EXPECT_EQ(request.valueForHTTPHeaderField("x-type"), "ios_x");
    EXPECT_EQ(request.valueForHTTPHeaderField("x-sstr"), "sig");
    EXPECT_FALSE(request.valueForHTTPHeaderField("x-os").empty());
    EXPECT_EQ(request.valueForHTTPHeaderField("x-Platform-UA"), request.valueForHTTPHeaderField("x-Phone-UA"));
}

TEST_F(SignedUpdateRequestTest, AcceptedAtOnceAndAfterTheClockCorrection) {
    showWindow(1024, 768);
    auto& fake = startServer();
    fake.setBody("ios_upgrade_ipad_info", "[1]");
    auto delegate = std::make_shared<NilCounter>();
    std::mutex seenMutex;
    std::vector<std::string> acceptEncodings;
    fake.setObserver([&](const fakes::HTTPRequest& request) {
        std::lock_guard lock(seenMutex);
        acceptEncodings.push_back(request.header("Accept-Encoding"));
    });

    DataDownloader first(delegate, "ios_upgrade_ipad_info");
    EXPECT_EQ(exchange(first), "[1]");
    EXPECT_EQ(fake.requestCount(), 1u);
    {
        // A plain GET: no compression is offered.
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(acceptEncodings, std::vector<std::string>{""});
    }
    fake.setObserver(nullptr);

    // The server's clock runs seven minutes ahead: the first slot is rejected, the retry uses its time.
    fake.shiftClock(7 * 60000);
    DataDownloader second(delegate, "ios_upgrade_ipad_info");
    EXPECT_EQ(exchange(second), "[1]");
    EXPECT_EQ(fake.requestCount(), 3u);
    EXPECT_EQ(fake.acceptedCount(), 2u);
    EXPECT_DOUBLE_EQ(second.serverTimeOffset(), 7 * 60000);
    EXPECT_EQ(second.retryCount(), 1);
    EXPECT_EQ(delegate->nilCalls, 0);
}

TEST_F(SignedUpdateRequestTest, RejectionsUseUpTheRetries) {
    auto& fake = startServer();
    fake.setBody("nav", "the item");
    auto delegate = std::make_shared<NilCounter>();

    // Three rejections, then the fourth request's body; the delegate hears nothing.
    fake.rejectNextRequests(3);
    DataDownloader recovering(delegate, "nav");
    EXPECT_EQ(exchange(recovering), "the item");
    EXPECT_EQ(fake.requestCount(), 4u);
    EXPECT_EQ(delegate->nilCalls, 0);

    // Always rejected: exactly four requests, one nil call, and the last rejection's body.
    fake.rejectNextRequests(SIZE_MAX);
    fake.shiftClock(60000);
    DataDownloader rejected(delegate, "nav");
    EXPECT_EQ(exchange(rejected), "time slot rejected");
    EXPECT_EQ(fake.requestCount(), 8u);
    EXPECT_EQ(delegate->nilCalls, 1);
    EXPECT_EQ(rejected.retryCount(), 3);
    EXPECT_DOUBLE_EQ(rejected.serverTimeOffset(), 60000);
}

TEST_F(SignedUpdateRequestTest, NoReplyGivesNothing) {
    {
        fakes::FakeHTTPServer closed;
        platform::UserDefaults::standardUserDefaults()->setString(closed.url("/u"), browser::kUpdateServerURLKey);
    }
    auto delegate = std::make_shared<NilCounter>();
    DataDownloader downloader(delegate, "nav");
    EXPECT_EQ(exchange(downloader), std::nullopt);
    EXPECT_EQ(delegate->nilCalls, 0);
    EXPECT_EQ(downloader.retryCount(), 0);
}

}  // namespace

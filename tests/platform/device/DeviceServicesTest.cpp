/*
 * Exercises the photo album, the mail outbox, push registration, the store page and the facts
 * about hardware and carrier. Album, mail, push and store answers are collected by callbacks or
 * delegates, and the tests run the main loop until the expected number has come in. Token,
 * hardware address and carrier are read from user defaults, so writing a key changes what the next
 * call gives. Album permission and the ability to send mail are class-wide switches that hold for
 * the calls after them, which makes the order of steps in a test matter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/Data.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/MailComposer.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/device/PushRegistry.h"
#include "platform/device/StoreProductPage.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Binary mode keeps the "\r\n" line ends that the mail checks look for. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using DeviceServicesTest = KesuTest;

TEST_F(DeviceServicesTest, PhotoAlbumSavesNumberedPicturesOrExplainsWhyNot) {
    auto image = Image::blank(8, 8, 1, Color::redColor());
    std::vector<std::pair<std::string, std::string>> results;
    // One recorder serves all four saves, so a result's place in the vector tells which request it
    // answers.
    auto record = [&](const std::string& path, const std::string& error) {
        results.emplace_back(path, error);
    };
    PhotoAlbum::saveImage(image, record);
    PhotoAlbum::saveImage(image, record);
    PhotoAlbum::saveImage(nullptr, record);
    // The denial applies to requests made after it. The first two saves have not reported yet, but
    // they must still succeed.
    PhotoAlbum::setAuthorizationStatus(ALAuthorizationStatusDenied);
    PhotoAlbum::saveImage(image, record);
    EXPECT_TRUE(results.empty()) << "completions run on a later pass";
    EXPECT_TRUE(runUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results[0].first, PhotoAlbum::folder() + "/IMG_0001.JPG");
    EXPECT_EQ(results[1].first, PhotoAlbum::folder() + "/IMG_0002.JPG");
    auto saved = Image::imageWithContentsOfFile(results[0].first);
    ASSERT_TRUE(saved);
    // JPEG is lossy, so the colour is compared with some room.
    EXPECT_GT(saved->pixelAt(4, 4).red(), 0.9);
    // A photo has no clear parts: a picture's clear ground is saved white, a half-clear black as grey (a QR
    // code of black modules on a clear ground stays readable).
    struct Case {
        Color fill;
        // The value expected in all three channels once the fill lies on white: half-clear black
        // gives 0.5 * 0 + 0.5 * 1 = 0.5.
        double grey;
    } grounds[] = {{Color::clearColor(), 1.0}, {Color::rgb255(0, 0, 0, 0.5), 0.5}, {Color::blackColor(), 0.0}};
    // Lifts the denial from above. Without this the saves below would report an empty path and the
    // wait would fail.
    PhotoAlbum::setAuthorizationStatus(ALAuthorizationStatusAuthorized);
    for (const Case& c : grounds) {
        SCOPED_TRACE(c.grey);
        std::string path;
        PhotoAlbum::saveImage(Image::blank(8, 8, 1, c.fill), [&](const std::string& p, const std::string&) { path = p; });
        ASSERT_TRUE(runUntil([&] { return !path.empty(); }));
        auto laid = Image::imageWithContentsOfFile(path);
        ASSERT_TRUE(laid);
        for (double channel : {laid->pixelAt(4, 4).red(), laid->pixelAt(4, 4).green(), laid->pixelAt(4, 4).blue()})
            EXPECT_NEAR(channel, c.grey, 0.03);
    }
    // The missing picture and the denied save each give an empty path together with a reason.
    for (int i : {2, 3}) {
        EXPECT_TRUE(results[i].first.empty());
        EXPECT_FALSE(results[i].second.empty());
    }
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // album lies under the test's own home.
    EXPECT_EQ(PhotoAlbum::folder().rfind(home(), 0), 0u);
}

// Saves from several threads at once: each picture gets a name of its own and holds its own picture, and
// nothing else is left in the album.
TEST_F(DeviceServicesTest, PicturesSavedAtOnceFromSeveralThreadsAreAllKept) {
    const Color colours[] = {Color::redColor(), Color::greenColor(), Color::blueColor(), Color::blackColor()};
    constexpr int kEach = 15;
    std::mutex lock;
    std::map<std::string, int> saved;  // path -> index of the colour
    std::vector<std::string> errors;
    std::vector<std::thread> savers;
    for (int c = 0; c < 4; ++c) {
        // The colour index is captured by value because the loop changes it while the thread runs.
        // The other locals are shared by reference and outlive the threads, which are joined
        // below.
        savers.emplace_back([&, c] {
            auto image = Image::blank(8, 8, 1, colours[c]);
            for (int i = 0; i < kEach; ++i)
                PhotoAlbum::saveImage(image, [&, c](const std::string& path, const std::string& error) {
                    std::lock_guard<std::mutex> hold(lock);
                    // A failure has an empty path, and a path seen before means that two saves got
                    // the same name. Both count as errors.
                    if (path.empty() || saved.count(path)) errors.push_back(path + " " + error);
                    saved[path] = c;
                });
        });
    }
    for (auto& saver : savers) saver.join();
    // The test is "at least" because a bad save can be counted twice: one failure among the 60
    // leaves 59 paths plus the empty one in the map, and one entry in the errors, 61 in all.
    ASSERT_TRUE(runUntil([&] { return saved.size() + errors.size() >= 4 * kEach; }));
    // The message is evaluated only when the check fails, and then front() has an element to
    // return.
    EXPECT_TRUE(errors.empty()) << errors.front();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(PhotoAlbum::folder()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files.size(), 4u * kEach);
    // Comparing each file with the colour its saver used shows that no picture was overwritten by
    // another thread's.
    for (const auto& [path, c] : saved) {
        auto picture = Image::imageWithContentsOfFile(path);
        ASSERT_TRUE(picture) << path;
        EXPECT_NEAR(picture->pixelAt(4, 4).red(), colours[c].red(), 0.05) << path;
        EXPECT_NEAR(picture->pixelAt(4, 4).green(), colours[c].green(), 0.05) << path;
        EXPECT_NEAR(picture->pixelAt(4, 4).blue(), colours[c].blue(), 0.05) << path;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PhotoAlbum::folder() + "/.."), {}), 1)
        << "no temporary file is left beside the album";
}

// Keeps every result with its error text, so a second report for the same mail would show up in
// the count.
struct MailLog : MailComposerDelegate {
    std::vector<std::pair<MFMailComposeResult, std::string>> results;
    void mailComposeControllerDidFinishWithResult(MailComposer&, MFMailComposeResult r,
                                                  const std::string& e) override {
        results.emplace_back(r, e);
    }
};

TEST_F(DeviceServicesTest, MailComposerWritesTheOutboxAndReportsOnce) {
    auto log = std::make_shared<MailLog>();
    auto mail = MailComposer::create();
    mail->setMailComposeDelegate(log);
    mail->setToRecipients({"a@example.com", "b@example.com"});
    // Written out as it stands, the line break would end the subject and start a header of its
    // own. Each of its two characters has to become a space, hence the two spaces in the text
    // expected below.
    mail->setSubject("Hello\r\nBcc: evil@example.com");
    mail->setMessageBody("<b>body</b>", true);
    mail->addAttachmentData(Data::fromString("PNGDATA"), "image/png", "shot \"1\".png");
    mail->send();
    // The first send settles the outcome. The second send and the cancel must neither report again
    // nor change the result.
    mail->send();
    mail->cancel();
    EXPECT_TRUE(runUntil([&] { return !log->results.empty(); }));
    ASSERT_EQ(log->results.size(), 1u);
    EXPECT_EQ(log->results[0].first, MFMailComposeResultSent);
    ASSERT_EQ(mail->writtenPath().rfind(MailComposer::outboxFolder(), 0), 0u);
    std::string text = readFile(mail->writtenPath());
    EXPECT_NE(text.find("To: a@example.com, b@example.com\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: Hello  Bcc: evil@example.com\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos) << "a subject cannot add a header";
    EXPECT_NE(text.find("text/html"), std::string::npos);
    // Body and attachment are stored as base64. Both are short enough to sit on one line, so a
    // plain search finds them whole.
    EXPECT_NE(text.find(Data::fromString("<b>body</b>").base64()), std::string::npos);
    // A double quote inside the name would end the quoted value early, so each one is replaced by
    // an underscore.
    EXPECT_NE(text.find("filename=\"shot _1_.png\""), std::string::npos);
    EXPECT_NE(text.find(Data::fromString("PNGDATA").base64()), std::string::npos);

    // Each case gets a fresh composer, since a composer reports only its first outcome.
    struct Case {
        std::function<void(MailComposer&)> act;
        MFMailComposeResult result;
    } cases[] = {
        {[](MailComposer& m) { m.send(); }, MFMailComposeResultFailed},  // no recipient
        {[](MailComposer& m) { m.cancel(); }, MFMailComposeResultCancelled},
        {[](MailComposer& m) { m.saveDraft(); }, MFMailComposeResultSaved},
    };
    for (auto& c : cases) {
        auto other = std::make_shared<MailLog>();
        auto composer = MailComposer::create();
        composer->setMailComposeDelegate(other);
        c.act(*composer);
        EXPECT_TRUE(runUntil([&] { return !other->results.empty(); }));
        EXPECT_EQ(other->results.at(0).first, c.result);
    }
    // This switch covers the whole class, so it comes after the cases that need mail to work. The
    // recipient is set to rule out the missing address as the cause of the failure.
    MailComposer::setCanSendMail(false);
    EXPECT_FALSE(MailComposer::canSendMail());
    auto blocked = MailComposer::create();
    auto blockedLog = std::make_shared<MailLog>();
    blocked->setMailComposeDelegate(blockedLog);
    blocked->setToRecipients({"a@example.com"});
    blocked->send();
    EXPECT_TRUE(runUntil([&] { return !blockedLog->results.empty(); }));
    EXPECT_EQ(blockedLog->results.at(0).first, MFMailComposeResultFailed);
    EXPECT_FALSE(blockedLog->results.at(0).second.empty());
}

// Sorts the application's push callbacks into three lists, so a test can wait for one kind by its
// length.
struct PushDelegate : ApplicationDelegate {
    std::vector<Data> tokens;
    std::vector<std::string> failures;
    std::vector<Value> payloads;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&, const Data& t) override {
        tokens.push_back(t);
    }
    void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&,
                                                                     const std::string& e) override {
        failures.push_back(e);
    }
    void applicationDidReceiveRemoteNotification(Application&, const Value& p) override {
        payloads.push_back(p);
    }
};

TEST_F(DeviceServicesTest, PushRegistrationUsesTheConfiguredTokenAndDeliversPayloads) {
    auto delegate = std::make_shared<PushDelegate>();
    Application::sharedApplication()->setDelegate(delegate);
    // No token is configured yet, so this registration has to end in a failure.
    PushRegistry::registerForRemoteNotifications();
    EXPECT_TRUE(runUntil([&] { return delegate->failures.size() == 1; }));
    // Brackets and the space are dropped and the 16 hex digits become 8 bytes.
    UserDefaults::standardUserDefaults()->setString("<0a0b0c0d 01020304>", kPushDeviceTokenDefaultsKey);
    PushRegistry::registerForRemoteNotifications();
    EXPECT_TRUE(runUntil([&] { return delegate->tokens.size() == 1; }));
    EXPECT_EQ(delegate->tokens[0].hexString(), "0a0b0c0d01020304");
    EXPECT_TRUE(Application::sharedApplication()->isRegisteredForRemoteNotifications());
    // Text that is not hex counts as a failure, the second one in the list, even after an earlier
    // success.
    UserDefaults::standardUserDefaults()->setString("xyz", kPushDeviceTokenDefaultsKey);
    PushRegistry::registerForRemoteNotifications();
    EXPECT_TRUE(runUntil([&] { return delegate->failures.size() == 2; }));

    std::string error;
    // The return value tells whether the text was accepted; the payload itself reaches the
    // delegate on a later pass.
    EXPECT_TRUE(
        PushRegistry::deliverRemoteNotificationJSON(R"({"aps":{"alert":"hi"},"url":"http://x"})", &error));
    // Valid JSON is not enough: the top level has to be a dictionary. The next line is not valid
    // JSON at all.
    EXPECT_FALSE(PushRegistry::deliverRemoteNotificationJSON("[1,2]", &error));
    EXPECT_FALSE(PushRegistry::deliverRemoteNotificationJSON("{broken", &error));
    EXPECT_TRUE(runUntil([&] { return delegate->payloads.size() == 1; }));
    EXPECT_EQ(delegate->payloads[0]["aps"]["alert"].stringValue(), "hi");
}

TEST_F(DeviceServicesTest, StorePageRecordsProducts) {
    auto page = StoreProductPage::create();
    std::vector<bool> answers;
    // The identifier may be a number, which is recorded as its digits. The text "12a" in the
    // second request is refused and leaves no record.
    page->loadProductWithParameters(
        Value::dictionary({{SKStoreProductParameterITunesItemIdentifier, Value(12345)}}),
        [&](bool ok, const std::string&) { answers.push_back(ok); });
    page->loadProductWithParameters(
        Value::dictionary({{SKStoreProductParameterITunesItemIdentifier, Value("12a")}}),
        [&](bool ok, const std::string&) { answers.push_back(ok); });
    EXPECT_TRUE(runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(StoreProductPage::loadedProducts(), std::vector<std::string>{"12345"});
}

TEST_F(DeviceServicesTest, HardwareAddressFromSettingOrANonLoopbackInterface) {
    // Taken before the setting is written, so it depends on the machine and may be empty. It is
    // kept as the value to fall back to.
    std::string fromInterfaces = DeviceInfo::hardwareAddress();
    bool found = false;
    for (auto& entry : NetworkInterfaces::all())
        if (!entry.isLoopback && entry.hardwareAddress == fromInterfaces) found = true;
    EXPECT_TRUE(fromInterfaces.empty() || found);
    auto defaults = UserDefaults::standardUserDefaults();
    defaults->setString("A0-B1-C2-D3-E4-F5", kHardwareAddressDefaultsKey);
    // The setting is brought to lower case with colons. macAddress gives upper case with the
    // separator the caller passes, which may be empty.
    EXPECT_EQ(DeviceInfo::hardwareAddress(), "a0:b1:c2:d3:e4:f5");
    EXPECT_EQ(DeviceInfo::macAddress(""), "A0B1C2D3E4F5");
    EXPECT_EQ(DeviceInfo::macAddress("-"), "A0-B1-C2-D3-E4-F5");
    // A malformed setting is ignored and the interface's address comes back.
    defaults->setString("not-a-mac", kHardwareAddressDefaultsKey);
    EXPECT_EQ(DeviceInfo::hardwareAddress(), fromInterfaces);
    EXPECT_TRUE(DeviceInfo::carrier().carrierName.empty());
    defaults->setString("Carrier", kCarrierNameDefaultsKey);
    defaults->setString("460", kCarrierCountryCodeDefaultsKey);
    EXPECT_EQ(DeviceInfo::carrier().carrierName, "Carrier");
    EXPECT_EQ(DeviceInfo::carrier().mobileCountryCode, "460");
    // The address differs between machines, so the two sources are compared with each other and
    // not with a fixed text.
    EXPECT_EQ(DeviceInfo::ipAddress(), NetworkInterfaces::primary().ipv4Address);
}

}  // namespace

// The WiFi transfer screen over its loopback server: uploads with curl land in Documents and are announced
// once; progress rows per file name with their tags and percentages; names leaving Documents are refused,
// an upload not moved stays at its temporary path, and whatever the site lists can be deleted; the
// disk-full panel once at a time and the phone layout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/CommandOutput.h"
#include "tests/vexo/settings/SettingsFixture.h"

using namespace vexo;
using kesu_test::commandOutput;
namespace fs = std::filesystem;

namespace {

// An upload held open: the request head and part of a multipart body sent on a raw socket.
class OpenUpload {
public:
    // A body length of 0 sends the body chunked, with no announced length.
    OpenUpload(std::uint16_t port, const std::string& name, std::size_t bodyLength, std::size_t sendBytes) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"" + name +
                           "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        body.resize(std::max(body.size(), sendBytes), 'v');
        body.resize(sendBytes);
        const std::string length = bodyLength ? "Content-Length: " + std::to_string(bodyLength)
                                              : std::string("Transfer-Encoding: chunked");
        const std::string head = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                                 "boundary=XyZ\r\n" + length + "\r\n\r\n";
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
        const std::string all = bodyLength ? head + body : head + size + body + "\r\n";
        sent = ::send(fd, all.data(), all.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(all.size());
    }
    ~OpenUpload() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool sent = false;
};

// curl's HTTP status of a multipart upload of `file` under `name`, run beside the main loop.
std::future<std::string> curlUpload(std::uint16_t port, const std::string& file, const std::string& name) {
    const std::string command = "curl -s -o /dev/null -w '%{http_code}' --max-time 60 -F 'newfile=@" + file +
                                ";filename=" + name + "' http://127.0.0.1:" + std::to_string(port) + "/upload";
    return std::async(std::launch::async, [command] { return commandOutput(command); });
}

std::string curlPost(std::uint16_t port, const std::string& path, const std::string& field) {
    return commandOutput("curl -s -o /dev/null -w '%{http_code}' --max-time 20 --data-urlencode '" + field +
                         "' http://127.0.0.1:" + std::to_string(port) + path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class WiFiTransferTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        token = platform::NotificationCenter::defaultCenter()->addObserver(
            kFileChangedThroughWifiNotification, nullptr, [this](const platform::Notification&) { ++changes; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserver(token);
        screen.reset();
        SettingsTest::TearDown();
    }
    std::uint16_t port() const { return screen->httpServer()->listeningPort(); }
    // Waits while the main loop runs for the asynchronous command to finish.
    std::string await(std::future<std::string>& f) {
        runUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60);
        return f.get();
    }
    // The percent label of a bar.
    static std::string percentOf(const std::shared_ptr<platform::ProgressView>& bar) {
        auto label = std::dynamic_pointer_cast<platform::Label>(bar->viewWithTag(bar->tag() * 2));
        return label ? label->text() : "(none)";
    }

    std::shared_ptr<VXWiFiTransferViewController> screen;
    std::uint64_t token = 0;
    int changes = 0;
};

TEST_F(WiFiTransferTest, UploadedFilesLandInDocumentsAndAreAnnouncedOnce) {
    screen = VXWiFiTransferViewController::create();
    ASSERT_TRUE(screen->httpServer()->isRunning());
    EXPECT_EQ(screen->addrLabel()->text(), "http://127.0.0.1:" + std::to_string(port()));
    EXPECT_EQ(screen->httpServer()->type(), "_http._tcp.");

    const std::string source = home() + "/clip.mp4";
    writeFile(source, std::string(300000, 'c'));
    auto upload = curlUpload(port(), source, "clip.mp4");
    EXPECT_EQ(await(upload), "303");
    ASSERT_TRUE(runUntil([&] { return changes == 1; }));
    EXPECT_EQ(readFile(documents + "/clip.mp4"), readFile(source));
    EXPECT_EQ(screen->fileList(), std::vector<std::string>{"clip.mp4"});

    // The same name again: the kept file is not replaced and the second upload stays whole at its
    // temporary path.
    writeFile(source, "other bytes");
    auto again = curlUpload(port(), source, "clip.mp4");
    EXPECT_EQ(await(again), "303");
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(readFile(documents + "/clip.mp4").size(), 300000u);
    std::vector<std::string> kept;
    for (auto& entry : fs::directory_iterator(platform::FileManager::temporaryDirectory()))
        if (entry.path().filename().string().rfind("upload-", 0) == 0) kept.push_back(readFile(entry.path().string()));
    EXPECT_EQ(kept, std::vector<std::string>{"other bytes"});

    // The site lists it; stopping the server closes the port.
    // The listing asks the screen on the main thread, so the main loop runs while curl waits.
    auto listing = std::async(std::launch::async, [p = port()] {
        return commandOutput("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(p) + "/");
    });
    const std::string page = await(listing);
    EXPECT_NE(page.find("clip.mp4"), std::string::npos);
    screen->stopServer();
    EXPECT_FALSE(screen->httpServer());
}

// A port another program holds: no address that leads nowhere, but the line says that the transfer did
// not start and why.
TEST_F(WiFiTransferTest, APortTakenByAnotherProgramIsSaidInsteadOfAnAddress) {
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    VXWiFiTransferViewController::settings().port = static_cast<std::uint16_t>(port);
    screen = VXWiFiTransferViewController::create();
    EXPECT_FALSE(screen->httpServer()->isRunning());
    EXPECT_EQ(screen->addrLabel()->text(), "WiFi传输未能启动：端口" + std::to_string(port) + "已被其他程序占用");
    EXPECT_EQ(screen->addrLabel()->textColor(), platform::Color::redColor());
    ::close(taken);
}

TEST_F(WiFiTransferTest, NamesThatLeaveDocumentsAreRefusedAndWhatTheSiteListsCanBeDeleted) {
    screen = VXWiFiTransferViewController::create();
    fs::create_directories(documents + "/folder");
    writeFile(documents + "/folder/inside.mp4", "inside");
    fs::create_directories(documents + "/empty");
    writeFile(documents + "/kept.mp4", "kept");
    fs::create_directories(home() + "/outside");
    fs::create_symlink(home() + "/outside", documents + "/link");
    screen->loadFileList();

    // Refused or failed, an upload stays whole at its temporary path and nothing else changes.
    struct Case {
        const char* name;
        bool acceptable;
    };
    const Case cases[] = {{"../x", false},          {"..", false},         {".", false},
                          {"/abs.mp4", false},      {"link/escaped", false}, {"folder/../../x", false},
                          {"folder/inside.mp4", true}, {"a/b", true}};
    const std::string temporary = platform::FileManager::temporaryDirectory() + "/upload-test";
    for (const Case& c : cases) {
        EXPECT_EQ(VXWiFiTransferViewController::isAcceptableFileName(documents, c.name), c.acceptable) << c.name;
        writeFile(temporary, "payload");
        screen->newFileDidUpload(c.name, temporary);
        EXPECT_EQ(readFile(temporary), "payload") << c.name;
    }
    EXPECT_FALSE(VXWiFiTransferViewController::isAcceptableFileName(documents, std::string("a\0b", 3)));
    EXPECT_FALSE(VXWiFiTransferViewController::isAcceptableFileName(documents, ""));
    EXPECT_TRUE(VXWiFiTransferViewController::isAcceptableFileName(documents, "two..dots.mp4"));
    EXPECT_FALSE(fs::exists(home() + "/x"));
    EXPECT_FALSE(fs::exists(home() + "/outside/escaped"));
    EXPECT_EQ(readFile(documents + "/folder/inside.mp4"), "inside");
    EXPECT_EQ(changes, 0);

    // A name the site does not list, a missing one and a link leading outside delete nothing.
    for (const char* name : {"missing.mp4", "../kept.mp4", "link"})
        EXPECT_EQ(curlPost(port(), "/delete", std::string("path=") + name), "303") << name;
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(fs::exists(documents + "/kept.mp4"));
    EXPECT_TRUE(fs::exists(documents + "/link"));
    EXPECT_TRUE(fs::exists(home() + "/outside"));
    EXPECT_EQ(changes, 0);

    // What the site lists goes: a file, an entry inside a folder, a folder.
    int expected = 0;
    for (const char* name : {"kept.mp4", "folder/inside.mp4", "empty"}) {
        EXPECT_EQ(curlPost(port(), "/delete", std::string("path=") + name), "303") << name;
        ++expected;
        ASSERT_TRUE(runUntil([&] { return changes == expected; })) << name;
        EXPECT_FALSE(fs::exists(documents + "/" + name)) << name;
    }
    EXPECT_TRUE(fs::is_directory(documents + "/folder"));
    std::vector<std::string> left = screen->fileList();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "link"}));
}

TEST_F(WiFiTransferTest, ProgressRowsFollowOpenUploadsOnePerName) {
    screen = VXWiFiTransferViewController::create();
    const double firstRowY = screen->offsetY();
    auto named = [&](std::size_t count) {
        return runUntil([&] {
            std::size_t n = 0;
            for (auto& c : screen->httpServer()->connections()) n += !c->parameters()["newfile"].stringValue().empty();
            return n == count;
        });
    };
    // The second upload of the name starts once the first is known, so the row is the first's.
    OpenUpload first(port(), "movie.mkv", 1000, 499);
    ASSERT_TRUE(first.sent);
    ASSERT_TRUE(named(1));
    screen->refreshProgress();
    OpenUpload sameName(port(), "movie.mkv", 5000, 200);
    ASSERT_TRUE(sameName.sent);
    ASSERT_TRUE(named(2));
    ASSERT_TRUE(runUntil([&] {
        for (auto& c : screen->httpServer()->connections())
            if (c->bodyLength() == 1000) return c->bodyBytesRead() == 499;
        return false;
    }));
    screen->refreshProgress();
    auto bars = screen->progressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->tag(), 1000);
    EXPECT_TRUE(bars[0]->viewWithTag(2000));
    EXPECT_EQ(bars[0]->frame(), platform::Rect(310, firstRowY + 7.5, 350, 20));
    EXPECT_EQ(percentOf(bars[0]), "50%");
    EXPECT_DOUBLE_EQ(bars[0]->progress(), 0.5);

    OpenUpload next(port(), "talk.mp4", 400, 150);
    ASSERT_TRUE(runUntil([&] {
        screen->refreshProgress();
        return screen->progressBars().size() == 2;
    }));
    bars = screen->progressBars();
    EXPECT_EQ(bars[1]->tag(), 1001);
    EXPECT_TRUE(bars[1]->viewWithTag(2002));
    EXPECT_EQ(bars[1]->frame().y(), firstRowY + 40 + 7.5);
    EXPECT_EQ(screen->contentView()->contentSize().height, firstRowY + 80);
}

TEST_F(WiFiTransferTest, LastByteReadsOneHundredAndUnknownLengthReadsZero) {
    screen = VXWiFiTransferViewController::create();
    // A short body, so that one byte more than whole would read 101 %.
    OpenUpload whole(port(), "done.mp4", 150, 149);
    OpenUpload chunked(port(), "stream.mp4", 0, 250);
    ASSERT_TRUE(whole.sent && chunked.sent);
    ASSERT_TRUE(runUntil([&] {
        screen->refreshProgress();
        auto bars = screen->progressBars();
        return bars.size() == 2 && (bars[0]->progress() >= 1.0 || bars[1]->progress() >= 1.0);
    }));
    // One bar is whole, the other (no length announced) reads zero; the last byte read keeps the bar
    // at 100 %, not past it.
    for (bool lastByte : {false, true}) {
        if (lastByte) {
            ASSERT_EQ(::send(whole.fd, "v", 1, MSG_NOSIGNAL), 1);
            runUntil([] { return false; }, 0.3);
            screen->refreshProgress();
        }
        std::vector<std::pair<std::string, double>> shown;
        for (auto& bar : screen->progressBars()) shown.emplace_back(percentOf(bar), bar->progress());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, double>>{{"0%", 0.0}, {"100%", 1.0}})) << lastByte;
    }
}

TEST_F(WiFiTransferTest, AnUploadLargerThanTheFreeSpaceShowsThePanelOnce) {
    VXWiFiTransferViewController::settings().freeSpace = [](const std::string&) {
        return std::optional<std::uint64_t>(10000);
    };
    int shortNotices = 0;
    auto center = platform::NotificationCenter::defaultCenter();
    auto observer = center->addObserver(kNoticicationDiskNotEnough, nullptr,
                                        [&](const platform::Notification&) { ++shortNotices; });
    screen = VXWiFiTransferViewController::create();
    OpenUpload fits(port(), "small.mp4", 9000, 200);
    OpenUpload tooLarge(port(), "large.mp4", 20000, 200);
    ASSERT_TRUE(runUntil([&] {
        screen->refreshProgress();
        return screen->progressBars().size() == 2;
    }));
    for (int i = 0; i < 3; ++i) screen->refreshProgress();
    EXPECT_EQ(shortNotices, 1);
    EXPECT_TRUE(VXWiFiTransferViewController::isDiskAlertShown());
    // A second notice while the panel is up shows no second panel; a button press clears the flag.
    center->postNotificationName(kNoticicationDiskNotEnough);
    EXPECT_TRUE(VXWiFiTransferViewController::isDiskAlertShown());
    screen->clickButtonAtIndex(1);
    EXPECT_FALSE(VXWiFiTransferViewController::isDiskAlertShown());
    center->removeObserver(observer);
}

TEST_F(WiFiTransferTest, LayoutFollowsTheDeviceAndOrientation) {
    usePhone();
    screen = VXWiFiTransferViewController::create();
    struct Case {
        int orientation;
        platform::Rect frame;
    };
    for (const Case& c : {Case{1, {0, 0, 320, 410}}, Case{3, {0, 0, 480, 250}}}) {
        screen->resetCoorWithOrientation(c.orientation);
        EXPECT_EQ(screen->contentView()->frame(), c.frame) << c.orientation;
        EXPECT_EQ(screen->addrLabel()->center().x, c.frame.width() / 2);
        EXPECT_EQ(screen->contentView()->contentSize().width, c.frame.width());
    }
    EXPECT_EQ(screen->tipLabel()->font().pointSize(), 14);
    EXPECT_EQ(screen->tipLabel()->frame().y(), 20);
    EXPECT_EQ(screen->alertLabel()->frame().y(), 44);
    EXPECT_EQ(screen->addrLabel()->frame().y(), 68);
    EXPECT_EQ(screen->offsetY(), 98);
}

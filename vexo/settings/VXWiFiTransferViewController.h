#pragma once
// The WiFi transfer screen: while it exists an HTTP server publishes the upload site on the local network
// ("_http._tcp.", port 8080); the screen shows the address to type into a computer's browser and one
// progress row per file name being uploaded, moves each finished upload into Documents and posts
// "FILE_CHANGED_THROUGH_WIFI" after every added or removed file. Names that are empty, hold NUL, are
// absolute, have a ".." part, or resolve outside Documents (or to it) are refused; a deleted folder goes
// with its entries. An upload announcing more bytes than Documents has free posts
// "NoticicationDiskNotEnough", which shows the disk-full panel once at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HTTPServer.h"
#include "vexo/netmodule/VXDiskNotEnoughAlertView.h"
#include "vexo/uikit/VXViewController.h"

namespace platform {
class Label;
class ProgressView;
class ScrollView;
class Timer;
}  // namespace platform

namespace vexo {

inline constexpr const char* kFileChangedThroughWifiNotification = "FILE_CHANGED_THROUGH_WIFI";
inline constexpr const char* kNoticicationDiskNotEnough = "NoticicationDiskNotEnough";

// Where the server listens and how free space is measured; settings so tests use loopback.
struct VXWiFiTransferSettings {
    std::string interface = "0.0.0.0";  // every interface
    std::uint16_t port = 8080;          // 0 picks a free port
    std::string serviceName = "Kesu Video WiFi Transfer";
    // Bytes free on the file system of a folder; nullopt when unknown (nothing is then refused).
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeSpace;
};

class VXWiFiTransferViewController : public VXViewController,
                                     public platform::HTTPServerFileResourceDelegate,
                                     public VXDiskNotEnoughAlertViewDelegate {
public:
    static constexpr double kRefreshInterval = 1.0 / 30.0;
    static constexpr long kFirstTag = 1000;

    // The settings of every screen made from now on (reset with the singletons).
    static VXWiFiTransferSettings& settings();

    static std::shared_ptr<VXWiFiTransferViewController> create();
    ~VXWiFiTransferViewController() override;

    // Stops the server and forgets the delegate; the settings screen calls it before closing the screen.
    void stopServer();
    void loadFileList();
    // Whether a name from the upload site may be written or removed: a path relative to Documents that
    // stays inside it (entries of its folders included), never Documents itself or anything outside.
    static bool isAcceptableFileName(const std::string& documents, const std::string& name);
    static std::string documentsPath();

    // File-resource role (main thread).
    std::size_t numberOfFiles() override;
    std::string fileNameAtIndex(std::size_t index) override;
    std::string filePathForFileName(const std::string& name) override;
    void newFileDidUpload(const std::string& name, const std::string& temporaryPath) override;
    void fileShouldDelete(const std::string& name) override;

    // The disk-full panel.
    void handleDiskNotEnoughAlert();
    void clickButtonAtIndex(int index) override;
    static bool isDiskAlertShown();

    // One tick of the progress rows.
    void refreshProgress();
    void resetCoorWithOrientation(int orientation);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;

    const std::shared_ptr<platform::HTTPServer>& httpServer() const { return _httpServer; }
    const std::vector<std::string>& fileList() const { return _fileList; }
    const std::shared_ptr<platform::ScrollView>& contentView() const { return _contentView; }
    const std::shared_ptr<platform::Label>& tipLabel() const { return _tipLabel; }
    const std::shared_ptr<platform::Label>& addrLabel() const { return _addrLabel; }
    const std::shared_ptr<platform::Label>& alertLabel() const { return _alertLabel; }
    // The progress bars, one per file name, in the order their rows were added.
    std::vector<std::shared_ptr<platform::ProgressView>> progressBars() const;
    bool isRefreshing() const { return _refreshTimer != nullptr; }
    // What the address line says when the server could not listen on `port`: that the transfer did not
    // start, and why.
    static std::string startFailureText(const platform::HTTPServer& server, int port);
    double offsetY() const { return _offsetY; }

private:
    void setUp();
    void initView();
    void addRow(const std::string& name, const std::shared_ptr<platform::HTTPConnection>& connection);

    std::shared_ptr<platform::HTTPServer> _httpServer;
    std::string _startFailure;  // empty while the server listens
    std::vector<std::string> _fileList;
    struct Row {
        std::shared_ptr<platform::HTTPConnection> connection;
        std::string name;
        std::shared_ptr<platform::ProgressView> bar;
    };
    std::vector<Row> _uploadProgressViewDic;
    std::vector<std::uint64_t> _announcedShort;  // connections already reported as too large
    std::shared_ptr<platform::Timer> _refreshTimer;
    double _offsetY = 0;
    double _fontSize = 20;
    std::shared_ptr<platform::ScrollView> _contentView;
    std::shared_ptr<platform::Label> _tipLabel;
    std::shared_ptr<platform::Label> _addrLabel;
    std::shared_ptr<platform::Label> _alertLabel;
    std::uint64_t _diskObserver = 0;
};

}  // namespace vexo

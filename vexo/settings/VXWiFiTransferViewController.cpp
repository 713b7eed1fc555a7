/*
 * Runs the upload server and its screen as one object: setUp starts the server, then builds the
 * view from the outcome, so the address line shows either a URL or the reason for the failure. The
 * server calls back as delegate to list, add and remove files; a change made here is followed by a
 * fresh _fileList and a notification. A repeating timer started in viewDidAppear drives
 * refreshProgress, which turns connections into rows and updates them. The disk-full report
 * travels through the notification centre back to this class, and the settings, tag counter and
 * panel flag are shared between instances.
 */
#include "vexo/settings/VXWiFiTransferViewController.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <filesystem>

#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"

namespace vexo {

using platform::Rect;

namespace {

// Class-wide state: the settings, the tag counter of the progress bars and the disk-full flag.
struct WiFiTransferClassState {
    VXWiFiTransferSettings settings;
    // Must not start at zero: a percent label's tag is twice its bar's, so from 0 both would be 0
    // and the lookup by tag could not tell them apart.
    long tagCounter = VXWiFiTransferViewController::kFirstTag;
    bool diskAlertShown = false;
};

std::shared_ptr<WiFiTransferClassState> classState() {
    return platform::Singletons::get<WiFiTransferClassState>();
}

// Stands in when settings().freeSpace is empty. Attributes that cannot be read give nullopt, which
// makes refreshProgress skip the size check rather than treat the disk as full.
std::optional<std::uint64_t> fileSystemFreeSpace(const std::string& folder) {
    auto attributes = platform::FileManager::defaultManager()->attributesOfFileSystemForPath(folder);
    if (!attributes) return std::nullopt;
    return attributes->freeSize;
}

}  // namespace

// The port, interface and name are read once, in setUp, so they must be changed before create();
// the free-space probe is looked up at each check.
VXWiFiTransferSettings& VXWiFiTransferViewController::settings() { return classState()->settings; }

// setUp is a separate step because it calls shared_from_this, which needs a shared_ptr that
// already owns the object; a constructor has none yet.
std::shared_ptr<VXWiFiTransferViewController> VXWiFiTransferViewController::create() {
    auto screen = make<VXWiFiTransferViewController>();
    screen->setUp();
    return screen;
}

std::string VXWiFiTransferViewController::documentsPath() {
    // "<home>/Documents", made when it is missing so the first upload can land.
    return platform::FileManager::documentsDirectory();
}

// The order matters: the file list is filled before the server can ask for it, the delegate is set
// before the start, and the view comes after it because initView reads _startFailure and the
// listening port.
void VXWiFiTransferViewController::setUp() {
    loadFileList();
    const auto& config = settings();
    _httpServer = platform::HTTPServer::create();
    _httpServer->setType("_http._tcp.");
    _httpServer->setPort(config.port);
    _httpServer->setInterface(config.interface);
    _httpServer->setName(config.serviceName);
    // The aliasing constructor below yields a pointer of the delegate type that shares self's
    // reference count, so the object does not get a second, independent owner.
    auto self = std::static_pointer_cast<VXWiFiTransferViewController>(shared_from_this());
    _httpServer->setFileResourceDelegate(
        std::shared_ptr<platform::HTTPServerFileResourceDelegate>(self, static_cast<HTTPServerFileResourceDelegate*>(this)));
    setTitle(VXLocalizedString("WiFiTransfer"));
    std::string error;
    // A failed start still opens the screen; the non-empty _startFailure makes initView show the
    // reason in red in place of the URL.
    if (!_httpServer->start(&error)) {
        VXLogWarning(0, __FILE__, __LINE__, "the WiFi transfer server did not start: %@", error);
        _startFailure = startFailureText(*_httpServer, config.port);
    }
    view();  // builds the labels with the server's address, or why there is none
    // The observer holds a weak pointer: a strong one would keep the screen alive, and the
    // destructor that removes the observer would not run.
    std::weak_ptr<VXWiFiTransferViewController> weak = self;
    _diskObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        kNoticicationDiskNotEnough, nullptr, [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->handleDiskNotEnoughAlert();
        });
}

VXWiFiTransferViewController::~VXWiFiTransferViewController() {
    stopServer();
    if (_refreshTimer) _refreshTimer->invalidate();
    if (_diskObserver) platform::NotificationCenter::defaultCenter()->removeObserver(_diskObserver);
}

std::string VXWiFiTransferViewController::startFailureText(const platform::HTTPServer& server, int port) {
    // A number of 0 carries no cause, so the last branch swaps in EIO; strerror(0) would describe
    // a success.
    const int number = server.startErrorNumber();
    std::string reason;
    if (number == EADDRINUSE)
        reason = platform::stringWithFormat(VXLocalizedString("WifiPortInUse"), port);
    else if (number == EACCES)
        reason = platform::stringWithFormat(VXLocalizedString("WifiPortNotAllowed"), port);
    else
        reason = platform::stringWithFormat(VXLocalizedString("WifiNoServer"), port,
                                            std::string(std::strerror(number != 0 ? number : EIO)));
    return platform::stringWithFormat(VXLocalizedString("WifiTransferNotStarted"), reason);
}

// The delegate is cleared before stop(), so stopping has no screen to call back. With _httpServer
// gone, refreshProgress returns at once, and a second call only clears the list again.
void VXWiFiTransferViewController::stopServer() {
    if (_httpServer) {
        _httpServer->setFileResourceDelegate({});
        _httpServer->stop();
        _httpServer.reset();
    }
    _fileList.clear();
}

// Clearing first means that a folder that cannot be listed gives an empty list, not the previous
// one.
void VXWiFiTransferViewController::loadFileList() {
    _fileList.clear();
    if (auto entries = platform::FileManager::defaultManager()->subpathsAtPath(documentsPath()))
        _fileList = std::move(*entries);
}

// Tests the text of the name first and the resolved path second, because a name without ".." can
// still lead through a symbolic link. A file system error counts as a refusal.
bool VXWiFiTransferViewController::isAcceptableFileName(const std::string& documents, const std::string& name) {
    namespace fs = std::filesystem;
    // C file functions end a path at the first NUL, so such a name could be checked as one path
    // and opened as another.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const fs::path relative(name);
    if (relative.is_absolute()) return false;
    // Whole components are compared: "a/../b" is refused although it would stay inside, while
    // "..a" passes.
    for (const fs::path& part : relative)
        if (part == "..") return false;
    std::error_code ec;
    // weakly_canonical resolves the part that exists and accepts a missing tail, so a new file
    // name can be checked. The root is resolved too, or a link above Documents would make the two
    // prefixes differ.
    const fs::path root = fs::weakly_canonical(fs::path(documents), ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(root / relative, ec);
    if (ec) return false;
    // Resolved, the name must lie below Documents (a link leading elsewhere resolves outside it).
    const std::string rootText = root.string(), targetText = target.string();
    // The separator belongs to the compared prefix. With root "/a/Documents" (12 characters),
    // "/a/Documents/x" has 14, more than 13, and matches; "/a/Documents2/x" fails at the slash,
    // and Documents itself is too short.
    return targetText.size() > rootText.size() + 1 && targetText.compare(0, rootText.size() + 1, rootText + "/") == 0;
}

std::size_t VXWiFiTransferViewController::numberOfFiles() { return _fileList.size(); }

// An index past the end, possible when the list shrank after numberOfFiles was asked, gives an
// empty string.
std::string VXWiFiTransferViewController::fileNameAtIndex(std::size_t index) {
    return index < _fileList.size() ? _fileList[index] : std::string();
}

std::string VXWiFiTransferViewController::filePathForFileName(const std::string& name) {
    return platform::stringWithFormat("%@/%@", documentsPath(), name);
}

// Every refusal or failed move returns before the reload, so observers hear only of files that
// reached Documents.
void VXWiFiTransferViewController::newFileDidUpload(const std::string& name, const std::string& temporaryPath) {
    if (name.empty() || temporaryPath.empty()) return;
    auto files = platform::FileManager::defaultManager();
    // An upload that is not moved stays at its temporary path, so the user's data is never lost.
    if (!isAcceptableFileName(documentsPath(), name)) {
        VXLogWarning(0, __FILE__, __LINE__, "refused the uploaded name %@; it stays at %@", name, temporaryPath);
        return;
    }
    const std::string destination = filePathForFileName(name);
    platform::FileError error;
    if (!files->moveItemAtPath(temporaryPath, destination, &error)) {
        VXLogWarning(0, __FILE__, __LINE__, "can not move %@ to %@ because: %@", temporaryPath, destination,
                     error.message);
        return;
    }
    // The reload precedes the notification, so an observer reading fileList() finds the new entry.
    loadFileList();
    platform::NotificationCenter::defaultCenter()->postNotificationName(kFileChangedThroughWifiNotification);
}

void VXWiFiTransferViewController::fileShouldDelete(const std::string& name) {
    if (name.empty()) return;
    // Built before the check only because the refusal's log line prints it; nothing is removed
    // until the name has passed.
    const std::string path = filePathForFileName(name);
    if (!isAcceptableFileName(documentsPath(), name)) {
        VXLogWarning(0, __FILE__, __LINE__, "%@ can not be removed because:%@", path,
                     std::string("it is not inside the shared folder"));
        return;
    }
    platform::FileError error;
    if (!platform::FileManager::defaultManager()->removeItemAtPath(path, &error)) {
        VXLogWarning(0, __FILE__, __LINE__, "%@ can not be removed because:%@", path, error.message);
        return;
    }
    loadFileList();
    platform::NotificationCenter::defaultCenter()->postNotificationName(kFileChangedThroughWifiNotification);
}

void VXWiFiTransferViewController::handleDiskNotEnoughAlert() {
    auto state = classState();
    // The flag is class-wide: when several screens observe the same notification, the first one
    // opens the panel and the others stop here.
    if (state->diskAlertShown) return;
    // Another screen's panel showing already answers for this one.
    auto panel = VXDiskNotEnoughAlertView::create();
    // Leaves the flag false, so a later notification can try again.
    if (!panel) return;
    state->diskAlertShown = true;
    panel->setDelegate(this);
    panel->show();
}

// Whichever button was pressed, the panel is over, so the index is ignored and the next report may
// show a panel again.
void VXWiFiTransferViewController::clickButtonAtIndex(int) { classState()->diskAlertShown = false; }

bool VXWiFiTransferViewController::isDiskAlertShown() { return classState()->diskAlertShown; }

// ---- view ----

void VXWiFiTransferViewController::loadView() { initView(); }

// Stacks the lines with _offsetY as a cursor that addRow later continues. On a phone (font 14) the
// lines start at 20, 44 and 68 and the first progress row at 98; on an iPad (font 20) at 20, 50,
// 80 and 110.
void VXWiFiTransferViewController::initView() {
    _fontSize = VXIsPad() ? 20 : 14;
    const double width = platform::Screen::mainScreen()->bounds().width();
    _contentView = platform::ScrollView::create(Rect(0, 0, width, platform::Screen::mainScreen()->bounds().height()));
    _contentView->setBackgroundColor(platform::Color::whiteColor());
    setView(_contentView);
    _offsetY = 20;
    // Reads _offsetY at the moment of the call, so the cursor must be advanced between two calls
    // or the labels overlap.
    auto label = [&](const std::string& text, const platform::Color& color) {
        auto l = platform::Label::create(Rect(0, _offsetY, width, _fontSize));
        l->setBackgroundColor(platform::Color::clearColor());
        l->setTextAlignment(platform::TextAlignment::Center);
        l->setFont(platform::Font::systemFontOfSize(_fontSize));
        l->setTextColor(color);
        l->setText(text);
        _contentView->addSubview(l);
        return l;
    };
    _tipLabel = label(VXLocalizedString("WifiTips"), platform::Color::blackColor());
    _offsetY += _tipLabel->frame().height() + 10;
    _alertLabel = label(VXLocalizedString("WifiTipAlert"), platform::Color::blackColor());
    _offsetY += _alertLabel->frame().height() + 10;
    if (_startFailure.empty()) {
        const std::string host = _httpServer ? _httpServer->hostName() : std::string();
        // Asked from the server, not from the settings, because a configured port of 0 leaves the
        // choice to the system.
        const int port = _httpServer ? static_cast<int>(_httpServer->listeningPort()) : 0;
        _addrLabel = label(platform::stringWithFormat("http://%@:%d", host, port), platform::Color::blueColor());
    } else {
        // No address that leads nowhere: the line says that the transfer did not start, and why.
        _addrLabel = label(_startFailure, platform::Color::redColor());
    }
    _offsetY += 30;
    resetCoorWithOrientation(static_cast<int>(interfaceOrientation()));
}

// Uses fixed sizes per device and orientation instead of measuring the screen. The content height
// stays _offsetY, so rows already added remain within the scrollable area.
void VXWiFiTransferViewController::resetCoorWithOrientation(int orientation) {
    if (!_contentView) return;
    const bool landscape = orientation == 3 || orientation == 4;
    Rect frame = VXIsPad() ? (landscape ? Rect(0, 0, 1024, 708) : Rect(0, 0, 768, 964))
                           : (landscape ? Rect(0, 0, 480, 250) : Rect(0, 0, 320, 410));
    _contentView->setFrame(frame);
    _contentView->setContentSize({frame.width(), _offsetY});
    for (const auto& l : {_tipLabel, _alertLabel, _addrLabel}) {
        if (!l) continue;
        // Only x changes: from phone portrait to landscape the centre goes from 160 to 240, while
        // y keeps the line position set by initView.
        l->setCenter({frame.width() / 2, l->center().y});
    }
}

// Besides accepting every orientation, the question itself already lays the screen out for the
// orientation asked about.
bool VXWiFiTransferViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    resetCoorWithOrientation(static_cast<int>(o));
    return true;
}

void VXWiFiTransferViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to,
                                                                    double duration) {
    VXViewController::willRotateToInterfaceOrientation(to, duration);
    resetCoorWithOrientation(static_cast<int>(to));
}

void VXWiFiTransferViewController::viewDidAppear(bool animated) {
    VXViewController::viewDidAppear(animated);
    // Stops a timer left from an earlier appearance, so two appearances in a row do not leave two
    // timers ticking.
    if (_refreshTimer) _refreshTimer->invalidate();
    std::weak_ptr<VXWiFiTransferViewController> weak =
        std::static_pointer_cast<VXWiFiTransferViewController>(shared_from_this());
    _refreshTimer = platform::Timer::scheduledTimer(kRefreshInterval, true, [weak](platform::Timer&) {
        if (auto screen = weak.lock()) screen->refreshProgress();
    });
}

void VXWiFiTransferViewController::viewDidDisappear(bool animated) {
    VXViewController::viewDidDisappear(animated);
    if (_refreshTimer) _refreshTimer->invalidate();
    // Dropping the pointer is what makes isRefreshing() false; the rows stay and are updated again
    // after the next appearance.
    _refreshTimer.reset();
}

// ---- progress rows ----

std::vector<std::shared_ptr<platform::ProgressView>> VXWiFiTransferViewController::progressBars() const {
    std::vector<std::shared_ptr<platform::ProgressView>> bars;
    for (const auto& row : _uploadProgressViewDic) bars.push_back(row.bar);
    return bars;
}

// Puts the name on the left and the bar beside it: on a phone the bar spans 170 to 310, on an iPad
// 310 to 660. Needs _contentView, which refreshProgress checks first.
void VXWiFiTransferViewController::addRow(const std::string& name,
                                          const std::shared_ptr<platform::HTTPConnection>& connection) {
    auto state = classState();
    const bool pad = VXIsPad();
    const double labelWidth = pad ? 300 : 160;
    auto nameLabel = platform::Label::create(Rect(0, _offsetY, labelWidth, 30));
    nameLabel->setBackgroundColor(platform::Color::clearColor());
    nameLabel->setTextAlignment(platform::TextAlignment::Center);
    nameLabel->setTextColor(platform::Color::blackColor());
    nameLabel->setFont(platform::Font::systemFontOfSize(_fontSize));
    nameLabel->setText(name);
    _contentView->addSubview(nameLabel);

    const double barWidth = pad ? 350 : 140;
    auto bar = platform::ProgressView::withStyle(platform::ProgressViewStyle::Bar);
    bar->setFrame(Rect(labelWidth + 10, nameLabel->frame().y() + 7.5, barWidth, 20));
    bar->setTag(state->tagCounter);
    auto percent = platform::Label::create(Rect((barWidth - 5 * _fontSize) / 2, 10, 5 * _fontSize, 20));
    percent->setBackgroundColor(platform::Color::clearColor());
    percent->setTextAlignment(platform::TextAlignment::Center);
    percent->setTextColor(platform::Color::blackColor());
    percent->setFont(platform::Font::systemFontOfSize(_fontSize));
    // refreshProgress finds the label by this rule: bar 1000 holds label 2000. It searches from
    // the bar, so a different bar tagged 2000 does not interfere.
    percent->setTag(state->tagCounter * 2);
    bar->addSubview(percent);
    _contentView->addSubview(bar);

    _uploadProgressViewDic.push_back(Row{connection, name, bar});
    // Advanced only after both tags are set, since the label's tag must be twice the bar's.
    ++state->tagCounter;
    _offsetY += 40;
    _contentView->setContentSize({_contentView->frame().width(), _offsetY});
}

// One pass adds rows for new connections, a second updates all rows, so a new row shows its
// progress in the same tick.
void VXWiFiTransferViewController::refreshProgress() {
    if (!_httpServer || !_contentView) return;
    for (const auto& connection : _httpServer->connections()) {
        const bool known = std::any_of(_uploadProgressViewDic.begin(), _uploadProgressViewDic.end(),
                                       [&](const Row& r) { return r.connection == connection; });
        if (known) continue;
        const std::string name = connection->parameters()["newfile"].stringValue();
        // Nothing is recorded for a connection without a name, so the next tick looks at it again.
        if (name.empty()) continue;
        // An upload larger than the free space of Documents is reported once.
        if (std::find(_announcedShort.begin(), _announcedShort.end(), connection->identifier()) ==
            _announcedShort.end()) {
            auto probe = settings().freeSpace ? settings().freeSpace : fileSystemFreeSpace;
            auto free = probe(documentsPath());
            if (free && connection->bodyLength() > *free) {
                // Noted before the post, so a tick triggered by an observer does not report it
                // twice. The report does not end the upload; its row is still added below.
                _announcedShort.push_back(connection->identifier());
                platform::NotificationCenter::defaultCenter()->postNotificationName(kNoticicationDiskNotEnough);
                if (!_httpServer) return;  // an observer closed the transfer
            }
        }
        auto same = std::find_if(_uploadProgressViewDic.begin(), _uploadProgressViewDic.end(),
                                 [&](const Row& r) { return r.name == name; });
        // The row stays with the first connection of that name.
        if (same != _uploadProgressViewDic.end()) continue;
        addRow(name, connection);
    }
    // Each row shares ownership of its connection, so the counters stay readable after the server
    // lets go of it.
    for (const auto& row : _uploadProgressViewDic) {
        // With 1000 bytes announced and 499 read, (499 + 1) / 1000 gives 50 %; with all 1000 read,
        // 1.001 is cut to 1.
        const double length = static_cast<double>(row.connection->bodyLength());
        // An unknown length shows 0 %, and no bar passes 100 %.
        const double progress =
            length > 0 ? std::min(1.0, (static_cast<double>(row.connection->bodyBytesRead()) + 1) / length) : 0.0;
        if (auto percent = std::dynamic_pointer_cast<platform::Label>(row.bar->viewWithTag(row.bar->tag() * 2)))
            percent->setText(platform::stringWithFormat("%.0f%@", progress * 100, "%"));
        row.bar->setProgress(progress);
    }
}

}  // namespace vexo

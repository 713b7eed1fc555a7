#pragma once
// The shared search and connection model of the television remote: it starts the protocol core, turns
// answers into device records and play-info notices, runs timed searches that publish the found devices
// sorted by name, keeps one device connected with a heartbeat thread, follows the WiFi and pauses and
// resumes with the application. Times are platform::Clock seconds (virtual in tests).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Value.h"
#include "vexo/multiscreen/NScreenDevice.h"
#include "vexo/multiscreen/NScreenModel.h"

namespace platform {
class Reachability;
class Timer;
}  // namespace platform

namespace vexo {

inline constexpr const char* kNScreenFindDeviceNotification = "find_deveice";
inline constexpr const char* kNScreenReceivePlayInfoNotification = "receive_playinfo_notify";
inline constexpr const char* kNScreenHaveSearchSmartPlayerKey = "haveSearchSmartPlayer";
inline constexpr const char* kNScreenOldMusicInfoKey = "61454";
inline constexpr const char* kNScreenPlayInfoKey = "61455";

enum NScreenConnectState {
    NSCREEN_STATE_CONNECTED = 0,
    NSCREEN_STATE_LOST = 1,
    NSCREEN_STATE_CONNECTING = 2,
    NSCREEN_STATE_IDLE = 3,
};

// The screen that searches or connects. Calls arrive on the main thread.
class NScreenConnectDelegate {
public:
    virtual ~NScreenConnectDelegate() = default;
    virtual void didFinishSearchDevice() {}
    virtual void didConnect() {}
    virtual void didLoseConnect() {}
    virtual void didReConnect() {}
    virtual void didConnectFail() {}
    virtual void wifiConnectDidChange(bool /*reachable*/) {}
};

// The remote control screen. Calls arrive on the main thread.
class NScreenStatusDelegate {
public:
    virtual ~NScreenStatusDelegate() = default;
    // A one-entry dictionary: "61454" (old music answer) or "61455" (play info) → the answer's text.
    virtual void didReceivePlayInfo(const platform::Value& /*info*/) {}
    virtual void didLoseConnect() {}
    virtual void didReConnect() {}
    virtual void wifiConnectDidChange(bool /*reachable*/) {}
};

class NScreenConnectModel : public std::enable_shared_from_this<NScreenConnectModel> {
public:
    static std::shared_ptr<NScreenConnectModel> shareNScreenConnectModel();
    NScreenConnectModel();
    ~NScreenConnectModel();

    bool searchPeerWithtimeOut(double seconds);
    bool stopSearchPeer();
    // The published devices; nullopt while WiFi is not reachable.
    std::optional<std::vector<NScreenDevicePtr>> peerArray() const;
    void setPeerArray(std::optional<std::vector<NScreenDevicePtr>> peers);

    bool connectDevice(const NScreenDevicePtr& device);
    bool reConnectDevice();
    bool stopConnectDevice();
    void pauseConnectDevice();
    void resumeConnectDevice();
    bool reachabilityWifi();
    bool resetNscreenCore();

    NScreenDevicePtr ConnectDevice() const;
    const std::shared_ptr<NScreenModel>& nscreenModel() const { return _nscreenModel; }
    void setConnectDelegate(std::weak_ptr<NScreenConnectDelegate> delegate);
    void setStatusDelegate(std::weak_ptr<NScreenStatusDelegate> delegate);
    std::shared_ptr<NScreenConnectDelegate> connectDelegate() const;
    std::shared_ptr<NScreenStatusDelegate> statusDelegate() const;
    bool isConnectWifi() const { return _isConnectWifi; }
    void setIsConnectWifi(bool reachable);

    // The connection state shared with the heartbeat thread.
    static int connectState();
    // Every device that answered a search and was not yet dropped (a copy of the list).
    static std::vector<NScreenDevicePtr> foundDevices();
    // How many passes the connection threads have run (lets a test wait for one after moving the clock).
    static std::uint64_t connectionPasses();
    // How many heartbeats the connection threads have sent.
    static std::uint64_t heartbeatsSent();
    // Whole clock seconds of the last heartbeat answer of the kept device.
    static long long lastAnswerTime();

private:
    class ConnectionThread;
    void setUp();
    void endSearch();
    void startConnectionThread();
    void stopConnectionThread();
    void setConnectDevice(NScreenDevicePtr device);
    void applicationDidBecomeActive();
    void applicationWillResignActive();

    mutable std::mutex _mutex;  // delegates, kept device, published list
    std::weak_ptr<NScreenConnectDelegate> _connectDelegate;
    std::weak_ptr<NScreenStatusDelegate> _statusDelegate;
    std::optional<std::vector<NScreenDevicePtr>> _peerArray;
    NScreenDevicePtr _connectDevice;
    std::shared_ptr<platform::Timer> _searchTimer;
    std::shared_ptr<NScreenModel> _nscreenModel;
    std::shared_ptr<platform::Reachability> _reachability;
    std::unique_ptr<ConnectionThread> _deviceConnectThread;
    std::uint64_t _resumeToken = 0;
    std::atomic<bool> _isConnectWifi{true};
};

// The receive handler registered with the core.
int nscreen_message_callback(std::uint32_t type, const unsigned char* message, int length,
                             const char* sender);
// The localized order of the two devices' names.
int nscreen_compare_device_name(const NScreenDevice& a, const NScreenDevice& b);

}  // namespace vexo

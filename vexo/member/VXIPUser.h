#pragma once
// The one record of the member signed in to the account service, and the object that keeps it up to
// date: once the engine is up it signs in with the stored credentials and polls the engine's member
// record every 5 s; a network loss marks the member logged out and the network's return signs in again
// in the background. Used on the main thread; whether a member is signed in may be read anywhere.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AlertView.h"

struct USERINFO;

namespace platform {
class Timer;
}

namespace vexo {

// The log-in state notification; its object is a dictionary {LoginState: value}.
inline constexpr const char* NotificationName_LoginState = "NotificationName_LoginState";
inline constexpr const char* LoginState = "LoginState";
inline constexpr const char* LoginSucceed = "LoginSucceed";
inline constexpr const char* Logout = "Logout";
inline constexpr const char* ForceLogout = "ForceLogout";
inline constexpr const char* LoginFailed = "LoginFailed";
// Posts the log-in state notification with that value.
void postLoginState(const std::string& value);

class VXIPUser : public platform::AlertViewDelegate, public std::enable_shared_from_this<VXIPUser> {
public:
    using Text = std::optional<std::string>;
    static constexpr double kPollInterval = 5.0;
    static constexpr double kReloginInterval = 7.0;
    static constexpr double kAlertDismissInterval = 2.0;

    // Made on first use; the making registers the engine-start and network handlers and starts the
    // network monitor. An object made after the engine started hears no start: it neither signs in nor polls.
    static std::shared_ptr<VXIPUser> sharedVXIPUser();
    // The process-wide member record the engine fills (zero at start).
    static USERINFO& memberRecord();

    bool bLoginSuccess() const { return _chStatus.load() == 0; }
    std::uint8_t chStatus() const { return _chStatus.load(); }
    void setChStatus(std::uint8_t v) { _chStatus.store(v); }

    Text szSessionID, szCloudSessionID, szUserName, szPetName, szUserEmail;
    std::uint32_t iVexoLevel = 0, iVexoScores = 0, iVexoNextLevel = 0, iKey = 0;
    std::uint8_t chIsCheckedEmail = 0;
    bool bIsActiveLogout = false;
    bool bIsForcedLogout = false;
    std::shared_ptr<platform::AlertView> offLineAlert;
    std::shared_ptr<platform::Timer> alertViewDismissTimer;

    // Copies the record's identity, figures and session values (not its status).
    void copyFromRecord(const USERINFO& record);

    void initP2PComplete();
    void networkConnected();
    void networkUnConnected();
    void VIPLogin();
    void timerCheckUserStatus();
    void auTologin();
    void auToVIPLogin();
    void useLoginSuccess();
    void alertViewClickedButtonAtIndex(platform::AlertView&, long) override {}

    // The poll and re-login timers (tests read them).
    const std::shared_ptr<platform::Timer>& pollTimer() const { return _pollTimer; }
    const std::shared_ptr<platform::Timer>& reloginTimer() const { return _reloginTimer; }

    ~VXIPUser() override;

private:
    void start();

    std::atomic<std::uint8_t> _chStatus{255};
    std::shared_ptr<platform::Timer> _pollTimer;
    std::shared_ptr<platform::Timer> _reloginTimer;
};

}  // namespace vexo

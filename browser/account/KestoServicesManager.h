#pragma once
// The account client as far as the bookmarks and the panel need it until the account service is built:
// nobody is ever signed in; log-in, upload and download requests are recorded and marked running, and
// finishAction reports an outcome to the subscribers as the service's answer would.
#include <memory>
#include <string>
#include <vector>

namespace browser {

struct ResultData {
    int result = 0;
    std::string message;
};

// Listeners of the account client; results arrive on the main thread.
class KestoServicesManagerDelegate {
public:
    virtual ~KestoServicesManagerDelegate() = default;
    virtual void actionFinishedForAction(int /*action*/, const ResultData& /*result*/) {}
};

struct KestoAccount {
    std::string userName;
};

class KestoServicesManager {
public:
    // Action kinds (bits).
    static constexpr unsigned kActionLogin = 1;
    static constexpr unsigned kActionDownloadBookmark = 4;

    static std::shared_ptr<KestoServicesManager> getInstance();

    void subscribe(const std::shared_ptr<KestoServicesManagerDelegate>& listener);
    void deSubscribe(const KestoServicesManagerDelegate* listener);
    void setCachePath(const std::string& path) { _cachePath = path; }
    const std::string& cachePath() const { return _cachePath; }

    bool isLogin() const { return _currentAccount != nullptr; }
    std::shared_ptr<KestoAccount> currentAccount() const { return _currentAccount; }
    bool dataUploadPending() const { return false; }
    void logout() { _currentAccount.reset(); }

    // Requests for a cloud upload (after each cloud change) and a cloud download.
    void updateNetBookMark() { ++_uploadRequests; }
    // Starts nothing without a signed-in account (the request is still counted).
    void downloadNetBookMark() {
        ++_downloadRequests;
        if (isLogin()) _running |= kActionDownloadBookmark;
    }
    void loginWithUserName(const std::string& userName, const std::string& passwordDigest,
                           const std::string& verificationCode);
    // Whether an action of the kind is running.
    bool checkActionType(unsigned kind) const { return (_running & kind) != 0; }
    // Reports the outcome of the running action of the kind to every subscriber (in order), then ends it.
    void finishAction(unsigned kind, const ResultData& result);
    const std::string& lastLoginUserName() const { return _lastLoginUserName; }
    int loginRequestCount() const { return _loginRequests; }
    int uploadRequestCount() const { return _uploadRequests; }
    int downloadRequestCount() const { return _downloadRequests; }
    std::size_t subscriberCount() const;

private:
    std::string _cachePath;
    std::shared_ptr<KestoAccount> _currentAccount;
    std::vector<std::weak_ptr<KestoServicesManagerDelegate>> _subscribers;
    std::string _lastLoginUserName;
    unsigned _running = 0;
    int _loginRequests = 0;
    int _uploadRequests = 0;
    int _downloadRequests = 0;
};

}  // namespace browser

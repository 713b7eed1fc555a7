#pragma once
// The account service client: the signed-in account, the actions in flight as a bit set, one 30-second
// time-out restarted by every start, per-kind finished handlers, delivery of every result to the
// subscribers, and the cloud bookmark sync (upload timer, pending flag, service stop state).
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/account/ActionsManager.h"
#include "browser/account/ImageDownloadHelper.h"
#include "browser/account/ReadLaterActions.h"
#include "browser/account/ReadLaterDataManager.h"
#include "browser/account/ResultData.h"
#include "browser/account/WebServicesAction.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"

namespace platform {
class OperationQueue;
class Timer;
}  // namespace platform

namespace browser {

inline constexpr const char* KSAccountCenterLoginStateChangedNotification =
    "KSAccountCenterLoginStateChangedNotification";
inline constexpr const char* KSAccountCenterUserPhotoChangedNotification =
    "KSAccountCenterUserPhotoChangedNotification";
inline constexpr const char* KSBookmarkSyncTimeChangedNotification = "KSBookmarkSyncTimeChangedNotification";
inline constexpr const char* kKSAccountCenterLoginState = "kKSAccountCenterLoginState";
inline constexpr const char* kKSAccountCenterUserName = "kKSAccountCenterUserName";
inline constexpr const char* kKSAccountCenterUserPhoto = "kKSAccountCenterUserPhoto";
inline constexpr const char* kKSBookmarkSyncTime = "kKSBookmarkSyncTime";
// Posted after every read-later action with its kind, success, message and (when there is one) the item as
// its file dictionary.
inline constexpr const char* KSBrowserReadLaterActionResultNotification =
    "KSBrowserReadLaterActionResultNotification";
inline constexpr const char* KEY_USERINFO_ACTIONTYPE = "KEY_USERINFO_ACTIONTYPE";
inline constexpr const char* KEY_USERINFO_RESULT = "KEY_USERINFO_RESULT";
inline constexpr const char* KEY_USERINFO_ERRMSG = "KEY_USERINFO_ERRMSG";
inline constexpr const char* KEY_USERINFO_ITEM = "KEY_USERINFO_ITEM";
// User defaults: edits wait for upload.
inline constexpr const char* KEY_UPLOAD_FAILED = "KEY_UPLOAD_FAILED";
inline constexpr const char* kNetBookmarkFileName = "netBookmark.sqlite";
inline constexpr const char* kCaptchaFileName = "imageVerificationCode.dat";

// Listeners of the account client; results arrive on the main thread with the manager's whole bit set, in
// which the finished kind's bit is still set.
class KestoServicesManagerDelegate {
public:
    virtual ~KestoServicesManagerDelegate() = default;
    virtual void actionFinishedForAction(int action, const ResultData& result) = 0;
};

// The signed-in account (or the one whose log-in is in progress).
struct KestoAccount {
    std::string userName;
    std::string passwordMD5;
    std::string email;
    std::string avatarUrl;
    std::string qid;
    std::string TQValue;
    std::string loginCookies;
    std::optional<std::string> lastServerMD5;
    std::optional<platform::Date> lastTimeUpdated;
    std::vector<NetBookmarkHistoryItem> arrayOfFavHis;
    // For logs: the password digest, the cookies and the T and Q values are left out.
    std::string description() const;
};

class KestoServicesManager : public ActionCompleted,
                             public ImageDownloadHelperDelegate,
                             public KSReadLaterActionCompletedDelegate,
                             public std::enable_shared_from_this<KestoServicesManager> {
public:
    // Action kinds (bits).
    static constexpr int kActionLogin = 1;
    static constexpr int kActionRegister = 2;
    static constexpr int kActionDownloadBookmark = 4;
    static constexpr int kActionUploadBookmark = 8;
    static constexpr int kActionLogout = 16;
    static constexpr int kActionUploadAvatar = 64;
    static constexpr int kActionGetCaptcha = 128;
    static constexpr int kActionGetFavHistory = 256;
    static constexpr int kActionRecoverVersion = 65536;
    static constexpr int kActionReadLaterStamp = 512;
    static constexpr int kActionReadLaterAuthorize = 1024;
    static constexpr int kActionReadLaterAdd = 2048;
    static constexpr int kActionReadLaterDelete = 4096;
    static constexpr int kActionReadLaterSingleItem = 8192;
    static constexpr int kActionReadLaterSetStatus = 16384;
    static constexpr int kActionReadLaterList = 32768;
    static constexpr double kTimeOut = 30.0;
    static constexpr double kUploadDelay = 30.0;

    static std::shared_ptr<KestoServicesManager> getInstance();
    KestoServicesManager();
    ~KestoServicesManager() override;

    void subscribe(const std::shared_ptr<KestoServicesManagerDelegate>& listener);
    void deSubscribe(const KestoServicesManagerDelegate* listener);
    std::size_t subscriberCount() const;

    bool checkActionType(int bits) const { return (_actionType.load() & bits) != 0; }
    // Adds the bits and restarts the time-out.
    void setActionType(int bits);
    void removeActionType(int bits) { _actionType &= ~bits; }
    void clearAllActionType() { _actionType = 0; }
    int actionType() const { return _actionType; }

    void doAction(const std::shared_ptr<WebServicesAction>& action);
    // Stops the time-out, drops queued work and clears every bit; requests on the wire still complete.
    void cancel();
    void actionFinishedWithResultData(const std::shared_ptr<ResultData>& result) override;
    void reportRequestFailedWithError(int code) override;
    void notifyActionFinishedWithResult(const ResultData& result);

    // Account operations.
    bool loginWithUserName(const std::string& userName, const std::string& passWord,
                           const std::string& verificationCode);
    bool registerWithEmail(const std::string& email, const std::string& passWord,
                           const std::string& verificationCode);
    bool getCaptchaFromAction(int from);
    // `pngData`: the new avatar as PNG bytes.
    bool uploadAvatarWithImage(const platform::Data& pngData);
    bool logout();
    void updateUserAvatar();
    void downloadFinishedWithResult(int result, const std::optional<platform::Data>& image) override;
    std::optional<platform::Data> getAvatarPic() const;
    std::string getAvatarFilePath() const;
    std::optional<platform::Data> getCaptChaImage() const;
    std::shared_ptr<KestoAccount> currentAccount() const { return _currentAccount; }
    bool isLogin() const { return _isLogin; }
    void setIsLogin(bool login) { _isLogin = login; }
    const std::string& sc() const { return _sc; }
    void setSc(const std::string& sc) { _sc = sc; }

    // Cloud bookmark operations.
    bool downloadNetBookMark();
    bool uploadNetBookMark();
    // As uploadNetBookMark, reading the file now (before a log-out empties it).
    bool uploadNetBookMarkNow();
    bool updateNetBookMark();
    void timerFireUpdate();
    bool getNetFavHis();
    bool recoverFavHisVersionIndex(std::size_t index);
    bool dataUploadPending() const;
    void MarkIfUploadFailed(bool failed);
    std::optional<platform::Date> getSyncDateForCurrentAccount() const;
    bool isDBServerStop() const { return _isDBServerStop; }
    void setIsDBServerStop(bool stop) { _isDBServerStop = stop; }
    bool isUploadTimerRunning() const { return _uploadTimer != nullptr; }

    // Read-later operations: each queues its request; results arrive as
    // KSBrowserReadLaterActionResultNotification.
    bool getReadLaterTimeStamp();
    bool getReadLaterAuthorizeString();
    bool getReadLaterDataList();
    bool getReadLaterDataListWithLimit(int limit, int page, int order, int status,
                                       const std::string& keyword);
    bool getReadLaterItemDataByUrl(const std::string& url);
    bool addReadLaterItemWithUrl(const std::string& url, const std::string& title, int status = 0);
    bool deleteReadLaterItemByUrl(const std::string& url);
    bool setStatusOfOneItem(const std::string& url, int status);
    void readLaterFinishedWithAction(const std::shared_ptr<ActionReaderLater>& action,
                                     const std::string& errMsg, int errCode) override;
    const std::string& stamp() const { return _stamp; }
    const std::string& auth() const { return _auth; }
    ActionsManager& actionsManager() { return _actionsManager; }
    ReadLaterDataManager& readLaterDataManager() { return *_readLaterDataManager; }
    // "keyErrNo" and "keyErrMsg" of the last read-later result.
    const platform::Value& CurrentErrorData() const { return _currentErrorData; }

    // Paths of the account files.
    void setCachePath(const std::string& path);
    std::string cachePath() const;
    std::string getNetDBPath() const;
    std::string captchaPath() const;
    std::string getReadLaterPath() const;

    // The lock the upload database's rewrite takes; the upload reads the file under it.
    std::mutex& netDBLock() { return _netDBLock; }

private:
    void loginFinishedWithResultData(const ResultData& result);
    void registerFinishedWithResult(const ResultData& result);
    void getCaptchaFinishedWithResult(const ResultData& result);
    void uploadAvatarFinishedWithResult(const ResultData& result);
    void downloadFinishedWithResult(const ResultData& result);
    void uploadFinishedWithResult(const ResultData& result);
    void getFavHisFinishedWithResult(const ResultData& result);
    void recoverFavHisFinishedWithResult(const ResultData& result);
    void handleTimeOut();
    void stopTimeOut();
    void stopUploadTimer();
    void start(const std::shared_ptr<WebServicesAction>& action);
    void postSyncTime();

    std::map<std::string, std::shared_ptr<WebServicesAction>> _actionsDic;
    std::vector<std::shared_ptr<KestoServicesManagerDelegate>> _arrayOfDelegates;
    std::shared_ptr<platform::OperationQueue> _actionQueue;
    std::string _sc;
    std::shared_ptr<ImageDownloadHelper> _imageHelper;
    std::shared_ptr<platform::Timer> _operationTimer;
    std::shared_ptr<KestoAccount> _currentAccount;
    std::atomic<int> _actionType{0};
    std::atomic<bool> _isLogin{false};
    std::shared_ptr<platform::Timer> _uploadTimer;
    std::atomic<bool> _isDBServerStop{false};
    mutable std::mutex _pathLock;
    std::string _cachePath;
    std::mutex _netDBLock;
    std::uint64_t _delayedUpload = 0;
    // A download waits for the upload of waiting edits.
    bool _downloadAfterUpload = false;
    bool startUpload(bool readNow);
    bool startReadLater(const std::shared_ptr<ActionReaderLater>& action);

    std::string _stamp, _auth;
    ActionsManager _actionsManager;
    std::unique_ptr<ReadLaterDataManager> _readLaterDataManager;
    platform::Value _currentErrorData;
};

}  // namespace browser

/*
 * Runs the account's service requests and keeps the account state they produce. An account or
 * bookmark request sets its bit in _actionType, is held in _actionsDic and runs on _actionQueue;
 * its answer enters through actionFinishedWithResultData(), whose handlers update _currentAccount,
 * tell the subscribers and clear the bit. Read-later requests go through _actionsManager and
 * answer by notification, but share the same bits and the single time-out timer. Bookmark edits
 * are collected behind _uploadTimer before they are sent. The file paths derive from the cache
 * path, so setCachePath() has to come first.
 */
#include "browser/account/KestoServicesManager.h"

#include <algorithm>
#include <filesystem>

#include "browser/account/AccountActions.h"
#include "browser/account/BookmarkSyncActions.h"
#include "platform/base/Digest.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"

namespace browser {

namespace {
const platform::log::Logger& logger() {
    static const platform::log::Logger l("account");
    return l;
}

void post(const char* name, platform::Value userInfo = platform::Value()) {
    platform::NotificationCenter::defaultCenter()->postNotificationName(name, nullptr, std::move(userInfo));
}

// These names are the keys of _actionsDic, so each must equal the className() of its action, under
// which start() stores it. A kind without a table entry, such as kActionLogout, gives null.
const char* classNameForKind(int kind) {
    switch (kind) {
        case KestoServicesManager::kActionLogin:
            return "ActionLogin";
        case KestoServicesManager::kActionRegister:
            return "ActionRegister";
        case KestoServicesManager::kActionDownloadBookmark:
            return "ActionDownloadDB";
        case KestoServicesManager::kActionUploadBookmark:
            return "ActionUploadDB";
        case KestoServicesManager::kActionUploadAvatar:
            return "ActionUploadAvatar";
        case KestoServicesManager::kActionGetCaptcha:
            return "ActionGetCaptcha";
        case KestoServicesManager::kActionGetFavHistory:
            return "ActionGetFavHistory";
        case KestoServicesManager::kActionRecoverVersion:
            return "ActionRecoverVersion";
        default:
            return nullptr;
    }
}
}  // namespace

// For display or logging: passwordMD5, TQValue and the login cookies are not part of the text.
std::string KestoAccount::description() const {
    return "username:" + userName + ", email:" + email + ", avatarUrl:" + avatarUrl + ", qid:" + qid;
}

std::shared_ptr<KestoServicesManager> KestoServicesManager::getInstance() {
    return platform::Singletons::get<KestoServicesManager>();
}

// The error data starts as "no error" and readLaterFinishedWithAction() overwrites both keys with
// each read-later answer.
KestoServicesManager::KestoServicesManager()
    : _actionQueue(platform::OperationQueue::create("account actions", 1)),
      _readLaterDataManager(std::make_unique<ReadLaterDataManager>()),
      _currentErrorData(platform::Value::dictionary({{"keyErrNo", 0}, {"keyErrMsg", ""}})) {}

// The timers and the delayed upload hold the manager weakly, so they do not keep it alive; they
// are stopped here so that none stays scheduled after it is gone.
KestoServicesManager::~KestoServicesManager() {
    if (_operationTimer) _operationTimer->invalidate();
    if (_uploadTimer) _uploadTimer->invalidate();
    if (_delayedUpload) platform::cancelDelayedPerform(_delayedUpload);
    _actionQueue->cancelAllOperations();
}

// A null or already subscribed listener is ignored, so nobody hears a result twice. The list owns
// its listeners: one stays alive at least until deSubscribe().
void KestoServicesManager::subscribe(const std::shared_ptr<KestoServicesManagerDelegate>& listener) {
    if (!listener) return;
    if (std::find(_arrayOfDelegates.begin(), _arrayOfDelegates.end(), listener) != _arrayOfDelegates.end())
        return;
    if (_arrayOfDelegates.empty()) _arrayOfDelegates.reserve(3);
    _arrayOfDelegates.push_back(listener);
}

// Compares addresses only, so a listener can pass `this`; a pointer that is not subscribed changes
// nothing.
void KestoServicesManager::deSubscribe(const KestoServicesManagerDelegate* listener) {
    std::erase_if(_arrayOfDelegates, [&](const auto& s) { return s.get() == listener; });
}

std::size_t KestoServicesManager::subscriberCount() const { return _arrayOfDelegates.size(); }

// One timer serves all requests and each new one restarts it: with a login started at 0 s and
// another request at 5 s, the time-out falls kTimeOut after the second. The bits are added, so
// requests already marked stay marked.
void KestoServicesManager::setActionType(int bits) {
    stopTimeOut();
    std::weak_ptr<KestoServicesManager> weak = shared_from_this();
    _operationTimer = platform::Timer::scheduledTimer(kTimeOut, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->handleTimeOut();
    });
    _actionType |= bits;
}

void KestoServicesManager::stopTimeOut() {
    if (_operationTimer) _operationTimer->invalidate();
    _operationTimer.reset();
}

// The queued block does not own the action. If its last owner lets go before the block's turn, the
// block does nothing, which is how clearing _actionsDic also disarms waiting requests.
void KestoServicesManager::doAction(const std::shared_ptr<WebServicesAction>& action) {
    if (!action) return;
    std::weak_ptr<WebServicesAction> weak = action;
    _actionQueue->addOperationWithBlock([weak] {
        if (auto a = weak.lock()) a->handleAction();
    });
}

// The table has one slot per class, so a second action of a class would push out the first. The
// callers' checkActionType() tests keep that from happening while a request is marked.
void KestoServicesManager::start(const std::shared_ptr<WebServicesAction>& action) {
    // Recorded before it is queued: the queue holds the action only weakly.
    _actionsDic[action->className()] = action;
    doAction(action);
}

// Ends everything silently: the subscribers get no result, unlike in handleTimeOut().
void KestoServicesManager::cancel() {
    stopTimeOut();
    _actionQueue->cancelAllOperations();
    _downloadAfterUpload = false;
    clearAllActionType();
}

void KestoServicesManager::actionFinishedWithResultData(const std::shared_ptr<ResultData>& result) {
    if (!result) return;
    // A subscriber may release the last outside reference while it is being told; this one keeps
    // the manager alive until the table is tidied.
    auto keep = shared_from_this();
    switch (result->type) {
        case kActionLogin:
            loginFinishedWithResultData(*result);
            break;
        case kActionRegister:
            registerFinishedWithResult(*result);
            break;
        case kActionDownloadBookmark:
            downloadFinishedWithResult(*result);
            break;
        case kActionUploadBookmark:
            uploadFinishedWithResult(*result);
            break;
        case kActionUploadAvatar:
            uploadAvatarFinishedWithResult(*result);
            break;
        case kActionGetCaptcha:
            getCaptchaFinishedWithResult(*result);
            break;
        case kActionGetFavHistory:
            getFavHisFinishedWithResult(*result);
            break;
        case kActionRecoverVersion:
            recoverFavHisFinishedWithResult(*result);
            break;
        // Kinds without a handler leave here, so classNameForKind() below cannot return null.
        default:
            return;
    }
    // Only the finished action leaves the table, not one of its class that a handler just started.
    auto it = _actionsDic.find(classNameForKind(result->type));
    if (it != _actionsDic.end() && it->second->result() == result) _actionsDic.erase(it);
}

// One report ends every request in flight: the result's type is the whole _actionType mask, not a
// single kind. A code other than the three below goes out with an empty message.
void KestoServicesManager::reportRequestFailedWithError(int code) {
    std::string message;
    if (code == kResultConnectFailed)
        message = accountText("KLErrorMsg_Connect");
    else if (code == kResultTimeOut)
        message = accountText("KLErrorMsg_TimeOut");
    else if (code == kResultAuthenticationFailed)
        message = accountText("KLErrorMsg_Authenticket_Failed");
    ResultData result(code, message, _actionType);
    result.isTransportFailure = true;
    _downloadAfterUpload = false;
    // Must come before the mask is cleared, since the subscribers are given _actionType as it
    // stands at this moment.
    notifyActionFinishedWithResult(result);
    clearAllActionType();
}

// The subscribers get two things to go by: the mask of all marked requests and the result's own
// type. Handlers therefore remove their bit only after this call.
void KestoServicesManager::notifyActionFinishedWithResult(const ResultData& result) {
    stopTimeOut();
    // Everyone subscribed when delivery began hears the result, even if some unsubscribe meanwhile.
    auto listeners = _arrayOfDelegates;
    // The copied list shares ownership of the listeners, so one that unsubscribes during delivery
    // is not destroyed before its turn.
    for (const auto& listener : listeners) listener->actionFinishedForAction(_actionType, result);
}

// Gives up on all marked requests at once and reports them in a single result whose type is the
// mask.
void KestoServicesManager::handleTimeOut() {
    auto keep = shared_from_this();
    _actionQueue->cancelAllOperations();
    // The table owns the actions and the queue does not, so this also lets go of actions still
    // waiting for their turn.
    _actionsDic.clear();
    _downloadAfterUpload = false;
    ResultData result(kResultTimeOut, accountText("KLErrorMsg_TimeOut"), _actionType);
    result.isTransportFailure = true;
    notifyActionFinishedWithResult(result);
    clearAllActionType();
    stopTimeOut();
}

// Account.

bool KestoServicesManager::loginWithUserName(const std::string& userName, const std::string& passWord,
                                             const std::string& verificationCode) {
    // A login already marked counts as accepted: the call returns true and the new name and
    // password are dropped. An empty name or password returns false before anything is marked.
    if (checkActionType(kActionLogin)) return true;
    if (userName.empty() || passWord.empty()) return false;
    setActionType(kActionLogin);
    // _sc came with the last captcha picture and goes out together with the code typed for it.
    auto action = std::make_shared<ActionLogin>(userName, passWord, _sc, verificationCode, weak_from_this());
    auto account = std::make_shared<KestoAccount>();
    account->userName = userName;
    account->passwordMD5 = passWord;
    // Set before the service answers, so that loginFinishedWithResultData() has a record to fill
    // in. Until then the account has no TQValue, and bookmark transfers refuse to start without
    // one.
    _currentAccount = account;
    start(action);
    return true;
}

// Every branch ends by removing the login bit alone, so a captcha request started on the way keeps
// its own bit and time-out.
void KestoServicesManager::loginFinishedWithResultData(const ResultData& result) {
    if (result.resultNo == kResultVerificationCodeWrong) {
        logger().info("Login Failed and code:{}", result.resultNo);
        _isLogin = false;
        notifyActionFinishedWithResult(result);
        // 1 tells the captcha request that a login asked for it; registration passes 2.
        getCaptchaFromAction(1);
    } else if (result.resultNo == kResultVerificationCodeNeeded) {
        logger().info("Login Failed and need input verification Code");
        // No login result is delivered here: the subscribers next hear the captcha's result, and
        // the login has to be called again with the code.
        getCaptchaFromAction(1);
    } else if (result.resultNo != 0) {
        logger().info("Login Failed and code:{}", result.resultNo);
        _isLogin = false;
        notifyActionFinishedWithResult(result);
    } else {
        // The cast gives null for a plain ResultData; the login still counts, but the account then
        // keeps its empty fields.
        const auto* login = dynamic_cast<const LoginResultData*>(&result);
        if (login && _currentAccount) {
            _currentAccount->TQValue = login->TQString;
            _currentAccount->qid = login->qid;
            _currentAccount->avatarUrl = login->avatarUrlString;
            _currentAccount->loginCookies = login->cookies;
        }
        // Set before the subscribers are told, so that one of them can start a bookmark download
        // from its callback and pass the login check.
        _isLogin = true;
        notifyActionFinishedWithResult(result);
        auto info = platform::Value::dictionary({{kKSAccountCenterLoginState, true}});
        if (_currentAccount) info.set(kKSAccountCenterUserName, _currentAccount->userName);
        post(KSAccountCenterLoginStateChangedNotification, info);
        updateUserAvatar();
    }
    removeActionType(kActionLogin);
}

bool KestoServicesManager::registerWithEmail(const std::string& email, const std::string& passWord,
                                             const std::string& verificationCode) {
    // As for login: a registration already marked returns true and ignores the new input, an empty
    // field returns false.
    if (checkActionType(kActionRegister)) return true;
    if (email.empty() || passWord.empty()) return false;
    setActionType(kActionRegister);
    auto action = std::make_shared<ActionRegister>(email, passWord, _sc, verificationCode, weak_from_this());
    auto account = std::make_shared<KestoAccount>();
    // The e-mail serves as user name too, so the avatar file, named after the user name, is the
    // same when the user later logs in with that e-mail.
    account->userName = email;
    account->email = email;
    account->passwordMD5 = passWord;
    _currentAccount = account;
    start(action);
    return true;
}

// Success fills in qid and avatar URL but neither TQValue nor _isLogin, so bookmark sync still
// needs a login afterwards. The captcha branches work as in loginFinishedWithResultData().
void KestoServicesManager::registerFinishedWithResult(const ResultData& result) {
    if (result.resultNo == kResultVerificationCodeWrong) {
        _isLogin = false;
        notifyActionFinishedWithResult(result);
        getCaptchaFromAction(2);
    } else if (result.resultNo == kResultVerificationCodeNeeded) {
        getCaptchaFromAction(2);
    } else if (result.resultNo != 0) {
        _isLogin = false;
        notifyActionFinishedWithResult(result);
    } else {
        const auto* reg = dynamic_cast<const LoginResultData*>(&result);
        if (reg && _currentAccount) {
            _currentAccount->qid = reg->qid;
            _currentAccount->avatarUrl = reg->avatarUrlString;
        }
        notifyActionFinishedWithResult(result);
    }
    removeActionType(kActionRegister);
}

// `from` is 1 for login and 2 for registration. A call while a captcha is being fetched joins that
// request and its own `from` is dropped.
bool KestoServicesManager::getCaptchaFromAction(int from) {
    if (checkActionType(kActionGetCaptcha)) return true;
    setActionType(kActionGetCaptcha);
    start(std::make_shared<ActionGetCaptcha>(weak_from_this(), from));
    return true;
}

void KestoServicesManager::getCaptchaFinishedWithResult(const ResultData& result) {
    const auto* captcha = dynamic_cast<const CaptchaResultData*>(&result);
    if (result.resultNo == 0 && captcha && !captcha->imageData.empty()) {
        // The picture is saved and _sc updated before the subscribers are told, so they can call
        // getCaptChaImage() from their callback. A failed save is only logged and _sc still
        // changes.
        if (!platform::FileManager::writeToFile(captcha->imageData, captchaPath(), true))
            logger().warn("ERR:verification code image save failed!");
        _sc = captcha->scCode;
    }
    notifyActionFinishedWithResult(result);
    removeActionType(kActionGetCaptcha);
}

// While an avatar upload is marked, the call returns true and the new picture is neither saved nor
// sent.
bool KestoServicesManager::uploadAvatarWithImage(const platform::Data& pngData) {
    if (!_isLogin || !_currentAccount) return false;
    if (checkActionType(kActionUploadAvatar)) return true;
    if (pngData.empty()) return false;
    // The new avatar shows at once, whatever the service answers.
    platform::FileManager::writeToFile(pngData, getAvatarFilePath(), true);
    // False does not mean nothing happened: without login cookies the picture is kept in the local
    // file and just not sent.
    if (_currentAccount->loginCookies.empty()) return false;
    logger().info("Upload avatar Start.");
    setActionType(kActionUploadAvatar);
    start(std::make_shared<ActionUploadAvatar>(_currentAccount->loginCookies, pngData, weak_from_this()));
    return true;
}

void KestoServicesManager::uploadAvatarFinishedWithResult(const ResultData& result) {
    if (result.resultNo != 0) {
        logger().info("upload avatar Failed.");
    } else {
        const auto* avatar = dynamic_cast<const AvatarUploadResultData*>(&result);
        if (avatar && _currentAccount) _currentAccount->avatarUrl = avatar->imageUrl;
        // Carries no picture, unlike the notification after an avatar download; observers can read
        // the file saved at the start of the upload through getAvatarPic().
        post(KSAccountCenterUserPhotoChangedNotification);
    }
    notifyActionFinishedWithResult(result);
    removeActionType(kActionUploadAvatar);
}

// The member owns the helper while it loads, because the helper itself knows the manager only
// weakly. The answer comes back in the overload below that takes an image.
void KestoServicesManager::updateUserAvatar() {
    if (!_currentAccount) return;
    _imageHelper =
        std::make_shared<ImageDownloadHelper>(_currentAccount->avatarUrl + "?from=Rivuzad", weak_from_this());
    _imageHelper->download();
}

// The avatar's answer, not to be confused with the overload for bookmark downloads. The
// notification goes out on failure too, then without the photo key.
void KestoServicesManager::downloadFinishedWithResult(int result,
                                                      const std::optional<platform::Data>& image) {
    // The helper is the caller of this method; without this reference, the reset on the next line
    // could destroy it inside its own callback.
    auto keep = _imageHelper;
    _imageHelper.reset();
    if (result == 0 && image && _currentAccount)
        platform::FileManager::writeToFile(*image, getAvatarFilePath(), true);
    platform::Value info = platform::Value::dictionary();
    if (image) info.set(kKSAccountCenterUserPhoto, *image);
    post(KSAccountCenterUserPhotoChangedNotification, info);
}

// No account gives an empty path and thus no picture.
std::optional<platform::Data> KestoServicesManager::getAvatarPic() const {
    auto path = getAvatarFilePath();
    if (path.empty()) return std::nullopt;
    return platform::FileManager::contentsAtPath(path);
}

// The MD5 of the user name gives 32 hex digits, so each account has its own file and characters
// such as '/' in a name cannot alter the path. Empty without an account.
std::string KestoServicesManager::getAvatarFilePath() const {
    if (!_currentAccount) return {};
    return (std::filesystem::path(cachePath()) /
            platform::Digest::hex(platform::DigestAlgorithm::MD5, _currentAccount->userName))
        .string();
}

std::optional<platform::Data> KestoServicesManager::getCaptChaImage() const {
    return platform::FileManager::contentsAtPath(captchaPath());
}

// Returns true at once when nobody is logged in, with no notification. Otherwise the order
// matters: the upload needs the account, and the subscribers are told while _isLogin and
// _currentAccount are still set.
bool KestoServicesManager::logout() {
    if (!_isLogin) return true;
    auto keep = shared_from_this();
    // A running timer means edits that have not been sent. They have to go before the account is
    // reset, because startUpload() needs its TQValue.
    if (_uploadTimer) {
        stopUploadTimer();
        // The file is read now: the log-out goes on to empty it.
        uploadNetBookMarkNow();
    }
    _stamp.clear();
    _auth.clear();
    _readLaterDataManager->cleanUpDataListInMemory();
    // Marks the log-out only for the moment of delivery, so that the mask the subscribers receive
    // contains it.
    setActionType(kActionLogout);
    notifyActionFinishedWithResult(ResultData(0, "", kActionLogout));
    _isLogin = false;
    _currentAccount.reset();
    _downloadAfterUpload = false;
    // Clears the bit of the last upload too, but its action stays in _actionsDic and can still
    // finish. uploadFinishedWithResult() copes with the missing account.
    clearAllActionType();
    post(KSAccountCenterLoginStateChangedNotification,
         platform::Value::dictionary({{kKSAccountCenterLoginState, false}}));
    return true;
}

// Cloud bookmarks.

bool KestoServicesManager::downloadNetBookMark() {
    // A download already marked returns false here, whereas a repeated login returns true.
    if (checkActionType(kActionDownloadBookmark)) return false;
    if (!_isLogin || !_currentAccount || _currentAccount->TQValue.empty()) return false;
    // The download request takes a plain string, so an unknown MD5 becomes an empty one; the
    // dereference below relies on there being a value.
    if (!_currentAccount->lastServerMD5) _currentAccount->lastServerMD5 = std::string();
    if (_uploadTimer && !checkActionType(kActionUploadBookmark)) {
        // Edits wait for upload: they go first, or the downloaded copy would replace them.
        stopUploadTimer();
        // Both bits are set while the upload runs, so a second download call is refused in the
        // meantime. When the upload ends, uploadFinishedWithResult() clears them and calls this
        // method again; the timer is gone by then, so that call goes straight to the download.
        setActionType(kActionDownloadBookmark);
        _downloadAfterUpload = true;
        startUpload(false);
        return true;
    }
    setActionType(kActionDownloadBookmark);
    start(std::make_shared<ActionDownloadDB>(_currentAccount->TQValue, *_currentAccount->lastServerMD5,
                                             _currentAccount->qid, getNetDBPath(), weak_from_this()));
    return true;
}

// Results 0, 1 and 2 all count as an answer and update the sync date, but only 0 brings a new
// server MD5; 1 and 2 leave the stored one as it was.
void KestoServicesManager::downloadFinishedWithResult(const ResultData& result) {
    const auto* download = dynamic_cast<const DownloadBookmarkResultData*>(&result);
    int no = result.resultNo;
    if (no == 0 || no == 1 || no == 2) {
        _isDBServerStop = false;
        if (_currentAccount) {
            _currentAccount->lastTimeUpdated = platform::WallClock::now();
            if (no == 0 && download) _currentAccount->lastServerMD5 = download->serverMD5;
        }
        stopUploadTimer();
        if (no == 0) {
            postSyncTime();
        } else if (dataUploadPending()) {
            // Replaces a delayed upload that is still waiting, so two quick answers lead to one
            // upload.
            if (_delayedUpload) platform::cancelDelayedPerform(_delayedUpload);
            std::weak_ptr<KestoServicesManager> weak = shared_from_this();
            _delayedUpload = platform::performOnMainThreadAfter(0.1, [weak] {
                if (auto me = weak.lock()) {
                    // The handle is spent once the block runs; a zero keeps later code from
                    // cancelling it.
                    me->_delayedUpload = 0;
                    me->uploadNetBookMark();
                }
            });
        }
    } else if (no == kResultServiceStopped) {
        // While this is set, updateNetBookMark(), the backup list and the restore hold back.
        // Direct downloads and uploads are still allowed, and an answered one clears the flag
        // again.
        _isDBServerStop = true;
    }
    notifyActionFinishedWithResult(result);
    removeActionType(kActionDownloadBookmark);
}

bool KestoServicesManager::uploadNetBookMark() {
    if (checkActionType(kActionUploadBookmark)) return false;
    startUpload(false);
    return true;
}

bool KestoServicesManager::uploadNetBookMarkNow() {
    if (checkActionType(kActionUploadBookmark)) return false;
    startUpload(true);
    return true;
}

// Shared by plain uploads, the log-out and the upload that precedes a download. The MD5 is passed
// as an optional, so the action can tell "none known" from a value.
bool KestoServicesManager::startUpload(bool readNow) {
    if (!_isLogin || !_currentAccount || _currentAccount->TQValue.empty()) return false;
    setActionType(kActionUploadBookmark);
    auto action = std::make_shared<ActionUploadDB>(_currentAccount->TQValue, _currentAccount->lastServerMD5,
                                                   _currentAccount->qid, getNetDBPath(), weak_from_this());
    // Has to happen before the action is queued: at log-out the file may already be emptied when
    // the request gets its turn.
    if (readNow) action->readFileNow();
    start(action);
    return true;
}

void KestoServicesManager::uploadFinishedWithResult(const ResultData& result) {
    int no = result.resultNo;
    if (no == 0 || no == kResultAuthenticationFailed) {
        _isDBServerStop = false;
        // Other failures skip this and leave the mark set, so the edits are sent again after a
        // later download that answers 1 or 2.
        MarkIfUploadFailed(false);
        const auto* upload = dynamic_cast<const UploadBookmarkResultData*>(&result);
        if (_currentAccount) {
            if (no == 0 && upload)
                _currentAccount->lastServerMD5 = upload->serverMD5;
            else
                _currentAccount->lastServerMD5.reset();
        }
        postSyncTime();
    } else if (no == kResultServiceStopped) {
        _isDBServerStop = true;
    }
    if (_downloadAfterUpload) {
        // This upload was sent for a download that waits on it; the download's subscribers hear only the
        // download's result.
        _downloadAfterUpload = false;
        // Both bits have to go first, because downloadNetBookMark() refuses while its own bit is
        // set.
        removeActionType(kActionUploadBookmark | kActionDownloadBookmark);
        if (!downloadNetBookMark()) {
            // The download could not start, for instance after a log-out, so its waiting
            // subscribers get the upload's number and message under the download's type.
            ResultData failed(result.resultNo, result.errorMsg, kActionDownloadBookmark);
            // The bit was removed above and is set again so that the delivered mask names the
            // download; the timer this starts is stopped by the delivery.
            setActionType(kActionDownloadBookmark);
            notifyActionFinishedWithResult(failed);
            removeActionType(kActionDownloadBookmark);
        }
        return;
    }
    notifyActionFinishedWithResult(result);
    removeActionType(kActionUploadBookmark);
}

// Call after each local edit. Every call restarts the delay, so a burst of edits leads to one
// upload, kUploadDelay after the last of them.
bool KestoServicesManager::updateNetBookMark() {
    if (!_isLogin || _isDBServerStop) return true;
    stopUploadTimer();
    // Recorded before the upload is even tried, so that edits are remembered if the program ends
    // while the timer runs.
    MarkIfUploadFailed(true);
    std::weak_ptr<KestoServicesManager> weak = shared_from_this();
    _uploadTimer = platform::Timer::scheduledTimer(kUploadDelay, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->timerFireUpdate();
    });
    return true;
}

void KestoServicesManager::timerFireUpdate() {
    // Reset first, since downloadNetBookMark() and logout() read a non-null timer as edits still
    // waiting.
    _uploadTimer.reset();
    // With any request in flight nothing is sent now. The pending mark stays set, so a bookmark
    // download answering 1 or 2 starts the upload later.
    if (_actionType == 0 && _isLogin) uploadNetBookMark();
}

// Stops only the timer; the pending mark in the user defaults is left as it is.
void KestoServicesManager::stopUploadTimer() {
    if (_uploadTimer) _uploadTimer->invalidate();
    _uploadTimer.reset();
}

// Refuses with false, and without telling the subscribers, when a list request is marked, nobody
// is logged in or the service has said it is stopped.
bool KestoServicesManager::getNetFavHis() {
    if (checkActionType(kActionGetFavHistory) || !_isLogin || !_currentAccount || _isDBServerStop)
        return false;
    setActionType(kActionGetFavHistory);
    start(std::make_shared<ActionGetFavHistory>(_currentAccount->TQValue, weak_from_this()));
    return true;
}

bool KestoServicesManager::recoverFavHisVersionIndex(std::size_t index) {
    if (checkActionType(kActionRecoverVersion) || !_isLogin || !_currentAccount || _isDBServerStop)
        return false;
    // The index refers to the list stored by the last successful getNetFavHis(), which must
    // therefore come first; with an empty list even index 0 is refused.
    if (index >= _currentAccount->arrayOfFavHis.size()) return false;
    setActionType(kActionRecoverVersion);
    start(std::make_shared<ActionRecoverVersion>(_currentAccount->TQValue,
                                                 _currentAccount->arrayOfFavHis[index], weak_from_this()));
    return true;
}

// A success without history data empties the stored list, while a failure keeps the previous one,
// so indexes into it stay valid.
void KestoServicesManager::getFavHisFinishedWithResult(const ResultData& result) {
    const auto* history = dynamic_cast<const GetHistoryBookmarkResultData*>(&result);
    if (result.resultNo == 0 && _currentAccount)
        _currentAccount->arrayOfFavHis =
            history ? history->historyItemsArray : std::vector<NetBookmarkHistoryItem>{};
    notifyActionFinishedWithResult(result);
    removeActionType(kActionGetFavHistory);
}

// Only passes the answer on: the local database, the stored MD5 and the sync date are not touched
// here.
void KestoServicesManager::recoverFavHisFinishedWithResult(const ResultData& result) {
    notifyActionFinishedWithResult(result);
    removeActionType(kActionRecoverVersion);
}

// The mark lives in the user defaults and so outlasts the process: edits left unsent in one run
// are noticed in the next.
bool KestoServicesManager::dataUploadPending() const {
    return platform::UserDefaults::standardUserDefaults()->boolForKey(KEY_UPLOAD_FAILED);
}

void KestoServicesManager::MarkIfUploadFailed(bool failed) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(failed, KEY_UPLOAD_FAILED);
    defaults->synchronize();
}

// None without an account, and none until downloadFinishedWithResult() has recorded an answered
// download for it.
std::optional<platform::Date> KestoServicesManager::getSyncDateForCurrentAccount() const {
    return _currentAccount ? _currentAccount->lastTimeUpdated : std::nullopt;
}

void KestoServicesManager::postSyncTime() {
    post(KSBookmarkSyncTimeChangedNotification,
         platform::Value::dictionary({{kKSBookmarkSyncTime, platform::Value(platform::WallClock::now())}}));
}

void KestoServicesManager::setCachePath(const std::string& path) {
    {
        // The inner block releases the lock before getReadLaterPath() below, which takes it again
        // through cachePath().
        std::lock_guard guard(_pathLock);
        _cachePath = path;
    }
    // The saved read-later list is read once its folder is known; the store lives on the main thread.
    if (path.empty()) return;
    std::string file = getReadLaterPath();
    if (platform::RunLoop::isMainThread()) {
        _readLaterDataManager->setFilePath(file);
        return;
    }
    // The path is copied into the block and the manager held weakly, so the block does nothing if
    // the manager is gone when the main thread reaches it.
    std::weak_ptr<KestoServicesManager> weak = weak_from_this();
    platform::performOnMainThread(
        [weak, file] {
            if (auto me = weak.lock()) me->_readLaterDataManager->setFilePath(file);
        },
        false);
}

std::string KestoServicesManager::getReadLaterPath() const {
    return (std::filesystem::path(cachePath()) / kReadLaterFileName).string();
}

// Returns a copy made under the lock, as setCachePath() may run on another thread.
std::string KestoServicesManager::cachePath() const {
    std::lock_guard guard(_pathLock);
    return _cachePath;
}

std::string KestoServicesManager::getNetDBPath() const {
    return (std::filesystem::path(cachePath()) / kNetBookmarkFileName).string();
}

std::string KestoServicesManager::captchaPath() const {
    return (std::filesystem::path(cachePath()) / kCaptchaFileName).string();
}

// Read later.

bool KestoServicesManager::startReadLater(const std::shared_ptr<ActionReaderLater>& action) {
    // Unlike the account requests there is no check for one already running, so several of the
    // same kind can be under way and share one bit.
    setActionType(action->actionType());
    _actionsManager.doAfterAddOneAction(action);
    return true;
}

// First step of a chain that readLaterFinishedWithAction() continues: the stamp leads to the
// authorization, and that to the data list.
bool KestoServicesManager::getReadLaterTimeStamp() {
    return startReadLater(std::make_shared<ActionGetTimeStamp>(weak_from_this()));
}

// Needs the stamp of a preceding getReadLaterTimeStamp(); without an account the TQ value is sent
// empty.
bool KestoServicesManager::getReadLaterAuthorizeString() {
    std::string tq = _currentAccount ? _currentAccount->TQValue : std::string();
    return startReadLater(std::make_shared<ActionAuthorize>(weak_from_this(), tq, _stamp));
}

bool KestoServicesManager::getReadLaterDataList() { return getReadLaterDataListWithLimit(0, 1, 1, 2, ""); }

bool KestoServicesManager::getReadLaterDataListWithLimit(int limit, int page, int order, int status,
                                                         const std::string& keyword) {
    // The action takes its arguments in another order than this method: the status comes first,
    // then limit, page and order.
    return startReadLater(
        std::make_shared<ActionGetDataList>(weak_from_this(), _auth, status, limit, page, order, keyword));
}

bool KestoServicesManager::getReadLaterItemDataByUrl(const std::string& url) {
    return startReadLater(std::make_shared<ActionGetSingleItemData>(weak_from_this(), url, _auth));
}

bool KestoServicesManager::addReadLaterItemWithUrl(const std::string& url, const std::string& title, int) {
    // Built before the check because a refusal is reported through the action too, which supplies
    // the kind for the notification.
    auto action = std::make_shared<ActionAddUrl>(weak_from_this(), title, url, _auth);
    // A page already listed (with or without its trailing "/") is refused before anything is sent.
    std::string other = !url.empty() && url.back() == '/' ? url.substr(0, url.size() - 1) : url + "/";
    // Both spellings are looked up: for "host/a/" also "host/a", for "host/a" also "host/a/".
    auto& store = *_readLaterDataManager;
    if (store.itemWithUrl(url) || store.itemWithUrl(other)) {
        // The refusal takes the same way as a service answer, so observers get the usual
        // notification; it is sent before this method returns true.
        readLaterFinishedWithAction(action,
                                    ReadLaterItemData::readLaterErrMsgByErrCode(kReadLaterItemExisted, 0),
                                    kReadLaterItemExisted);
        return true;
    }
    return startReadLater(action);
}

bool KestoServicesManager::deleteReadLaterItemByUrl(const std::string& url) {
    return startReadLater(std::make_shared<ActionDeleteUrl>(weak_from_this(), url, _auth));
}

bool KestoServicesManager::setStatusOfOneItem(const std::string& url, int status) {
    auto item = _readLaterDataManager->itemWithUrl(url);
    // The status is already as wanted: true comes back with no request and no notification. An
    // item missing from the local list is still sent.
    if (item && item->status == status) return true;
    return startReadLater(std::make_shared<ActionSetItemStatus>(weak_from_this(), url, _auth, status));
}

// Handles every read-later answer: picks the follow-up request or the change to the local store,
// then posts one notification with kind, outcome and message. A null action gives kind 0 and
// matches none of the casts.
void KestoServicesManager::readLaterFinishedWithAction(const std::shared_ptr<ActionReaderLater>& action,
                                                       const std::string& errMsg, int errCode) {
    auto keep = shared_from_this();
    std::string message = !errMsg.empty() ? errMsg : ReadLaterItemData::readLaterErrMsgByErrCode(errCode, 0);
    _currentErrorData.set("keyErrMsg", message);
    _currentErrorData.set("keyErrNo", errCode);
    int kind = action ? action->actionType() : 0;
    bool success = false;
    platform::Value item;
    auto& store = *_readLaterDataManager;
    if (errCode == kReadLaterParamsWrong) {
        // An empty _auth means no authorization was obtained yet, so the chain is started. The
        // stamp request itself is excluded, or its own failure with this code would request a
        // stamp again and again.
        if (_auth.empty() && kind != kActionReadLaterStamp) getReadLaterTimeStamp();
    } else if (errCode == kReadLaterStampTimeout) {
        // A new stamp brings a new authorization and then the data list; the request that failed
        // is not repeated.
        getReadLaterTimeStamp();
    } else if (errCode == kReadLaterSuccess) {
        success = true;
        if (auto* a = dynamic_cast<ActionGetTimeStamp*>(action.get())) {
            _stamp = a->stamp();
            getReadLaterAuthorizeString();
        } else if (auto* b = dynamic_cast<ActionAuthorize*>(action.get())) {
            _auth = b->authResult();
            getReadLaterDataList();
        } else if (auto* c = dynamic_cast<ActionAddUrl*>(action.get())) {
            store.addOneItem(c->itemData());
            if (auto d = c->itemData()->dictionaryForReadLaterItemData()) item = *d;
        } else if (auto* d = dynamic_cast<ActionDeleteUrl*>(action.get())) {
            store.deleteOneItemByUrl(d->url());
        } else if (auto* e = dynamic_cast<ActionGetSingleItemData*>(action.get())) {
            // A success may come without item data; the store is then left alone and the
            // notification has no item.
            if (e->itemData()) {
                store.updateItemDataByUrl(e->url(), *e->itemData());
                if (auto dict = e->itemData()->dictionaryForReadLaterItemData()) item = *dict;
            }
        } else if (auto* f = dynamic_cast<ActionSetItemStatus*>(action.get())) {
            store.setStatusOfItemByUrl(f->url(), f->status());
            // Read back from the store after the change, so observers see the entry as stored; if
            // the page is not listed, no item is added.
            if (auto stored = store.itemWithUrl(f->url()))
                if (auto dict = stored->dictionaryForReadLaterItemData()) item = *dict;
        } else if (auto* g = dynamic_cast<ActionGetDataList*>(action.get())) {
            store.updateDataList(g->dataList());
            store.setCounters(g->respLimit(), g->respTotle(), g->respPage());
        }
    }
    auto info = platform::Value::dictionary(
        {{KEY_USERINFO_ACTIONTYPE, kind}, {KEY_USERINFO_RESULT, success}, {KEY_USERINFO_ERRMSG, message}});
    if (!item.isNull()) info.set(KEY_USERINFO_ITEM, item);
    post(KSBrowserReadLaterActionResultNotification, info);
    // A follow-up started above has already set its own bit, so after a stamp answer _actionType
    // is not 0 and the timer goes on for the authorization.
    removeActionType(kind);
    // Nothing left in flight: the time-out has nothing to report.
    if (_actionType == 0) stopTimeOut();
    // Takes out the action that startReadLater() added, once nothing above needs it any more.
    _actionsManager.finishedAndRemoveAction(action);
}

}  // namespace browser

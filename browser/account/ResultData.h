#pragma once
// What an account-service action answers: the result number, a message for the user, the action kind
// (its bit) and the kind's own fields.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Data.h"

namespace browser {

// Result numbers of the account and bookmark services and of the client frame.
enum : int {
    kResultSuccess = 0,
    kResultConnectFailed = 1,
    kResultTimeOut = 2,
    kResultAuthenticationFailed = 3,
    kResultServiceStopped = 4,
    kResultHistoryNoText = -1,
    kResultDatabaseUnusable = 101,
    kResultDownloadNoText = 105,
    kResultUploadNoText = 913,
    kResultRequestNotBuilt = 915,
    kResultActionCancelled = 917,
    kResultVerificationCodeNeeded = 5010,
    kResultVerificationCodeWrong = 5011,
    kResultServiceBusy = 5012,
};

struct ResultData {
    ResultData() = default;
    ResultData(int no, std::string msg, int kind) : resultNo(no), errorMsg(std::move(msg)), type(kind) {}
    virtual ~ResultData() = default;
    int resultNo = 0;
    std::string errorMsg;
    int type = 0;
    // Made by the client itself for a transport failure or its own time-out, not answered by the service
    // (the service's 1 and 2 of a download mean "in sync", these do not).
    bool isTransportFailure = false;
};

struct LoginResultData : ResultData {
    LoginResultData() { type = 1; }
    std::string TQString;
    std::string qid;
    std::string cookies;
    std::string avatarUrlString;
};

struct RegisterResultData : LoginResultData {
    RegisterResultData() { type = 2; }
};

struct CaptchaResultData : ResultData {
    CaptchaResultData() { type = 128; }
    platform::Data imageData;
    std::string scCode;
};

struct AvatarUploadResultData : ResultData {
    AvatarUploadResultData() { type = 64; }
    std::string imageUrl;
};

struct DownloadBookmarkResultData : ResultData {
    DownloadBookmarkResultData() { type = 4; }
    std::string serverMD5;
};

struct UploadBookmarkResultData : DownloadBookmarkResultData {
    UploadBookmarkResultData() { type = 8; }
};

// One backup version of the cloud bookmarks kept by the bookmark profile service.
struct NetBookmarkHistoryItem {
    std::uint32_t id = 0;
    std::uint32_t qid = 0;
    std::uint32_t uploadTime = 0;  // seconds since 1970
    std::uint32_t src = 0;
    std::string md5;
    std::string ip;
    std::int32_t cnt = -1;  // -1 when the service gave null
};

struct GetHistoryBookmarkResultData : ResultData {
    GetHistoryBookmarkResultData() { type = 256; }
    std::vector<NetBookmarkHistoryItem> historyItemsArray;
};

struct RecoverHistoryBookmarkResultData : ResultData {
    RecoverHistoryBookmarkResultData() { type = 65536; }
};

}  // namespace browser

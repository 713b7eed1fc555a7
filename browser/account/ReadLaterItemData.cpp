/*
 * Turns a list entry into a property-list dictionary and back, and maps result codes to texts for
 * the user. Both directions pass type, status and mark through the same clamp helpers, so an
 * out-of-range value gets the same default in memory and in the file. The URL is the one required
 * field: without it neither direction yields an entry. The code lookup does not depend on any
 * item.
 */
#include "browser/account/ReadLaterItemData.h"

#include "browser/account/WebServicesAction.h"
#include "platform/base/Log.h"

namespace browser {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger l("readlater");
    return l;
}

// Compares in 64 bits before narrowing: 4294967297 gives 3, where a plain cast to a 32-bit int
// would give 1. 0 and 5 also give 3.
int clampType(std::int64_t v) { return v >= 1 && v <= 4 ? static_cast<int>(v) : 3; }
int clampStatus(std::int64_t v) { return v == 0 || v == 1 ? static_cast<int>(v) : 0; }
int clampMark(std::int64_t v) { return v >= 0 && v <= 4 ? static_cast<int>(v) : 0; }

}  // namespace

std::optional<platform::Value> ReadLaterItemData::dictionaryForReadLaterItemData() const {
    if (url.empty()) return std::nullopt;
    // A property list cannot hold null, so a null addTime is stored as empty text.
    return platform::Value::dictionary({
        {key_item_title, title},
        {key_item_url, url},
        {key_item_txturl, txtUrl},
        {key_item_addtime, addTime.isNull() ? platform::Value(std::string()) : addTime},
        {key_item_type, clampType(type)},
        {key_item_status, clampStatus(status)},
        {key_item_localmark, clampMark(localMark)},
    });
}

// Returns a null pointer for a non-dictionary or an entry without a usable URL, which lets the
// file reader drop one bad entry and keep the rest.
std::shared_ptr<ReadLaterItemData> ReadLaterItemData::itemDataFromDictionay(const platform::Value& d) {
    if (!d.isDictionary()) return nullptr;
    const auto* url = d[key_item_url].string();
    if (!url || url->empty()) return nullptr;
    auto item = std::make_shared<ReadLaterItemData>();
    item->url = *url;
    item->title = d[key_item_title].stringValue();
    item->txtUrl = d[key_item_txturl].stringValue();
    item->addTime = d[key_item_addtime];
    item->type = d.contains(key_item_type) ? clampType(d[key_item_type].integerValue()) : 3;
    item->status = clampStatus(d[key_item_status].integerValue());
    item->localMark = clampMark(d[key_item_localmark].integerValue());
    return item;
}

std::string ReadLaterItemData::readLaterErrMsgByErrCode(int code, int senderKind) {
    const char* logged = nullptr;
    switch (code) {
        case kReadLaterSuccess:
            return accountText("KLReadLaterResult_Success");
        // The kind only affects the log: with 8192 this code logs the wrong-URL detail, with 4096
        // nothing, and both return the general failure text.
        case kReadLaterRequestFailed:
            if (senderKind == 8192)
                logged = "KLReadLaterResult_URL_Wrong";
            else if (senderKind == 32768)
                logged = "KLReadLaterResult_PageNumber_Wrong";
            break;
        case kReadLaterAuthWrong:
            logged = "KLReadLaterResult_Auth_Wrong";
            break;
        case kReadLaterStampTimeout:
            logged = "KLReadLaterResult_Stamp_Timeout";
            break;
        case 1003:
            logged = "KLReadLaterResult_APP_Wrong";
            break;
        case 1004:
            logged = "KLReadLaterResult_APP_Method_Wrong";
            break;
        case kReadLaterParamsWrong:
            logged = "KLReadLaterResult_Params_Wrong";
            break;
        case 1006:
            logged = "KLReadLaterResult_Sign_Wrong";
            break;
        case 1007:
            logged = "KLReadLaterResult_KAC_Wrong";
            break;
        case kReadLaterConnectFailed:
            return accountText("KLErrorMsg_Connect");
        case kReadLaterTimeOut:
            return accountText("KLErrorMsg_TimeOut");
        case kReadLaterAuthenticationFailed:
            return accountText("KLErrorMsg_Authenticket_Failed");
        case kReadLaterRequestNotBuilt:
        case kReadLaterClientUnknown:
            logged = "KLReadLaterResult_Client_Unknown";
            break;
        case kReadLaterItemExisted:
            return accountText("KLReadLaterResult_Client_ItemExisted");
        default:
            logged = "KLReadLaterResult_Unknown";
            break;
    }
    // Codes that left the switch by break end here: the precise reason goes to the log, while the
    // user sees one general text.
    if (logged) logger().info("readLater err:{}", accountText(logged));
    return accountText("KLReadLaterResult_Request_Failed");
}

}  // namespace browser

#pragma once
// One entry of the read-later list, its property-list form in "readitlater.plist", and the texts of the
// read-later result codes.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace browser {

// Read-later result codes of the service and of the client.
enum : int {
    kReadLaterSuccess = 1,
    kReadLaterRequestFailed = 2,
    kReadLaterAuthWrong = 1001,
    kReadLaterStampTimeout = 1002,
    kReadLaterParamsWrong = 1005,
    kReadLaterConnectFailed = 3001,
    kReadLaterTimeOut = 3002,
    kReadLaterAuthenticationFailed = 3003,
    kReadLaterRequestNotBuilt = 4000,
    kReadLaterClientUnknown = 4001,
    kReadLaterItemExisted = 4002,
};

inline constexpr const char* key_item_title = "key_item_title";
inline constexpr const char* key_item_url = "key_item_url";
inline constexpr const char* key_item_txturl = "key_item_txturl";
inline constexpr const char* key_item_addtime = "key_item_addtime";
inline constexpr const char* key_item_type = "key_item_type";
inline constexpr const char* key_item_status = "key_item_status";
inline constexpr const char* key_item_localmark = "key_item_localmark";

struct ReadLaterItemData {
    std::string title;
    std::string url;
    std::string txtUrl;
    int status = 0;  // 0 unread, 1 read
    int type = 3;    // kind of client that added it, 1 to 4
    // As the service sent it (normally text); null when none.
    platform::Value addTime;
    int localMark = 0;  // 1 while only on this device

    // The dictionary of the file (types, statuses and marks out of range written as 3, 0 and 0); nullopt
    // when the URL is empty.
    std::optional<platform::Value> dictionaryForReadLaterItemData() const;
    // nullopt when "key_item_url" is absent or empty; out-of-range values are clamped as when writing.
    static std::shared_ptr<ReadLaterItemData> itemDataFromDictionay(const platform::Value& dictionary);
    // The user's text for a result code. `senderKind` is the action kind of the asking object (0 for
    // others): it picks the logged detail of code 2.
    static std::string readLaterErrMsgByErrCode(int code, int senderKind);
};

}  // namespace browser

#pragma once
// What the article source uses of the microblog client's data provider: its timeline cache and the service
// behind it, for the signed-in user's timelines. The microblog client's provider is adapted to it
// (ReaderWeiboDataProvider); with none given, microblog loads answer nothing.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace browser {

class ReaderWeiboSourceDelegate {
public:
    virtual ~ReaderWeiboSourceDelegate() = default;
    // A list of posts (a microblog::WeiboMessageList) or another result object, as the microblog client
    // delivers it.
    virtual void dataProviderDidReceiveData(const std::any& data) = 0;
    // The failure value (a text or another value), possibly none.
    virtual void dataProviderDidFailWithError(const std::optional<platform::Value>& failure) = 0;
};

class ReaderWeiboSource {
public:
    virtual ~ReaderWeiboSource() = default;
    virtual void setDelegate(std::weak_ptr<ReaderWeiboSourceDelegate> delegate) = 0;
    virtual void runWithUID(const std::string& uid) = 0;
    virtual int numberOfCachedWeiboMessages(int zero) = 0;
    virtual void userWeiboTimeline(int zero, const std::optional<std::string>& uid, std::int64_t maxId,
                                   int count, int page, int type) = 0;
    virtual void userWeiboTimelingPreload(int zero, const std::optional<std::string>& uid, int type) = 0;
    virtual void userWeiboTimelineRefresh(int zero, const std::optional<std::string>& uid, int type) = 0;
    virtual void cancelWeiBoOperation() = 0;
};

}  // namespace browser

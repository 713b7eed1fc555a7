#pragma once
// The new-post poller: once started it asks the service at once and then every 60 s how many posts are
// newer than `since_id` (105/100 the signed-in user's home timeline, 106/104 one user's posts) and tells its
// delegate the count. Ticks without a network are skipped; failed polls are dropped.
#include <memory>
#include <string>

#include "browser/microblog/DataProvider.h"

namespace platform {
class Timer;
}

namespace browser {

class WeiboNewMessageGetter;

class WeiboNewMessageGetterDelegate {
public:
    virtual ~WeiboNewMessageGetterDelegate() = default;
    virtual void WeiboNewMessageGetterCount(WeiboNewMessageGetter& getter, int count) = 0;
};

class WeiboNewMessageGetter : public microblog::DataProviderDelegate,
                              public std::enable_shared_from_this<WeiboNewMessageGetter> {
public:
    static constexpr double kPollInterval = 60;

    static std::shared_ptr<WeiboNewMessageGetter> create();
    ~WeiboNewMessageGetter() override;

    std::weak_ptr<WeiboNewMessageGetterDelegate> delegate() const { return _delegate; }
    // A null delegate stops the poller first.
    void setDelegate(std::weak_ptr<WeiboNewMessageGetterDelegate> delegate);
    std::string uid;
    int type = 0;
    std::string since_id;

    // Polls once now and then every 60 s; nothing when already started.
    void start();
    void stop();
    bool isStarted() const { return _getterTimer != nullptr; }
    // One poll (the timer's tick).
    void SinaWeiboRequestFriendsTimeLine();
    // A count to the delegate, when one is set.
    void reportCount(int count);

    const std::shared_ptr<microblog::DataProvider>& provider() const { return _dp; }

    // microblog::DataProviderDelegate
    void dataProviderDidReceiveData(microblog::DataProvider& provider,
                                    const microblog::DataProviderResult& data) override;
    void dataProviderDidFailWithError(microblog::DataProvider& provider, const std::string& text) override;

private:
    std::shared_ptr<platform::Timer> _getterTimer;
    std::shared_ptr<microblog::DataProvider> _dp;
    std::weak_ptr<WeiboNewMessageGetterDelegate> _delegate;
    // Keeps the poller alive while a poll it sent is in flight.
    std::shared_ptr<WeiboNewMessageGetter> _inFlight;
};

}  // namespace browser

#pragma once
// The watch for new posts of a timeline (105 the signed-in user's home timeline, 106 one user's posts):
// while started it reports to its delegate how many posts are newer than `since_id`. The polling of the
// service belongs to the microblog client's timeline side; until it lands the watch keeps its settings and
// its started state, and counts reach the delegate through `reportCount`.
#include <memory>
#include <string>

namespace browser {

class WeiboNewMessageGetter;

class WeiboNewMessageGetterDelegate {
public:
    virtual ~WeiboNewMessageGetterDelegate() = default;
    virtual void WeiboNewMessageGetterCount(WeiboNewMessageGetter& getter, int count) = 0;
};

class WeiboNewMessageGetter {
public:
    static std::shared_ptr<WeiboNewMessageGetter> create() {
        return std::make_shared<WeiboNewMessageGetter>();
    }

    std::weak_ptr<WeiboNewMessageGetterDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<WeiboNewMessageGetterDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    std::string uid;
    int type = 0;
    std::string since_id;

    // Nothing when already started.
    void start() { _started = true; }
    void stop() { _started = false; }
    bool isStarted() const { return _started; }
    // A poll's answer: passed to the delegate while started.
    void reportCount(int count);

private:
    std::weak_ptr<WeiboNewMessageGetterDelegate> _delegate;
    bool _started = false;
};

}  // namespace browser

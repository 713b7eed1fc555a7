/*
 * Counts the posts newer than since_id at a fixed interval and reports the number to a weakly held
 * delegate. The first poll goes out from start(), later ones from a repeating timer, and the
 * answers come back through the data provider's callbacks. A poll that really sent a request makes
 * the object own itself until either callback arrives.
 */
#include "browser/microblog/WeiboNewMessageGetter.h"

#include "browser/shell/utilities/InternetConnection.h"
#include "platform/foundation/Timer.h"

namespace browser {

std::shared_ptr<WeiboNewMessageGetter> WeiboNewMessageGetter::create() {
    auto getter = std::make_shared<WeiboNewMessageGetter>();
    getter->_dp = microblog::DataProvider::create();
    getter->_dp->setDelegate(std::static_pointer_cast<microblog::DataProviderDelegate>(getter));
    return getter;
}

WeiboNewMessageGetter::~WeiboNewMessageGetter() {
    if (_getterTimer) _getterTimer->invalidate();
    if (_dp) _dp->setDelegate({});
}

void WeiboNewMessageGetter::setDelegate(std::weak_ptr<WeiboNewMessageGetterDelegate> delegate) {
    // Stopping ends the timer only; an answer still on its way is dropped in reportCount.
    if (delegate.expired()) stop();
    _delegate = std::move(delegate);
}

void WeiboNewMessageGetter::start() {
    if (_getterTimer) return;
    SinaWeiboRequestFriendsTimeLine();
    // A weak capture lets the poller be destroyed while the timer runs; the destructor then
    // invalidates the timer.
    std::weak_ptr<WeiboNewMessageGetter> weak = weak_from_this();
    _getterTimer = platform::Timer::scheduledTimer(kPollInterval, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->SinaWeiboRequestFriendsTimeLine();
    });
}

void WeiboNewMessageGetter::stop() {
    if (!_getterTimer) return;
    if (_getterTimer->isValid()) _getterTimer->invalidate();
    _getterTimer.reset();
}

void WeiboNewMessageGetter::SinaWeiboRequestFriendsTimeLine() {
    if (!InternetConnection::netWorkAvailable() || !_dp) return;
    // A changed request pointer shows that the provider sent something. Holding on without a
    // request would keep the poller alive with no answer to release it.
    const auto before = _dp->weiboService()->weiboRequest();
    switch (type) {
        case microblog::kHomeTimelineType:
        case microblog::kHomeNewPostsType:
            _dp->weiboNewMessage(0, since_id);
            break;
        case microblog::kUserTimelineType:
        case microblog::kUserNewPostsType:
            _dp->userWeiboNewMessage(0, since_id, uid);
            break;
        default:
            return;
    }
    if (_dp->weiboService()->weiboRequest() != before) _inFlight = shared_from_this();
}

void WeiboNewMessageGetter::reportCount(int count) {
    if (auto delegate = _delegate.lock()) delegate->WeiboNewMessageGetterCount(*this, count);
}

void WeiboNewMessageGetter::dataProviderDidReceiveData(microblog::DataProvider&,
                                                       const microblog::DataProviderResult& data) {
    // The hold moves to a local so that the poller outlives the delegate's call. A result that is
    // not a post list counts as 0.
    auto keep = std::move(_inFlight);
    const auto* posts = std::get_if<microblog::WeiboMessageList>(&data);
    reportCount(posts ? static_cast<int>(posts->size()) : 0);
}

void WeiboNewMessageGetter::dataProviderDidFailWithError(microblog::DataProvider&, const std::string&) {
    auto keep = std::move(_inFlight);
}

}  // namespace browser

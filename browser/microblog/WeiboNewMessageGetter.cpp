#include "browser/microblog/WeiboNewMessageGetter.h"

namespace browser {

void WeiboNewMessageGetter::reportCount(int count) {
    if (!_started) return;
    if (auto delegate = _delegate.lock()) delegate->WeiboNewMessageGetterCount(*this, count);
}

}  // namespace browser

/*
 * Declares an adapter with two faces: the reader calls it as a ReaderWeiboSource, and the
 * microblog client calls it back as a DataProviderDelegate. It owns the client's provider but
 * refers to the reader's delegate weakly. The factory has to run before a request is made, and
 * setDelegate before an answer can reach the reader.
 */
#pragma once
// The reader's microblog timelines from the microblog client's data provider: its answers are handed to
// the article source as the source interface describes them (posts as a microblog::WeiboMessageList).
#include <memory>

#include "browser/microblog/DataProvider.h"
#include "browser/reader/ReaderWeiboSource.h"

namespace browser {

class ReaderWeiboDataProvider : public ReaderWeiboSource,
                                public microblog::DataProviderDelegate,
                                public std::enable_shared_from_this<ReaderWeiboDataProvider> {
public:
    // Instances must come from here: this is what sets _provider, which the forwarding methods
    // dereference without a check.
    static std::shared_ptr<ReaderWeiboDataProvider> create();

    const std::shared_ptr<microblog::DataProvider>& provider() const { return _provider; }

    // ReaderWeiboSource
    void setDelegate(std::weak_ptr<ReaderWeiboSourceDelegate> delegate) override {
        _delegate = std::move(delegate);
    }
    void runWithUID(const std::string& uid) override;
    int numberOfCachedWeiboMessages(int zero) override;
    void userWeiboTimeline(int zero, const std::optional<std::string>& uid, std::int64_t maxId, int count,
                           int page, int type) override;
    void userWeiboTimelingPreload(int zero, const std::optional<std::string>& uid, int type) override;
    void userWeiboTimelineRefresh(int zero, const std::optional<std::string>& uid, int type) override;
    void cancelWeiBoOperation() override;

    // microblog::DataProviderDelegate
    void dataProviderDidReceiveData(microblog::DataProvider& provider,
                                    const microblog::DataProviderResult& data) override;
    void dataProviderDidFailWithError(microblog::DataProvider& provider, const std::string& text) override;

private:
    std::shared_ptr<microblog::DataProvider> _provider;
    // Weak, so the receiver may own this object without forming a cycle; it is locked anew for
    // each answer.
    std::weak_ptr<ReaderWeiboSourceDelegate> _delegate;
};

}  // namespace browser

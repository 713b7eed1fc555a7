#pragma once
// The jobs that follow a sign-in, each on its own provider: following our own account, fetching the new
// user's profile and posting the recommendation. A job's provider is dropped when it reports (the post
// job's is replaced by the next post).
#include <memory>

#include "browser/microblog/DataProvider.h"

namespace microblog {

class DataProviderManager : public DataProviderDelegate,
                            public std::enable_shared_from_this<DataProviderManager> {
public:
    static std::shared_ptr<DataProviderManager> sharedInstance();

    // The signed-in account follows our own account (its id is a setting).
    void followOfficialTwitterAccount();
    // Fetches the signed-in user's profile and stores it.
    void getAuthorizedUserInfo();
    // Publishes the recommendation text, without picture or link.
    void quitelyPostMsg();

    const std::shared_ptr<DataProvider>& providerFollowOfficialTwitterAccount() const {
        return _providerFollowOfficialTwitterAccount;
    }
    const std::shared_ptr<DataProvider>& providerGetAuthorizedUserInfo() const {
        return _providerGetAuthorizedUserInfo;
    }
    const std::shared_ptr<DataProvider>& providerQuitelyPostMsg() const { return _providerQuitelyPostMsg; }

    // DataProviderDelegate
    void dataProviderDidReceiveData(DataProvider& provider, const DataProviderResult& data) override;
    void dataProviderDidFailWithError(DataProvider& provider, const std::string& text) override;
    bool respondsToDataProviderDidReceiveResponse() const override { return true; }
    void dataProviderDidReceiveResponse(DataProvider& provider,
                                        const std::shared_ptr<WeiboResponse>& response) override;

private:
    std::shared_ptr<DataProvider> freshProvider(std::shared_ptr<DataProvider>& slot);
    static void drop(std::shared_ptr<DataProvider>& slot);

    std::shared_ptr<DataProvider> _providerFollowOfficialTwitterAccount;
    std::shared_ptr<DataProvider> _providerGetAuthorizedUserInfo;
    std::shared_ptr<DataProvider> _providerQuitelyPostMsg;
};

}  // namespace microblog

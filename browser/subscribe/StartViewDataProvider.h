#pragma once
// The front through which the reader and the subscription screens ask for the catalogue, a version check
// and a refresh from the channel service.
#include <functional>
#include <memory>
#include <optional>

#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelRequest.h"

namespace browser {

class StartViewDataProvider;

class StartViewDataProviderDelegate {
public:
    virtual ~StartViewDataProviderDelegate() = default;
    virtual void dataProviderDidReceiveData(StartViewDataProvider& provider, const platform::Value& info) {
        (void)provider;
        (void)info;
    }
    virtual void dataProviderDidFailWithError(StartViewDataProvider& provider, const platform::Value& info) {
        (void)provider;
        (void)info;
    }
};

class StartViewDataProvider : public URLServiceRequestDelegate,
                              public std::enable_shared_from_this<StartViewDataProvider> {
public:
    int tag = 0;
    std::weak_ptr<StartViewDataProviderDelegate> delegate;

    // The store's catalogue, built first when there is none.
    std::shared_ptr<CategoryCollection> channelList(int type);
    void checkChannelListVersion(std::function<void(bool)> callback);
    void refreshChannelList(int type, std::function<void(std::optional<bool>)> callback);

    void urlServiceRequestDidReceiveInfo(URLServiceRequest& request, const platform::Value& info) override;
    void urlServiceRequestDidFailWithInfo(URLServiceRequest& request, const platform::Value& info) override;

    ~StartViewDataProvider() override;

private:
    std::shared_ptr<ChannelRequestFullCommon> _requestURL;
    std::shared_ptr<ChannelRequestVersion> _requestVersion;
};

}  // namespace browser

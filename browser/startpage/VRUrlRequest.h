#pragma once
// One GET of the video recommendation service (a 15 s time-out). A reply counts when it is longer than 32
// bytes and starts with the MD5 hex (either case) of the rest, which is then read as JSON.
#include <memory>
#include <optional>
#include <string>

#include "browser/startpage/RequestResultDelegate.h"
#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

class VRUrlRequest : public platform::URLConnectionDelegate,
                     public std::enable_shared_from_this<VRUrlRequest> {
public:
    static constexpr double kTimeout = 15;

    explicit VRUrlRequest(std::string path);
    void sendWithMethod(int method, platform::Value param);
    void setDelegate(std::weak_ptr<RequestResultDelegate> delegate) { _delegate = std::move(delegate); }

    const std::string& url() const { return _url; }
    const platform::Value& requestParam() const { return _requestParam; }
    const std::optional<platform::Value>& receivedDic() const { return _receivedDic; }

    // Whether the first 32 bytes are the MD5 hex of the rest (the body must be at least 32 bytes).
    static bool isDataValid(const platform::Data& body);
    // The JSON after a valid digest, or nullopt.
    static std::optional<platform::Value> parseFramed(const platform::Data& body);

    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    std::string _url;
    std::shared_ptr<platform::URLConnection> _connection;
    std::weak_ptr<RequestResultDelegate> _delegate;
    std::optional<platform::Value> _receivedDic;
    platform::Value _requestParam;
    platform::Data _data;
};

}  // namespace browser

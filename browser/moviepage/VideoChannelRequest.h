#pragma once
// The two GETs of the video channel service (15 s time-out): "checksum", whose whole body is an opaque
// digest, and "format", whose body is the JSON channel list. The HTTP status is not examined.
#include <memory>
#include <optional>
#include <string>

#include "browser/startpage/RequestResultDelegate.h"
#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

inline constexpr const char* kVideoMd5RequestCategory = "video md5 request";
inline constexpr const char* kVideoDataRequestCategory = "video data request";

class BaseUrlRequest : public platform::URLConnectionDelegate,
                       public std::enable_shared_from_this<BaseUrlRequest> {
public:
    static constexpr double kTimeout = 15;
    virtual ~BaseUrlRequest() = default;

    // Starts the GET of the subclass's path with the parameters ("category").
    void requestWithMethod(int method, platform::Value param);
    void setDelegate(std::weak_ptr<RequestResultDelegate> delegate) { _delegate = std::move(delegate); }
    const platform::Value& requestParam() const { return _requestParam; }
    const std::optional<platform::Value>& receivedDic() const { return _receivedDic; }
    const std::string& requestIdentifier() const { return _requestIdentifier; }

    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

protected:
    virtual std::string path() const = 0;
    virtual std::optional<platform::Value> parse(const platform::Data& body) const = 0;

private:
    std::shared_ptr<platform::URLConnection> _connection;
    std::string _requestIdentifier;
    std::weak_ptr<RequestResultDelegate> _delegate;
    std::optional<platform::Value> _receivedDic;
    platform::Value _requestParam;
    platform::Data _data;
};

class VideoChannelMd5Request : public BaseUrlRequest {
protected:
    std::string path() const override { return "checksum"; }
    // {"VideoMd5": body, "response": "1"}; empty when the body is not UTF-8.
    std::optional<platform::Value> parse(const platform::Data& body) const override;
};

class VideoChannelUrlRequest : public BaseUrlRequest {
protected:
    std::string path() const override { return "format"; }
    std::optional<platform::Value> parse(const platform::Data& body) const override;
};

}  // namespace browser

#pragma once
// Requests to the reader's channel service: the complete catalogue ("/reader/channellist") and the version
// check ("/reader/checkupdate"), GET with a 15-s time-out. The service address and the reader data version
// come from the plug-in host's reader server settings.
#include <functional>
#include <optional>
#include <string>

#include "browser/shell/utilities/URLServiceRequest.h"

namespace browser {

class ChannelRequest : public URLServiceRequest {
public:
    // The address of a format "%@/reader/...?ua=%@_%ld_%ld_%@&h=%@": the service, the first word of the
    // device model, the larger and smaller screen side in pixels, the reader data version and the scrambled
    // device id, each placed as it comes.
    static std::string addressForFormat(const std::string& format);

    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

protected:
    void request(const std::string& format);
    virtual void handleResult(const std::optional<std::string>& text) { (void)text; }
    virtual void handleFailed(const platform::Error& error) { (void)error; }
};

// The catalogue: a reply whose "response" is not 0 replaces the store's catalogue; the callback then gets the
// store's answers (NO at once when no picture is missing, YES, and NO after fetched pictures). A failure
// gives the callback none.
class ChannelRequestFullCommon : public ChannelRequest {
public:
    using Callback = std::function<void(std::optional<bool>)>;
    void runRequest(Callback callback);
    static constexpr const char* kFormat = "%@/reader/channellist?ua=%@_%ld_%ld_%@&h=%@";

protected:
    void handleResult(const std::optional<std::string>& text) override;
    void handleFailed(const platform::Error& error) override;

private:
    Callback _callback;
};

// The version check: YES when the service's version text differs from the catalogue's, NO when equal or on
// failure.
class ChannelRequestVersion : public ChannelRequest {
public:
    using Callback = std::function<void(bool)>;
    void checkVersion(Callback callback);
    static constexpr const char* kFormat = "%@/reader/checkupdate?ua=%@_%ld_%ld_%@&h=%@";

protected:
    void handleResult(const std::optional<std::string>& text) override;
    void handleFailed(const platform::Error& error) override;

private:
    Callback _callback;
};

}  // namespace browser
